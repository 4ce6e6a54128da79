import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvane.Shell

// The filled button of dialogs and forms, in the accent colour or, with
// `danger`, in the error colour. Drawn as a plain rectangle: the style's
// raised buttons fill through a shader effect that the software renderer
// leaves out, which would leave white text on nothing.
Button {
    id: control
    property bool danger: false
    readonly property color fill: danger ? AppTheme.theme.error : Material.accent
    flat: true
    topInset: 0
    bottomInset: 0
    Material.foreground: danger ? AppTheme.theme.onError : AppTheme.theme.onAccent
    // 36 pixels high and centred, however tall a button box makes the button.
    background: Item {
        implicitWidth: 64
        implicitHeight: 36
        Rectangle {
            anchors.centerIn: parent
            width: parent.width
            height: 36
            radius: 4
            color: !control.enabled ? Qt.alpha(control.fill, 0.38) : control.down ? Qt.darker(control.fill, 1.2) : control.hovered ? Qt.darker(control.fill, 1.08) : control.fill
        }
    }
}
