import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// A figure tile of the project tabs: the label in small type above the value.
ColumnLayout {
    id: root
    property string label
    property string value
    spacing: 2
    Label {
        text: root.label
        font.pixelSize: 12
        color: AppTheme.theme.onSurfaceVariant
    }
    Label {
        objectName: "factValue"
        text: root.value
        font.pixelSize: 18
        font.weight: Font.DemiBold
    }
}
