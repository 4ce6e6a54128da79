import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// The title bar of a finance page over the main window: back arrow, title,
// and the page's actions (children) at the right.
ToolBar {
    id: bar
    property Item page: null
    property string title
    default property alias actions: trailing.data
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
        anchors.rightMargin: 12
        spacing: 4
        BackButton {
            objectName: "backButton"
            page: bar.page
        }
        Label {
            objectName: "pageTitle"
            Layout.leftMargin: 12
            text: bar.title
            font.pixelSize: 18
            font.weight: Font.Medium
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        RowLayout {
            id: trailing
            spacing: 8
        }
    }
}
