import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// Exactly one of a few choices, drawn as joined buttons; `picked(index)`
// when the user takes another one.
RowLayout {
    id: root
    property var options: []
    property int current: 0
    property string name: "segment"
    signal picked(int index)
    spacing: 0

    Repeater {
        model: root.options
        delegate: Button {
            id: seg
            required property int index
            required property string modelData
            objectName: root.name + ":" + modelData
            text: modelData
            font.capitalization: Font.MixedCase
            flat: true
            topInset: 0
            bottomInset: 0
            checkable: true
            checked: index === root.current
            Material.foreground: checked ? AppTheme.theme.onSecondaryContainer : AppTheme.theme.onSurface
            onClicked: {
                checked = Qt.binding(() => seg.index === root.current);
                if (seg.index !== root.current)
                    root.picked(seg.index);
            }
            background: Rectangle {
                implicitWidth: 64
                implicitHeight: 36
                color: seg.checked ? AppTheme.theme.secondaryContainer : "transparent"
                border.width: 1
                border.color: AppTheme.theme.outline
                radius: 4
            }
        }
    }
}
