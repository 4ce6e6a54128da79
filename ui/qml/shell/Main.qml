import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvane.Shell

ApplicationWindow {
    id: window
    property var arguments: []
    property StoreContext storeContext: null
    title: "Korvane"
    visible: false
    color: theme.surface

    Material.theme: theme.darkMode ? Material.Dark : Material.Light
    Material.accent: theme.accent
    Material.primary: theme.accent

    property alias shell: shell

    KachelTheme {
        id: theme
    }

    Shell {
        id: shell
        anchors.fill: parent
        theme: theme
        storeContext: window.storeContext
    }
}
