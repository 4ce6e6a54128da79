import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// One bank transaction: direction, counterparty, what it is allocated to or
// proposed for, its amount, and the row's menu or "Zuordnung aufheben".
ItemDelegate {
    id: row
    required property string key
    required property var row
    property bool narrow: false
    property bool canWrite: false
    signal action(string txId, string key)
    signal quick(string txId, string kind)
    signal unallocate(string txId)
    objectName: "bankRow:" + key
    hoverEnabled: true

    component QuickButtons: Flow {
        spacing: 6
        Repeater {
            model: row.canWrite && row.row.quick ? row.row.quick : []
            delegate: Button {
                required property var modelData
                objectName: "quick:" + modelData.kind
                text: modelData.text
                highlighted: true
                flat: true
                onClicked: row.quick(row.key, modelData.kind)
            }
        }
    }

    contentItem: RowLayout {
        spacing: 12
        Icon {
            name: row.row.incoming ? "south_west" : "north_east"
            color: row.row.incoming ? AppTheme.theme.success : AppTheme.theme.error
            Layout.alignment: Qt.AlignTop
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "bankRowTitle"
                Layout.fillWidth: true
                text: row.row.title || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                wrapMode: row.narrow ? Text.Wrap : Text.NoWrap
                maximumLineCount: row.narrow ? 2 : 1
            }
            Label {
                objectName: "bankRowSubtitle"
                Layout.fillWidth: true
                text: row.row.subtitle || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: 12
                color: AppTheme.theme.onSurfaceVariant
            }
            QuickButtons {
                visible: row.narrow
                Layout.fillWidth: true
            }
        }
        QuickButtons {
            visible: !row.narrow
        }
        Label {
            text: row.row.amount || ""
            font.weight: Font.Medium
        }
        ToolButton {
            objectName: "unallocate"
            visible: row.canWrite && row.row.matched === true
            contentItem: Icon {
                name: "link_off"
            }
            ToolTip.text: "Zuordnung aufheben"
            ToolTip.visible: hovered
            onClicked: row.unallocate(row.key)
        }
        ToolButton {
            objectName: "rowMenuButton"
            visible: row.canWrite && row.row.matched === false
            contentItem: Icon {
                name: "more_vert"
            }
            onClicked: menu.open()
            Menu {
                id: menu
                objectName: "rowMenu"
                Repeater {
                    model: row.row.menu || []
                    delegate: MenuItem {
                        required property var modelData
                        objectName: "rowAction:" + modelData.key
                        text: modelData.text
                        onTriggered: row.action(row.key, modelData.key)
                    }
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
