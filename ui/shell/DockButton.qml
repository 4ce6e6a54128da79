import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// A button of the side dock: icon, optional label, selected state.
AbstractButton {
    id: button
    property string iconName
    property string label
    property bool selected: false
    property bool showLabel: true
    property KachelTheme theme
    objectName: "dock:" + label

    implicitHeight: 48
    implicitWidth: showLabel ? 188 : 48
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checked: selected
    ToolTip.visible: !showLabel && hovered
    ToolTip.delay: 300
    ToolTip.text: showLabel ? "" : label

    background: Rectangle {
        radius: 16
        color: button.selected ? button.theme.dark : button.theme.lowest
        Behavior on color {
            ColorAnimation {
                duration: 200
            }
        }
    }

    contentItem: RowLayout {
        spacing: 0
        Icon {
            Layout.preferredWidth: 48
            Layout.fillHeight: true
            name: button.iconName
            color: button.selected ? button.theme.onDark : button.theme.onSurfaceVariant
        }
        Label {
            visible: button.showLabel
            Layout.fillWidth: true
            text: button.label
            elide: Text.ElideRight
            font.weight: button.selected ? 700 : 500
            color: button.selected ? button.theme.onDark : button.theme.onSurface
        }
    }
}
