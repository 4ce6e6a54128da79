import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Forderung ausbuchen?": the open amount as a bad-debt loss, with a reason.
PlainDialog {
    id: dialog
    property int questionId: 0
    property string text
    property string note
    property string reason
    property bool confirmed: false
    signal answered(int id, bool confirmed, var values)
    modal: true
    anchors.centerIn: Overlay.overlay
    width: 460
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    function begin(id, content) {
        questionId = id;
        title = content.title;
        text = content.text;
        note = content.note;
        reason = content.reason || "";
        confirmed = false;
        open();
    }
    onClosed: answered(questionId, confirmed, {
            "reason": reason
        })

    ColumnLayout {
        width: dialog.availableWidth
        spacing: 12
        Label {
            objectName: "writeOffText"
            Layout.fillWidth: true
            text: dialog.text
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            text: dialog.note
            wrapMode: Text.Wrap
            font.pixelSize: 12
            opacity: 0.8
        }
        TextIn {
            Layout.fillWidth: true
            label: "Grund"
            value: dialog.reason
            onEdited: t => dialog.reason = t
        }
    }
    footer: DialogButtonBox {
        Button {
            text: "Abbrechen"
            flat: true
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "writeOffConfirm"
            text: "Ausbuchen"
            danger: true
            onClicked: {
                dialog.confirmed = true;
                dialog.close();
            }
        }
    }
}
