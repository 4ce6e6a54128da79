import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// A user of the sync server, new or existing. "Speichern" keeps the dialog
// open with its entries until the server took them.
PlainDialog {
    id: dialog
    property SyncSettingsModel model: null
    property int index: -1
    property string error
    modal: true
    anchors.centerIn: Overlay.overlay
    width: 420 + leftPadding + rightPadding
    closePolicy: Popup.CloseOnEscape

    function openFor(row: int) {
        index = row;
        const e = model.editorFor(row);
        title = e.title;
        name.text = e.name;
        email.text = e.email;
        role.currentIndex = e.role;
        active.checked = e.active;
        password.text = "";
        passwordLabel.text = e.passwordLabel;
        error = "";
        open();
    }

    ColumnLayout {
        width: 420
        spacing: 6
        Label {
            text: "Name"
            font.pixelSize: 12
        }
        TextField {
            id: name
            objectName: "userName"
            Layout.fillWidth: true
        }
        Label {
            text: "E-Mail"
            font.pixelSize: 12
        }
        TextField {
            id: email
            objectName: "userEmail"
            Layout.fillWidth: true
        }
        Label {
            text: "Rolle"
            font.pixelSize: 12
        }
        DropDown {
            id: role
            objectName: "userRole"
            Layout.fillWidth: true
            model: dialog.model ? dialog.model.roleLabels : []
        }
        Label {
            id: passwordLabel
            font.pixelSize: 12
        }
        TextField {
            id: password
            objectName: "userPassword"
            Layout.fillWidth: true
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
        }
        Switch {
            id: active
            objectName: "userActive"
            text: "aktiv"
        }
        Label {
            objectName: "userError"
            visible: dialog.error.length > 0
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: AppTheme.theme.error
            text: dialog.error
        }
    }
    footer: DialogButtonBox {
        Button {
            text: "Abbrechen"
            flat: true
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "userSave"
            enabled: dialog.model !== null && !dialog.model.busy
            text: "Speichern"
            onClicked: {
                dialog.error = "";
                dialog.model.saveUser(dialog.index, name.text, email.text, role.currentIndex, password.text, active.checked);
            }
        }
    }
}
