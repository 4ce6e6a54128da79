import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// "Wiederkehrende Rechnungen": the plans by their next date and the button
// that creates what is due.
Item {
    id: page
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property int destination: -1
    property string title
    property ShellModel model: null
    property KachelTheme theme: null
    property StoreContext storeContext: null
    readonly property alias plans: plansModel
    readonly property alias editor: planDialog

    RecurringPageModel {
        id: plansModel
        storeContext: page.storeContext
    }
    PlanDialog {
        id: planDialog
        objectName: "planDialog"
        parent: Overlay.overlay
        storeContext: page.storeContext
        shell: ShellScope.shell
    }

    Flickable {
        id: flick
        objectName: "pageFlick"
        anchors.fill: parent
        clip: true
        contentHeight: column.implicitHeight + 56
        ColumnLayout {
            id: column
            x: 32
            y: 28
            width: Math.min(1100, page.width - 64)
            spacing: 16

            Flow {
                Layout.fillWidth: true
                spacing: 8
                MenuButton {
                    objectName: "menuButton"
                }
                Label {
                    objectName: "pageTitle"
                    text: "Wiederkehrende Rechnungen"
                    font.pixelSize: 30
                    font.weight: 800
                    color: page.theme ? page.theme.onSurface : AppTheme.theme.onSurface
                }
                Item {
                    width: 16
                    height: 1
                }
                FilledButton {
                    objectName: "runDue"
                    text: plansModel.runText
                    icon.name: "play_arrow"
                    enabled: plansModel.dueCount > 0 && !plansModel.running
                    onClicked: plansModel.run()
                }
            }

            EmptyState {
                objectName: "plansEmpty"
                visible: plansModel.plans.length === 0
                Layout.fillWidth: true
                icon: "event_repeat"
                text: "Noch keine wiederkehrenden Rechnungen.\nEine Rechnung öffnen und im Menü „Als wiederkehrende Rechnung anlegen“ wählen, z. B. für Wartungsverträge oder Pauschalen."
            }

            ColumnLayout {
                visible: plansModel.plans.length > 0
                Layout.fillWidth: true
                spacing: 0
                Repeater {
                    model: plansModel.plans
                    delegate: ColumnLayout {
                        id: planRow
                        required property var modelData
                        required property int index
                        Layout.fillWidth: true
                        spacing: 0
                        Rectangle {
                            visible: planRow.index > 0
                            Layout.fillWidth: true
                            height: 1
                            color: AppTheme.theme.outlineVariant
                        }
                        ItemDelegate {
                            objectName: "planRow:" + planRow.modelData.id
                            Layout.fillWidth: true
                            onClicked: planDialog.openFor(planRow.modelData.id)
                            contentItem: RowLayout {
                                spacing: 12
                                Icon {
                                    name: planRow.modelData.active ? "event_repeat" : "event_busy"
                                    size: 20
                                    color: planRow.modelData.due ? AppTheme.theme.error : AppTheme.theme.onSurfaceVariant
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 0
                                    Label {
                                        Layout.fillWidth: true
                                        text: planRow.modelData.title
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                    }
                                    Label {
                                        Layout.fillWidth: true
                                        text: planRow.modelData.subtitle
                                        textFormat: Text.PlainText
                                        font.pixelSize: 12
                                        // The page's own surface is darker than a card's.
                                        color: AppTheme.theme.onSurface
                                        elide: Text.ElideRight
                                    }
                                }
                                Label {
                                    text: planRow.modelData.net
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
