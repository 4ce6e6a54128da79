import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// Drop-down "Steuer" over the ten tax keys; the value is the key's name.
ColumnLayout {
    id: root
    // The theme's accent in its controls, also where no window sets it.
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property string value: "standard19"
    property bool fieldEnabled: true
    signal chosen(string key)
    spacing: 2

    Label {
        text: "Steuer"
        font.pixelSize: 12
    }
    DropDown {
        objectName: "taxKeyBox"
        Layout.fillWidth: true
        enabled: root.fieldEnabled
        model: Controls.taxKeys
        textRole: "label"
        valueRole: "name"
        currentIndex: Controls.taxKeyIndex(root.value)
        onChosen: (index, key) => root.chosen(key)
    }
}
