import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvane.Shell

// The filled button of dialogs and forms, in the theme's filled colour (the
// accent, shaded where needed so that text and button stand out in every
// palette) or, with `danger`, in the error colour. Drawn as a plain
// rectangle: the style's raised buttons fill through a shader effect that the
// software renderer leaves out, which would leave white text on nothing.
Button {
    id: control
    property bool danger: false
    // The confirming button of a dialog: Enter presses it.
    readonly property bool isFilledButton: true
    readonly property color fill: danger ? AppTheme.theme.error : AppTheme.theme.filled
    readonly property color textColor: danger ? AppTheme.theme.onError : AppTheme.theme.onFilled
    flat: true
    topInset: 0
    bottomInset: 0
    Material.accent: AppTheme.theme.accent
    Material.foreground: textColor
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
