import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// A labelled drop-down over entries ({name, label} unless the roles say
// otherwise) that shows the screen's value and reports the user's choice.
ColumnLayout {
    id: root
    property string label
    property var model: []
    property string textRole: "label"
    property string valueRole: "name"
    property var value
    // Shown when the value is none of the entries.
    property string fallbackText
    property bool fieldEnabled: true
    // ComboBox.WidestText where a fixed width must still hold the longest entry.
    property alias contentWidthPolicy: combo.implicitContentWidthPolicy
    signal activated(var value)
    spacing: 2

    Label {
        text: root.label
        font.pixelSize: 12
        visible: root.label !== ""
    }
    DropDown {
        id: combo
        objectName: "dropdownBox"
        Layout.fillWidth: true
        model: root.model
        textRole: root.textRole
        valueRole: root.valueRole
        enabled: root.fieldEnabled
        currentIndex: entryOf(root.value)
        displayText: currentIndex < 0 ? root.fallbackText : currentText
        onChosen: (index, value) => root.activated(value)
    }
}
