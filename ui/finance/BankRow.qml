import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// One bank transaction: direction, counterparty, what it is allocated to or
// proposed for, its amount, and the row's menu or "Zuordnung aufheben".
ItemDelegate {
    id: item
    required property string key
    required property var row
    property bool narrow: false
    property bool canWrite: false
    signal menuChosen(string txId, string choice)
    signal quickChosen(string txId, string kind)
    signal unallocateChosen(string txId)
    objectName: "bankRow:" + key
    hoverEnabled: true

    contentItem: RowLayout {
        spacing: 12
        Icon {
            name: item.row.incoming ? "south_west" : "north_east"
            color: item.row.incoming ? AppTheme.theme.success : AppTheme.theme.error
            Layout.alignment: Qt.AlignTop
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "bankRowTitle"
                Layout.fillWidth: true
                text: item.row.title || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                wrapMode: item.narrow ? Text.Wrap : Text.NoWrap
                maximumLineCount: item.narrow ? 2 : 1
            }
            Label {
                objectName: "bankRowSubtitle"
                Layout.fillWidth: true
                text: item.row.subtitle || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: 12
                color: Qt.alpha(AppTheme.theme.onSurface, 0.75)
            }
            BankQuickButtons {
                visible: item.narrow
                Layout.fillWidth: true
                buttons: item.canWrite && item.row.quick ? item.row.quick : []
                onChosen: kind => item.quickChosen(item.key, kind)
            }
        }
        BankQuickButtons {
            visible: !item.narrow
            buttons: item.canWrite && item.row.quick ? item.row.quick : []
            onChosen: kind => item.quickChosen(item.key, kind)
        }
        Label {
            text: item.row.amount || ""
            font.weight: Font.Medium
        }
        ToolButton {
            objectName: "unallocate"
            visible: item.canWrite && item.row.matched === true
            contentItem: Icon {
                name: "link_off"
            }
            ToolTip.text: "Zuordnung aufheben"
            ToolTip.visible: hovered
            onClicked: item.unallocateChosen(item.key)
        }
        ToolButton {
            objectName: "rowMenuButton"
            visible: item.canWrite && item.row.matched === false
            contentItem: Icon {
                name: "more_vert"
            }
            onClicked: menu.open()
        }
    }
    FitMenu {
        id: menu
        objectName: "rowMenu"
        x: item.width - width - 8
        y: 8
        Repeater {
            model: item.row.menu || []
            delegate: MenuItem {
                required property var modelData
                objectName: "rowAction:" + modelData.key
                text: modelData.text
                onTriggered: item.menuChosen(item.key, modelData.key)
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
