import QtQuick
import QtQuick.Controls
import Korvane.Shell

// The leading button of a screen's top bar: only in the narrow shell, where it opens the
// navigation drawer. Inside the shell it finds both by itself.
ToolButton {
    id: button
    property bool compact: ShellScope.compact
    signal openDrawer
    visible: compact
    contentItem: Icon {
        name: "menu"
    }
    ToolTip.text: "Menü"
    ToolTip.visible: hovered
    onClicked: {
        ShellScope.openDrawer();
        openDrawer();
    }
}
