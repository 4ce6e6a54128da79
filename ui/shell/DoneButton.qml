import QtQuick
import QtQuick.Controls
import Korvane.Shell

// The compact "Erledigt" button of a manual task's row.
ToolButton {
    implicitWidth: 36
    implicitHeight: 36
    contentItem: Icon {
        name: "check_circle"
        size: 20
    }
    ToolTip.text: "Erledigt"
    ToolTip.visible: hovered
}
