import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// Drop-down "Einheit" over the fourteen unit codes; an unknown code shows "Stk".
ColumnLayout {
    id: root
    // The theme's accent in its controls, also where no window sets it.
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property string value: "C62"
    property bool fieldEnabled: true
    signal chosen(string code)
    spacing: 2

    Label {
        text: "Einheit"
        font.pixelSize: 12
    }
    DropDown {
        objectName: "unitBox"
        Layout.fillWidth: true
        enabled: root.fieldEnabled
        model: Controls.units
        textRole: "label"
        valueRole: "code"
        currentIndex: Controls.unitIndex(root.value)
        onChosen: (index, code) => root.chosen(code)
    }
}
