import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// "Zwei-Faktor-Anmeldung": the key for the authenticator app and its first code.
PlainDialog {
    id: dialog
    property SyncSettingsModel model: null
    modal: true
    anchors.centerIn: Overlay.overlay
    width: 460 + leftPadding + rightPadding
    title: "Zwei-Faktor-Anmeldung"
    function openFresh() {
        code.text = "";
        open();
    }

    ColumnLayout {
        width: 460
        spacing: 8
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "In der Authenticator-App ein neues Konto mit diesem Schlüssel anlegen und den angezeigten Code eingeben:"
        }
        TextEdit {
            objectName: "totpSecret"
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            font.family: AppTheme.textFamily
            color: dialog.Material.foreground
            text: dialog.model ? dialog.model.totpSecret : ""
        }
        Button {
            flat: true
            text: "otpauth-Link kopieren"
            onClicked: dialog.model.copyTotpUri()
        }
        Label {
            text: "Code aus der App"
            font.pixelSize: 12
        }
        TextField {
            id: code
            objectName: "totpCode"
            Layout.preferredWidth: 160
            inputMethodHints: Qt.ImhDigitsOnly
        }
    }
    footer: DialogButtonBox {
        Button {
            text: "Abbrechen"
            flat: true
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "totpConfirm"
            text: "Bestätigen"
            onClicked: {
                dialog.close();
                dialog.model.confirmTotp(code.text);
            }
        }
    }
}
