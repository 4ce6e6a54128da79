import QtQuick
import QtQuick.Controls
import Korvane.Shell

// A switch drawn with plain rectangles: the style's handle is a shadow
// effect that the software renderer leaves out.
Switch {
    id: control
    indicator: Rectangle {
        implicitWidth: 44
        implicitHeight: 24
        x: control.leftPadding
        y: parent.height / 2 - height / 2
        radius: 12
        color: control.checked ? AppTheme.theme.accent : AppTheme.theme.surfaceContainerHighest
        border.width: control.checked ? 0 : 2
        border.color: AppTheme.theme.outline
        opacity: control.enabled ? 1 : 0.38
        Rectangle {
            x: control.checked ? parent.width - width - 4 : 4
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            radius: 8
            color: control.checked ? AppTheme.theme.onAccent : AppTheme.theme.outline
        }
    }
}
