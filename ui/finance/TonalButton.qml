import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvane.Shell

// A button on the theme's secondary container: less weight than the filled
// button, more than a flat one. A plain rectangle, as the filled button
// draws, for the software renderer.
Button {
    id: control
    flat: true
    topInset: 0
    bottomInset: 0
    Material.foreground: AppTheme.theme.onSecondaryContainer
    background: Item {
        implicitWidth: 64
        implicitHeight: 36
        Rectangle {
            anchors.centerIn: parent
            width: parent.width
            height: 36
            radius: 4
            color: !control.enabled ? Qt.alpha(AppTheme.theme.secondaryContainer, 0.38) : control.down ? Qt.darker(AppTheme.theme.secondaryContainer, 1.15) : control.hovered ? Qt.darker(AppTheme.theme.secondaryContainer, 1.06) : AppTheme.theme.secondaryContainer
        }
    }
}
