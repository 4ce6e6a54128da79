import QtQuick
import Korvane.Shell

// A tile of the dashboard: a rounded surface whose texts take its
// foreground; with `clickable` the whole tile reacts to a click.
Rectangle {
    id: tile
    property color foreground: AppTheme.theme.onSurface
    property bool clickable: false
    property real padding: 18
    signal tapped
    default property alias content: inner.data
    radius: 26
    clip: true

    Item {
        id: inner
        anchors.fill: parent
        anchors.margins: tile.padding
    }
    // The touch feedback, over the content but faint enough not to hide it.
    Rectangle {
        anchors.fill: parent
        radius: tile.radius
        visible: tile.clickable && (mouse.pressed || mouse.containsMouse)
        color: Qt.alpha(tile.foreground, mouse.pressed ? 0.1 : 0.04)
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: tile.clickable
        hoverEnabled: tile.clickable
        cursorShape: tile.clickable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: tile.tapped()
    }
}
