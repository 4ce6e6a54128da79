import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// Horizontal bars: label, a bar in proportion to the largest value, the
// amount; `bars` holds {label, value, text}, `colors` one colour per bar
// (the last one for the rest).
ColumnLayout {
    id: hbars
    property var bars: []
    property var colors: []
    readonly property real maximum: Math.max(0, Math.max.apply(null, bars.map(b => b.value)))
    spacing: 0
    Repeater {
        model: hbars.bars
        delegate: RowLayout {
            id: row
            required property var modelData
            required property int index
            Layout.fillWidth: true
            Layout.topMargin: 5
            Layout.bottomMargin: 5
            spacing: 8
            Label {
                Layout.preferredWidth: 150
                text: row.modelData.label
                font.pixelSize: 12
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Item {
                Layout.fillWidth: true
                implicitHeight: 14
                Rectangle {
                    visible: hbars.maximum > 0 && row.modelData.value > 0
                    height: 14
                    width: hbars.maximum > 0 ? parent.width * Math.max(0, row.modelData.value) / hbars.maximum : 0
                    color: hbars.colors.length === 0 ? AppTheme.theme.primary : hbars.colors[Math.min(row.index, hbars.colors.length - 1)]
                }
            }
            Label {
                Layout.preferredWidth: 110
                horizontalAlignment: Text.AlignRight
                text: row.modelData.text
                font.pixelSize: 12
                color: AppTheme.theme.onSurface
            }
        }
    }
}
