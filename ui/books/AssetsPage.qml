import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// "Anlagen": the register of fixed assets and the recurring expenses.
Item {
    id: page
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property int destination: -1
    property string title
    property ShellModel model: null
    property KachelTheme theme: null
    property StoreContext storeContext: null
    readonly property alias assets: assetsModel
    readonly property alias editor: assetDialog

    AssetsPageModel {
        id: assetsModel
        storeContext: page.storeContext
    }
    AssetDialog {
        id: assetDialog
        objectName: "assetDialog"
        parent: Overlay.overlay
        storeContext: page.storeContext
    }

    // A cell of the register, `w` logical pixels wide.
    component Cell: Label {
        property int w: 100
        property bool alignRight: false
        Layout.preferredWidth: w
        Layout.maximumWidth: w
        horizontalAlignment: alignRight ? Text.AlignRight : Text.AlignLeft
        elide: Text.ElideRight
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
                    text: "Anlagen und wiederkehrende Ausgaben"
                    font.pixelSize: 30
                    font.weight: 800
                    color: page.theme ? page.theme.onSurface : AppTheme.theme.onSurface
                }
                Item {
                    width: 16
                    height: 1
                }
                FilledButton {
                    objectName: "newAsset"
                    visible: assetsModel.canWrite
                    text: "Anlage"
                    icon.name: "add"
                    onClicked: assetDialog.openFor("")
                }
                Button {
                    objectName: "newRecurring"
                    visible: assetsModel.canEditRecurring
                    text: "Wiederkehrende Ausgabe"
                    icon.name: "event_repeat"
                    onClicked: assetsModel.editRecurring(page, "")
                }
            }

            SectionCard {
                Layout.fillWidth: true
                title: "Anlagenverzeichnis"
                Label {
                    objectName: "assetsEmpty"
                    visible: assetsModel.assets.length === 0
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: "Noch keine Anlagen. Anschaffungen über 800 € netto (GWG-Grenze, § 6 Abs. 2 EStG) hier erfassen, oder in der Ausgabe „Als Anlage erfassen“ wählen. Die Abschreibung fließt in BWA und GuV ein."
                }
                Flickable {
                    visible: assetsModel.assets.length > 0
                    Layout.fillWidth: true
                    Layout.preferredHeight: table.implicitHeight
                    contentWidth: table.implicitWidth
                    flickableDirection: Flickable.HorizontalFlick
                    clip: true
                    ColumnLayout {
                        id: table
                        spacing: 0
                        RowLayout {
                            Layout.leftMargin: 4
                            spacing: 12
                            Cell {
                                w: 70
                                text: "Nr."
                                font.weight: Font.Medium
                            }
                            Cell {
                                w: 300
                                text: "Bezeichnung"
                                font.weight: Font.Medium
                            }
                            Cell {
                                w: 100
                                text: "Anschaffung"
                                font.weight: Font.Medium
                            }
                            Cell {
                                w: 120
                                text: "Kosten netto"
                                alignRight: true
                                font.weight: Font.Medium
                            }
                            Cell {
                                w: 150
                                text: "Abschreibung"
                                font.weight: Font.Medium
                            }
                            Cell {
                                w: 110
                                text: assetsModel.depreciationHeader
                                alignRight: true
                                font.weight: Font.Medium
                            }
                            Cell {
                                w: 150
                                text: "Restbuchwert"
                                alignRight: true
                                font.weight: Font.Medium
                            }
                        }
                        Repeater {
                            model: assetsModel.assets
                            delegate: ItemDelegate {
                                id: assetRow
                                required property var modelData
                                objectName: "assetRow:" + modelData.number
                                // Without the right to write finance data a tap does nothing.
                                hoverEnabled: assetsModel.canWrite
                                down: assetsModel.canWrite && pressed
                                padding: 4
                                onClicked: {
                                    if (assetsModel.canWrite)
                                        assetDialog.openFor(modelData.id);
                                }
                                contentItem: RowLayout {
                                    spacing: 12
                                    Cell {
                                        w: 70
                                        text: assetRow.modelData.number
                                    }
                                    Cell {
                                        w: 300
                                        text: assetRow.modelData.name
                                        wrapMode: Text.Wrap
                                        maximumLineCount: 2
                                    }
                                    Cell {
                                        w: 100
                                        text: assetRow.modelData.acquired
                                    }
                                    Cell {
                                        w: 120
                                        text: assetRow.modelData.cost
                                        alignRight: true
                                    }
                                    Cell {
                                        w: 150
                                        text: assetRow.modelData.method
                                    }
                                    Cell {
                                        w: 110
                                        text: assetRow.modelData.depreciation
                                        alignRight: true
                                    }
                                    Cell {
                                        w: 150
                                        text: assetRow.modelData.bookValue
                                        alignRight: true
                                    }
                                }
                            }
                        }
                    }
                }
            }

            SectionCard {
                Layout.fillWidth: true
                title: "Wiederkehrende Ausgaben"
                trailing: Button {
                    objectName: "generateDue"
                    visible: assetsModel.canWrite && assetsModel.anyDue
                    text: "Fällige erzeugen"
                    icon.name: "playlist_add"
                    onClicked: assetsModel.generateDue()
                }
                Label {
                    visible: assetsModel.recurring.length === 0
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: "Noch keine. Für Miete, Leasing, Telefon oder Versicherungen: die Ausgabe wird zum Termin automatisch angelegt und kann dann mit dem Bankumsatz verknüpft werden."
                }
                Repeater {
                    model: assetsModel.recurring
                    delegate: ItemDelegate {
                        id: recurringRow
                        required property var modelData
                        objectName: "recurringRow:" + modelData.id
                        Layout.fillWidth: true
                        hoverEnabled: assetsModel.canEditRecurring
                        down: assetsModel.canEditRecurring && pressed
                        onClicked: {
                            if (assetsModel.canEditRecurring)
                                assetsModel.editRecurring(page, modelData.id);
                        }
                        contentItem: RowLayout {
                            spacing: 12
                            Icon {
                                name: recurringRow.modelData.active ? "event_repeat" : "event_busy"
                                size: 20
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                Label {
                                    Layout.fillWidth: true
                                    text: recurringRow.modelData.title
                                    elide: Text.ElideRight
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: recurringRow.modelData.subtitle
                                    font.pixelSize: 12
                                    color: AppTheme.theme.onSurfaceVariant
                                    elide: Text.ElideRight
                                }
                            }
                            Label {
                                text: recurringRow.modelData.gross
                            }
                        }
                    }
                }
            }
        }
    }
}
