import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Änderungen speichern?" when the editor is left with unsaved changes:
// "Verwerfen" or "Speichern"; "Abbrechen" or dismissed, the editor stays.
PlainDialog {
    id: dialog
    property int questionId: 0
    property string choice: ""
    property string message: "Der Beleg hat Änderungen, die noch nicht gespeichert sind."
    signal answered(int id, bool confirmed, var values)
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(480, Overlay.overlay ? Overlay.overlay.width - 48 : 480)
    title: "Änderungen speichern?"
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    function begin(id) {
        questionId = id;
        choice = "";
        open();
    }
    function choose(c) {
        choice = c;
        close();
    }
    onClosed: answered(questionId, choice !== "", {
            "choice": choice
        })

    Label {
        width: dialog.availableWidth
        wrapMode: Text.Wrap
        text: dialog.message
    }
    footer: DialogButtonBox {
        Button {
            objectName: "leaveCancel"
            text: "Abbrechen"
            flat: true
            onClicked: dialog.close()
        }
        Button {
            objectName: "leaveDiscard"
            text: "Verwerfen"
            flat: true
            onClicked: dialog.choose("discard")
        }
        FilledButton {
            objectName: "leaveSave"
            text: "Speichern"
            onClicked: dialog.choose("save")
        }
    }
}
