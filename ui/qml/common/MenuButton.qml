import QtQuick
import QtQuick.Controls
import Korvane.Shell

// The leading button of a screen's top bar: only in the narrow shell, where it opens the
// navigation drawer.
ToolButton {
    id: button
    property bool compact: false
    signal openDrawer
    visible: compact
    contentItem: Icon {
        name: "menu"
    }
    ToolTip.text: "Menü"
    ToolTip.visible: hovered
    onClicked: openDrawer()
}
