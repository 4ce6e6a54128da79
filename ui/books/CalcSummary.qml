import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The post-calculation of one project: a small label above each figure,
// then the expenses by category and the hint on the internal rate.
ColumnLayout {
    id: summary
    // {label, value, error}
    property var blocks: []
    property string expenseLine
    property string rateHint
    spacing: 8

    Flow {
        Layout.fillWidth: true
        spacing: 24
        Repeater {
            model: summary.blocks
            delegate: ColumnLayout {
                required property var modelData
                objectName: "calc:" + modelData.label
                spacing: 2
                Label {
                    text: modelData.label
                    font.pixelSize: 12
                    color: AppTheme.theme.onSurfaceVariant
                }
                Label {
                    objectName: "calcValue"
                    text: modelData.value
                    font.weight: Font.DemiBold
                    color: modelData.error ? AppTheme.theme.error : AppTheme.theme.onSurface
                }
            }
        }
    }
    Label {
        objectName: "calcExpenses"
        Layout.fillWidth: true
        visible: summary.expenseLine.length > 0
        text: summary.expenseLine
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
    Label {
        objectName: "calcRateHint"
        Layout.fillWidth: true
        visible: summary.rateHint.length > 0
        text: summary.rateHint
        font.pixelSize: 12
        wrapMode: Text.Wrap
        color: AppTheme.theme.onSurfaceVariant
    }
}
