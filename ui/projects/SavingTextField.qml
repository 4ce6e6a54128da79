import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// A labelled text input whose screen saves once typing stops: `edited` on
// every keystroke, `committed` on Enter and when the field loses the focus.
ColumnLayout {
    id: root
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property string label
    property string value
    property string hint
    property string suffix
    property alias input: field
    signal edited(string text)
    signal committed
    // Enter in the field.
    signal submitted
    spacing: 2

    TextInModel {
        id: model
        value: root.value
        focused: field.activeFocus
        onEdited: t => root.edited(t)
    }
    Label {
        text: root.label
        font.pixelSize: 12
        visible: root.label.length > 0
    }
    TextField {
        id: field
        objectName: "textInput"
        Layout.fillWidth: true
        placeholderText: root.hint
        text: model.text
        rightPadding: suffixLabel.visible ? suffixLabel.implicitWidth + 16 : padding
        onTextEdited: model.edit(text)
        onEditingFinished: root.committed()
        onAccepted: root.submitted()
        Label {
            id: suffixLabel
            visible: root.suffix.length > 0
            text: root.suffix
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            color: AppTheme.theme.onSurfaceVariant
        }
    }
}
