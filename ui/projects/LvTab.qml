import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The tab "Leistungsverzeichnis": figures, the search and the positions with
// their unit prices; a tap on a row opens the position dialog.
Item {
    id: tab
    property ProjectPageModel project: null
    property bool narrow: false
    readonly property alias lv: lvModel
    readonly property alias list: rows
    readonly property alias dialog: positionDialog

    LvTabModel {
        id: lvModel
        project: tab.project
    }

    PositionDialog {
        id: positionDialog
        objectName: "positionDialog"
        parent: Overlay.overlay
        project: tab.project
    }

    ListView {
        id: rows
        objectName: "lvList"
        anchors.fill: parent
        clip: true
        model: lvModel
        cacheBuffer: 400
        header: ColumnLayout {
            width: rows.width
            spacing: 8
            Flow {
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 24
                Repeater {
                    model: lvModel.facts
                    delegate: ProjectFact {
                        required property var modelData
                        objectName: "fact:" + modelData.label
                        label: modelData.label
                        value: modelData.value
                    }
                }
                Button {
                    objectName: "newPosition"
                    visible: tab.project && tab.project.canWrite
                    text: "Position"
                    icon.name: "add"
                    onClicked: positionDialog.openFor(-1)
                }
            }
            ProjectSearch {
                objectName: "lvSearch"
                Layout.fillWidth: true
                project: tab.project
            }
            PosHeader {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                narrow: tab.narrow
            }
        }
        delegate: ItemDelegate {
            id: row
            required property int position
            required property string oz
            required property string shortText
            required property var tags
            required property string quantity
            required property string price
            required property string total
            objectName: "lvRow:" + oz
            width: ListView.view.width
            onClicked: positionDialog.openFor(position)

            contentItem: Loader {
                sourceComponent: tab.narrow ? narrowRow : wideRow
            }
            Component {
                id: wideRow
                RowLayout {
                    spacing: 8
                    Label {
                        text: row.oz
                        font.pixelSize: 12
                        Layout.preferredWidth: 100
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            text: row.shortText
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        PosTags {
                            Layout.fillWidth: true
                            tags: row.tags
                        }
                    }
                    Label {
                        text: row.quantity
                        horizontalAlignment: Text.AlignRight
                        Layout.preferredWidth: 110
                    }
                    SavingDecimalField {
                        objectName: "priceField"
                        Layout.fillWidth: false
                        Layout.preferredWidth: 130
                        value: row.price
                        suffix: "€"
                        measure: "price"
                        fieldEnabled: tab.project !== null && tab.project.canWrite
                        onEdited: v => lvModel.setPrice(row.position, v)
                        onCommitted: tab.project.commitEdits()
                    }
                    Label {
                        text: row.total
                        horizontalAlignment: Text.AlignRight
                        Layout.preferredWidth: 130
                    }
                }
            }
            Component {
                id: narrowRow
                ColumnLayout {
                    spacing: 2
                    Label {
                        text: row.oz
                        font.pixelSize: 12
                    }
                    Label {
                        text: row.shortText
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    PosTags {
                        Layout.fillWidth: true
                        tags: row.tags
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            text: row.quantity
                        }
                        SavingDecimalField {
                            objectName: "priceField"
                            Layout.fillWidth: false
                            Layout.preferredWidth: 120
                            value: row.price
                            suffix: "€"
                            measure: "price"
                            fieldEnabled: tab.project !== null && tab.project.canWrite
                            onEdited: v => lvModel.setPrice(row.position, v)
                            onCommitted: tab.project.commitEdits()
                        }
                        Label {
                            text: row.total
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignRight
                            font.pixelSize: 16
                            font.weight: Font.Medium
                        }
                    }
                }
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: AppTheme.theme.outlineVariant
            }
        }
        footer: Item {
            height: 48
        }
    }
}
