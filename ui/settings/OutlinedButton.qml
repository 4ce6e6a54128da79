import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// A button with an icon of the icon font: outlined, or on the soft accent
// with `tonal`. While `busy` a small spinner stands in for the icon.
Button {
    id: control
    property string iconName
    property bool tonal: false
    property bool busy: false
    flat: true
    Material.accent: AppTheme.theme.accent
    readonly property color ink: tonal ? AppTheme.theme.onSoft : AppTheme.theme.primary
    contentItem: RowLayout {
        spacing: 8
        opacity: control.enabled ? 1 : 0.45
        BusyIndicator {
            visible: control.busy
            running: control.busy
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
        }
        Icon {
            visible: !control.busy && control.iconName !== ""
            name: control.iconName
            size: 18
            color: control.ink
        }
        Label {
            text: control.text
            color: control.ink
            font.weight: Font.Medium
        }
    }
    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 36
        radius: 18
        color: control.tonal ? AppTheme.theme.soft : control.hovered ? Qt.alpha(AppTheme.theme.primary, 0.08) : "transparent"
        border.width: control.tonal ? 0 : 1
        border.color: AppTheme.theme.outline
    }
}
