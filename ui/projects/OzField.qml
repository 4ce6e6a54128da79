import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The position a photo or mark belongs to: "– keine –", an OZ that is no
// longer in the bill of quantities (so the link stays visible), then every
// position with its short text.
ColumnLayout {
    id: root
    property string label: "LV-Position (optional)"
    // {value, text} of the project's positions.
    property var ozList: []
    property string oz: ""
    property bool fieldEnabled: true
    signal picked(string oz)
    readonly property var options: {
        const out = [{
                "value": "",
                "text": "– keine –"
            }];
        if (root.oz !== "" && !root.ozList.some(o => o.value === root.oz))
            out.push({
                "value": root.oz,
                "text": root.oz
            });
        return out.concat(root.ozList);
    }
    spacing: 2
    Label {
        text: root.label
        font.pixelSize: 12
        color: AppTheme.theme.onSurfaceVariant
    }
    DropDown {
        id: box
        objectName: "ozBox"
        Layout.fillWidth: true
        enabled: root.fieldEnabled
        model: root.options
        textRole: "text"
        valueRole: "value"
        currentIndex: Math.max(0, root.options.findIndex(o => o.value === root.oz))
        onChosen: (index, value) => {
            root.oz = value;
            root.picked(value);
        }
    }
}
