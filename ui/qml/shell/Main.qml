import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvane.Shell

ApplicationWindow {
    id: window
    property var arguments: []
    title: "Korvane"
    visible: false
    color: theme.surface

    Material.theme: theme.darkMode ? Material.Dark : Material.Light
    Material.accent: theme.accent
    Material.primary: theme.accent

    KachelTheme {
        id: theme
    }

    Label {
        anchors.centerIn: parent
        text: "Korvane"
        font.pixelSize: 34
        font.weight: 800
        color: theme.onSurface
    }
}
