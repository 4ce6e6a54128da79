import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The card "Aufmaßblätter": the project's sheets, open ones first, then per
// invoice, with the invoice from the billable sheets.
SectionCard {
    id: section
    property ProjectPageModel project: null
    readonly property alias sheets: sectionModel
    title: sectionModel.title

    SheetsSectionModel {
        id: sectionModel
        project: section.project
    }

    trailing: RowLayout {
        spacing: 8
        Button {
            objectName: "newSheet"
            visible: sectionModel.canCreate
            flat: true
            text: "Neues Aufmaßblatt"
            icon.name: "add"
            onClicked: sectionModel.createSheet()
        }
        Button {
            objectName: "sheetInvoice"
            visible: sectionModel.invoiceLabel !== ""
            flat: true
            text: sectionModel.invoiceLabel
            icon.name: "receipt"
            onClicked: sectionModel.invoice()
        }
    }

    Flow {
        Layout.fillWidth: true
        visible: sectionModel.chips.length > 0
        spacing: 8
        Repeater {
            model: sectionModel.chips
            delegate: FilterChip {
                required property var modelData
                objectName: "sheetFilter:" + modelData.key
                selected: modelData.selected
                text: modelData.label
                onClicked: sectionModel.filter = modelData.key
            }
        }
    }

    Repeater {
        model: sectionModel.entries
        delegate: Loader {
            id: entry
            required property var modelData
            Layout.fillWidth: true
            sourceComponent: {
                switch (modelData.kind) {
                case "sheet":
                    return sheetTile;
                case "header":
                    return invoiceHeader;
                case "sub":
                    return subHeading;
                default:
                    return textLine;
                }
            }
            Component {
                id: textLine
                Label {
                    objectName: "sheetsText"
                    text: entry.modelData.text
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: AppTheme.theme.onSurfaceVariant
                }
            }
            Component {
                id: subHeading
                RowLayout {
                    Label {
                        text: entry.modelData.text
                        font.weight: Font.DemiBold
                        Layout.fillWidth: true
                    }
                    Label {
                        text: entry.modelData.amount
                        font.weight: Font.DemiBold
                    }
                }
            }
            Component {
                id: sheetTile
                ItemDelegate {
                    objectName: "sheet:" + entry.modelData.id
                    leftPadding: entry.modelData.indented ? 28 : 0
                    onClicked: sectionModel.openSheet(entry.modelData.id)
                    contentItem: RowLayout {
                        spacing: 8
                        Item {
                            Layout.preferredWidth: 150
                            implicitHeight: 24
                            SheetStateChip {
                                anchors.verticalCenter: parent.verticalCenter
                                sheetState: entry.modelData.state
                                text: entry.modelData.stateText
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Label {
                                text: entry.modelData.title
                                Layout.fillWidth: true
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Label {
                                text: entry.modelData.subtitle
                                Layout.fillWidth: true
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.pixelSize: 12
                                color: AppTheme.theme.onSurfaceVariant
                            }
                        }
                        Icon {
                            visible: entry.modelData.warning === true
                            name: "warning"
                            color: AppTheme.theme.error
                        }
                        Label {
                            text: entry.modelData.amount
                        }
                    }
                }
            }
            Component {
                id: invoiceHeader
                ItemDelegate {
                    objectName: "sheetGroup:" + entry.modelData.docId
                    leftPadding: 0
                    onClicked: sectionModel.toggle(entry.modelData.docId)
                    contentItem: RowLayout {
                        spacing: 8
                        Icon {
                            name: entry.modelData.expanded ? "expand_more" : "chevron_right"
                        }
                        Icon {
                            name: "receipt"
                            color: AppTheme.theme.primary
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Label {
                                text: entry.modelData.title
                                Layout.fillWidth: true
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Label {
                                text: entry.modelData.subtitle
                                Layout.fillWidth: true
                                font.pixelSize: 12
                                color: AppTheme.theme.onSurfaceVariant
                                elide: Text.ElideRight
                            }
                        }
                        Label {
                            text: entry.modelData.amount
                        }
                        ToolButton {
                            objectName: "groupMpel"
                            contentItem: Icon {
                                name: "picture_as_pdf"
                            }
                            ToolTip.text: "Mengen-/Preisermittlungsliste als PDF"
                            ToolTip.visible: hovered
                            onClicked: sectionModel.showMpel(entry.modelData.docId)
                        }
                        ToolButton {
                            objectName: "groupOpen"
                            contentItem: Icon {
                                name: "open_in_new"
                            }
                            ToolTip.text: "Rechnung öffnen"
                            ToolTip.visible: hovered
                            onClicked: sectionModel.openInvoice(entry.modelData.docId)
                        }
                    }
                }
            }
        }
    }
}
