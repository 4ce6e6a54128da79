import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Noch nicht vollständig": what keeps a draft from being finalised.
PlainDialog {
    id: dialog
    property int questionId: 0
    property var lines: []
    signal answered(int id, bool confirmed, var values)
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(520, Overlay.overlay ? Overlay.overlay.width - 48 : 520)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    function begin(id, content) {
        questionId = id;
        title = content.title;
        lines = content.lines || [];
        open();
    }
    onClosed: answered(questionId, false, {})

    ColumnLayout {
        width: dialog.availableWidth
        Repeater {
            model: dialog.lines
            delegate: Label {
                required property var modelData
                Layout.fillWidth: true
                text: modelData
                wrapMode: Text.Wrap
            }
        }
    }
    footer: DialogButtonBox {
        Button {
            text: "OK"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
