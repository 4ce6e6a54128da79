import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The position a photo or mark belongs to, chosen from the bill of
// quantities; the first entry is none.
ColumnLayout {
    id: root
    property string label: "LV-Position (optional)"
    property var ozList: []
    property string oz: ""
    property bool fieldEnabled: true
    signal picked(string oz)
    spacing: 2
    Label {
        text: root.label
        font.pixelSize: 12
        color: AppTheme.theme.onSurfaceVariant
    }
    ComboBox {
        id: box
        objectName: "ozBox"
        Layout.fillWidth: true
        enabled: root.fieldEnabled
        model: ["–"].concat(root.ozList)
        currentIndex: Math.max(0, root.ozList.indexOf(root.oz) + 1)
        onActivated: i => {
            root.oz = i > 0 ? root.ozList[i - 1] : "";
            root.picked(root.oz);
        }
    }
}
