import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// Amount, quantity or price in German notation. The screen keeps the value (a decimal
// text with "." or empty) and sets it again after `edited`.
ColumnLayout {
    id: root
    // The theme's accent in its controls, also where no window sets it.
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property string value
    property string label
    property string suffix
    property bool negativeAllowed: false
    // "amount", "price", "quantity", "percent" or "hours": the bound a typed value keeps to.
    property string measure
    property alias fieldEnabled: input.enabled
    // Why the value cannot be taken, under the field; empty when it can.
    property string error
    signal edited(string value)
    // The edit ended: Enter or the focus left the field.
    signal finished
    spacing: 2

    DecimalFieldModel {
        id: model
        value: root.value
        negativeAllowed: root.negativeAllowed
        measure: root.measure
        focused: input.activeFocus
        onEdited: v => root.edited(v)
    }

    Label {
        text: root.label
        font.pixelSize: 12
        visible: root.label.length > 0
    }
    RowLayout {
        Layout.fillWidth: true
        TextField {
            id: input
            Layout.fillWidth: true
            horizontalAlignment: TextInput.AlignRight
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            objectName: "decimalInput"
            text: model.text
            // A keystroke the field refuses (a second separator, a decimal too
            // many) is undone where it was typed.
            validator: DecimalValidator {
                negativeAllowed: root.negativeAllowed
                measure: root.measure
            }
            onEditingFinished: root.finished()
            // Dropped characters: the text goes back to the kept one, still bound.
            onTextEdited: {
                if (model.edit(text) !== text)
                    text = Qt.binding(() => model.text);
            }
        }
        Label {
            text: root.suffix
            visible: root.suffix.length > 0
        }
    }
    Label {
        objectName: "decimalError"
        Layout.fillWidth: true
        text: root.error.length > 0 ? root.error : model.boundError
        visible: text.length > 0
        color: AppTheme.theme.error
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
}
