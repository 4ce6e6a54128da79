import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// Placeholder of an empty or failed list: icon, text and an optional action.
Item {
    id: root
    property string icon: "inbox"
    property string text
    property string actionText
    signal action
    implicitWidth: column.implicitWidth + 64
    implicitHeight: column.implicitHeight + 64

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        spacing: 0
        Icon {
            name: root.icon
            size: 48
            // Not the outline colour: an icon stands out at 3:1 in every palette.
            color: AppTheme.theme.onSurfaceVariant
            Layout.alignment: Qt.AlignHCenter
        }
        Item {
            implicitHeight: 12
        }
        Label {
            text: root.text
            font.pixelSize: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: Math.max(200, root.width - 64)
        }
        Item {
            implicitHeight: 16
            visible: root.actionText.length > 0
        }
        Button {
            visible: root.actionText.length > 0
            text: root.actionText
            Layout.alignment: Qt.AlignHCenter
            onClicked: root.action()
        }
    }
}
