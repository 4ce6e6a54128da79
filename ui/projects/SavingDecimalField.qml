import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// An amount in German notation whose screen saves once typing stops:
// `edited` with the decimal text ("." or empty) on every keystroke,
// `committed` on Enter and when the field loses the focus.
ColumnLayout {
    id: root
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property string value
    property string label
    property string suffix
    property bool negativeAllowed: false
    // "price", "percent" …: the decimals a typed value may have.
    property string measure
    property alias fieldEnabled: input.enabled
    signal edited(string value)
    signal committed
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
            objectName: "decimalInput"
            Layout.fillWidth: true
            horizontalAlignment: TextInput.AlignRight
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            text: model.text
            validator: DecimalValidator {
                negativeAllowed: root.negativeAllowed
                measure: root.measure
            }
            onTextEdited: {
                if (model.edit(text) !== text)
                    text = Qt.binding(() => model.text);
            }
            onEditingFinished: root.committed()
        }
        Label {
            text: root.suffix
            visible: root.suffix.length > 0
        }
    }
    Label {
        objectName: "decimalError"
        Layout.fillWidth: true
        text: model.boundError
        visible: text.length > 0
        color: AppTheme.theme.error
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
}
