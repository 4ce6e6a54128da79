import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// "Mahnvorschläge": the invoices due for a reminder by customer, the
// options of the run and the button that writes the letters.
Page {
    id: page
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property StoreContext storeContext: null
    readonly property alias dunning: dunningModel
    readonly property alias saveDialog: saveDialog
    implicitWidth: 1000
    implicitHeight: 700

    DunningPageModel {
        id: dunningModel
        storeContext: page.storeContext
        onSaveFile: (fileName, bytes) => saveDialog.offer(fileName, bytes)
    }
    BooksSaveDialog {
        id: saveDialog
        objectName: "dunningSaveDialog"
        storeContext: page.storeContext
        onFinished: saved => dunningModel.zipSaved(saved)
    }

    header: ToolBar {
        Material.foreground: AppTheme.theme.onSurface
        background: Rectangle {
            implicitHeight: 56
            color: AppTheme.theme.surfaceContainer
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: AppTheme.theme.outlineVariant
            }
        }
        RowLayout {
            anchors.fill: parent
            spacing: 4
            BackButton {
                objectName: "backButton"
                page: page
            }
            Label {
                objectName: "pageTitle"
                Layout.leftMargin: 12
                Layout.fillWidth: true
                text: dunningModel.title
                font.pixelSize: 18
                font.weight: Font.Medium
            }
            BusyIndicator {
                visible: dunningModel.busy
                running: dunningModel.busy
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
            }
            FilledButton {
                objectName: "createReminders"
                Layout.rightMargin: 12
                text: dunningModel.createText
                icon.name: "mail"
                enabled: dunningModel.canCreate
                onClicked: dunningModel.create()
            }
        }
    }

    EmptyState {
        objectName: "dunningEmpty"
        anchors.fill: parent
        visible: dunningModel.proposalCount === 0
        icon: "mark_email_read"
        text: "Keine Rechnung ist gerade mahnfähig. Überfällige Rechnungen erscheinen hier, sobald die letzte Mahnfrist abgelaufen ist."
    }

    ScrollView {
        id: scroll
        visible: dunningModel.proposalCount > 0
        anchors.fill: parent
        anchors.margins: 24
        clip: true
        contentWidth: availableWidth
        ColumnLayout {
            width: scroll.availableWidth
            spacing: 16
            SectionCard {
                Layout.fillWidth: true
                title: "Optionen"
                Label {
                    Layout.fillWidth: true
                    text: dunningModel.periodText
                }
                ColumnLayout {
                    spacing: 2
                    Label {
                        text: "Ausgabe"
                        font.pixelSize: 12
                    }
                    DropDown {
                        id: outputBox
                        objectName: "dunningOutput"
                        Layout.preferredWidth: 340
                        model: dunningModel.outputs
                        textRole: "label"
                        valueRole: "value"
                        currentIndex: dunningModel.output
                        onChosen: (index, value) => dunningModel.setOutput(value)
                        delegate: MenuItem {
                            required property var modelData
                            required property int index
                            width: outputBox.width
                            text: modelData.label
                            enabled: modelData.enabled
                            highlighted: outputBox.highlightedIndex === index
                        }
                    }
                }
                CheckBox {
                    objectName: "dunningInterest"
                    text: "Verzugszinsen nach § 288 BGB"
                    checked: dunningModel.interest
                    onToggled: dunningModel.setInterest(checked)
                }
                DecimalField {
                    objectName: "dunningBaseRate"
                    measure: "percent"
                    visible: dunningModel.interest
                    Layout.preferredWidth: 240
                    label: "Basiszinssatz (Bundesbank)"
                    suffix: "%"
                    negativeAllowed: true
                    value: dunningModel.baseRate
                    onEdited: v => dunningModel.setBaseRate(v)
                }
                Label {
                    visible: dunningModel.interest
                    Layout.fillWidth: true
                    text: "9 Prozentpunkte über Basiszinssatz (Unternehmer). Aktuellen Satz bei der Bundesbank prüfen."
                    font.pixelSize: 12
                    color: AppTheme.theme.onSurfaceVariant
                    wrapMode: Text.Wrap
                }
            }
            Repeater {
                model: dunningModel.groups
                delegate: SectionCard {
                    id: groupCard
                    required property var modelData
                    objectName: "dunningGroup:" + modelData.key
                    Layout.fillWidth: true
                    title: modelData.title
                    trailing: Switch {
                        objectName: "collective"
                        visible: groupCard.modelData.showCollective
                        text: "Sammelmahnung"
                        checked: groupCard.modelData.collective
                        onToggled: dunningModel.setCollective(groupCard.modelData.key, checked)
                    }
                    Repeater {
                        model: groupCard.modelData.rows
                        delegate: RowLayout {
                            id: proposalRow
                            required property var modelData
                            Layout.fillWidth: true
                            spacing: 8
                            CheckBox {
                                objectName: "proposal:" + proposalRow.modelData.id
                                checked: proposalRow.modelData.checked
                                enabled: !proposalRow.modelData.exhausted
                                onToggled: dunningModel.setSelected(proposalRow.modelData.id, checked)
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                Label {
                                    Layout.fillWidth: true
                                    text: proposalRow.modelData.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: proposalRow.modelData.subtitle
                                    textFormat: Text.PlainText
                                    font.pixelSize: 12
                                    wrapMode: Text.Wrap
                                    color: proposalRow.modelData.exhausted ? AppTheme.theme.error : proposalRow.modelData.warn ? AppTheme.theme.warning : AppTheme.theme.onSurfaceVariant
                                }
                            }
                            ToolButton {
                                icon.name: "open_in_new"
                                text: "Rechnung öffnen"
                                display: AbstractButton.IconOnly
                                ToolTip.visible: hovered
                                ToolTip.text: "Rechnung öffnen"
                                onClicked: {
                                    if (ShellScope.shell)
                                        ShellScope.shell.openDoc(proposalRow.modelData.id);
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
