import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// How this device protects the database: a new key, the key of another
// device, or no encryption.
StartupPage {
    id: root
    required property SetupScreen model
    maxWidth: 680

    function newKey() {
        confirmDialog.code = root.model.newRecoveryCode();
        confirmDialog.open();
    }
    function otherDevice() {
        codeDialog.open();
    }
    function plain() {
        plainCheck.checked = false;
        plainDialog.open();
    }

    Label {
        text: "Datenbank schützen"
        font.pixelSize: 24
        font.weight: Font.DemiBold
    }
    Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: root.model.intro
    }
    StartupOption {
        objectName: "newKey"
        iconName: "key"
        title: "Neuen Schlüssel erzeugen (erstes Gerät)"
        subtitle: "Wiederherstellungsschlüssel wird angezeigt, ausgedruckt und bestätigt."
        strong: true
        enabled: !root.model.busy
        onClicked: root.newKey()
    }
    StartupOption {
        objectName: "otherDevice"
        iconName: "devices"
        title: "Schlüssel eines anderen Geräts verwenden"
        subtitle: "Den Ausdruck vom ersten Gerät eingeben. Dann gilt ein Ausdruck für alle Geräte."
        enabled: !root.model.busy
        onClicked: root.otherDevice()
    }
    StartupOption {
        objectName: "plain"
        iconName: "lock_open"
        title: "Ohne Verschlüsselung"
        subtitle: "Für den Schutz der Dateien sorgt der Betrieb selbst."
        enabled: !root.model.busy
        onClicked: root.plain()
    }
    ProgressBar {
        Layout.fillWidth: true
        visible: root.model.busy
        indeterminate: true
    }
    Label {
        objectName: "setupError"
        Layout.fillWidth: true
        visible: root.model.error.length > 0
        text: root.model.error
        wrapMode: Text.Wrap
        color: AppTheme.theme.error
    }

    Notice {
        id: notice
        parent: Overlay.overlay
    }

    // A new key is kept only once its printout is confirmed.
    RecoveryConfirmDialog {
        id: confirmDialog
        objectName: "recoveryConfirm"
        parent: Overlay.overlay
        firmName: ""
        notice: notice
        onFinished: confirmed => {
            if (confirmed)
                root.model.run(confirmDialog.code);
            confirmDialog.code = "";
        }
    }
    CodeInputDialog {
        id: codeDialog
        objectName: "otherDeviceDialog"
        parent: Overlay.overlay
        currentKeyId: ""
        onEntered: code => root.model.run(code)
    }
    PlainDialog {
        id: plainDialog
        objectName: "plainDialog"
        parent: Overlay.overlay
        modal: true
        anchors.centerIn: Overlay.overlay
        title: "Ohne Verschlüsselung"
        ColumnLayout {
            width: 520
            spacing: 12
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "Die Datenbank und alle Sicherungen sind dann für jeden lesbar, der die Dateien in die Hände bekommt (Gerät, USB-Stick, Cloud-Ordner). Es gibt dafür keinen Wiederherstellungsschlüssel, der verloren gehen kann. Einschalten lässt sich die Verschlüsselung später unter Einstellungen > Datensicherung."
            }
            CheckBox {
                id: plainCheck
                objectName: "plainCheck"
                text: "Wir sorgen selbst für den Schutz der Dateien."
            }
        }
        footer: DialogButtonBox {
            Button {
                text: "Abbrechen"
                flat: true
                onClicked: plainDialog.close()
            }
            FilledButton {
                objectName: "plainConfirm"
                text: "Ohne Verschlüsselung"
                enabled: plainCheck.checked
                onClicked: {
                    plainDialog.close();
                    root.model.runPlain();
                }
            }
        }
    }
}
