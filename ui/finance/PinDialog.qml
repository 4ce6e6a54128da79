import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// The online-banking PIN a bank access asks for; the typed PIN goes straight
// to the model and the field is emptied as the dialog closes.
PlainDialog {
    id: dialog
    property PinDialogModel model: null
    readonly property bool canSave: model ? model.canSave : false
    objectName: "pinDialog"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(420, Overlay.overlay ? Overlay.overlay.width - 32 : 420)
    closePolicy: Popup.CloseOnEscape
    title: model ? model.title : ""
    initialFocus: pinField
    onClosed: {
        pinField.clear();
        if (model)
            model.finish(-1);
    }

    ColumnLayout {
        width: dialog.availableWidth
        spacing: 8
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: dialog.model ? dialog.model.text : ""
        }
        Label {
            text: "PIN"
            font.pixelSize: 12
        }
        TextField {
            id: pinField
            objectName: "pinField"
            Layout.fillWidth: true
            echoMode: TextInput.Password
            passwordCharacter: "•"
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
        }
        CheckBox {
            objectName: "pinSave"
            visible: dialog.canSave
            checked: dialog.model ? dialog.model.savePin : false
            text: "PIN auf diesem Gerät im Schlüsselbund speichern"
            onToggled: dialog.model.savePin = checked
        }
        Label {
            objectName: "pinSaveNote"
            Layout.leftMargin: dialog.canSave ? 40 : 0
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: AppTheme.theme.onSurfaceVariant
            text: dialog.canSave ? "Nötig für Abrufe ohne Nachfrage, auch über die Schnittstelle." : "Ohne Schlüsselbund auf diesem Gerät lässt sich die PIN nicht speichern; sie wird bei jedem Abruf abgefragt."
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "pinCancel"
            text: "Abbrechen"
            flat: true
            onClicked: dialog.model.finish(0)
        }
        FilledButton {
            objectName: "pinOk"
            text: "Anmelden"
            onClicked: {
                const typed = pinField.text;
                pinField.clear();
                dialog.model.confirm(typed);
            }
        }
    }
}
