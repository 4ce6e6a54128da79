import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// Search input that reports every edit, followed by the trailing controls (children).
Item {
    id: root
    // The theme's accent in its controls, also where no window sets it.
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property string hint: "Suchen …"
    default property alias trailing: extras.data
    signal searched(string text)
    implicitHeight: row.implicitHeight + 16
    implicitWidth: row.implicitWidth + 32

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        TextField {
            id: input
            Layout.fillWidth: true
            placeholderText: root.hint
            leftPadding: 36
            onTextEdited: root.searched(text)
            background: Rectangle {
                radius: 4
                color: "transparent"
                border.width: input.activeFocus ? 2 : 1
                border.color: input.activeFocus ? input.Material.accentColor : AppTheme.theme.outline
            }
            Icon {
                name: "search"
                size: 20
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        RowLayout {
            id: extras
        }
    }
}
