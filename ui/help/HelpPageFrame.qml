import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// The frame of every help page: a bar with the back arrow and the title, the
// body at the top centre, at most 860 px wide.
Page {
    id: frame
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    default property alias body: column.data
    // Set true while the body waits for its text.
    property bool loading: false
    readonly property real bodyWidth: column.width

    header: ToolBar {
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
            BackButton {
                objectName: "helpBack"
                page: frame
            }
            Label {
                objectName: "helpTitle"
                text: frame.title
                font.pixelSize: 18
                elide: Text.ElideRight
                color: AppTheme.theme.onSurface
                Layout.fillWidth: true
            }
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: frame.loading
        visible: running
    }

    Flickable {
        id: flick
        objectName: "helpScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Column {
            id: column
            y: 24
            x: Math.max(16, (flick.width - width) / 2)
            width: Math.min(860, flick.width - 32)
            spacing: 0
        }
    }
}
