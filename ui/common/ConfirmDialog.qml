import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Yes/no question. `finished(true)` only for the confirm button; "Abbrechen", Escape and a
// tap beside the dialog give false.
PlainDialog {
    id: dialog
    property string message
    property string ok: "OK"
    property bool danger: false
    property bool confirmed: false
    signal finished(bool confirmed)
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(480, Overlay.overlay ? Overlay.overlay.width - 48 : 480)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    function ask() {
        confirmed = false;
        open();
    }

    Label {
        width: dialog.availableWidth
        text: dialog.message
        wrapMode: Text.Wrap
    }
    footer: DialogButtonBox {
        Button {
            text: "Abbrechen"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        FilledButton {
            id: okButton
            text: dialog.ok
            danger: dialog.danger
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
    onAccepted: confirmed = true
    onClosed: finished(confirmed)
}
