import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// Drop-down "Einheit" over the fourteen unit codes; an unknown code shows "Stk".
ColumnLayout {
    id: root
    property string value: "C62"
    property bool fieldEnabled: true
    signal chosen(string code)
    spacing: 2

    Label {
        text: "Einheit"
        font.pixelSize: 12
    }
    ComboBox {
        Layout.fillWidth: true
        enabled: root.fieldEnabled
        model: Controls.units
        textRole: "label"
        valueRole: "code"
        currentIndex: Controls.unitIndex(root.value)
        onActivated: root.chosen(currentValue)
    }
}
