import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// "Anderes Gerät freischalten": the new device's key, both safety numbers to
// compare on the phone; `confirmed()` only while a key parses.
PlainDialog {
    id: dialog
    property E2eModel model: null
    signal confirmed
    modal: true
    anchors.centerIn: Overlay.overlay
    width: 560 + leftPadding + rightPadding
    title: "Anderes Gerät freischalten"
    function openFresh() {
        input.text = "";
        if (model)
            model.setShareText("");
        open();
    }

    ColumnLayout {
        width: 560
        spacing: 8
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "Schlüssel des neuen Geräts einfügen (dort unter Einstellungen > Synchronisation kopiert)."
        }
        Label {
            text: "Schlüssel des Geräts"
            font.pixelSize: 12
        }
        TextArea {
            id: input
            objectName: "shareKeyInput"
            Layout.fillWidth: true
            Layout.preferredHeight: font.pixelSize * 3 * 1.5 + topPadding + bottomPadding
            wrapMode: TextEdit.WrapAnywhere
            onTextChanged: if (dialog.model)
                dialog.model.setShareText(text)
        }
        Label {
            objectName: "shareKeyError"
            visible: dialog.model !== null && dialog.model.shareError.length > 0
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: AppTheme.theme.error
            font.pixelSize: 12
            text: dialog.model ? dialog.model.shareError : ""
        }
        TextEdit {
            objectName: "shareKeySafety"
            visible: dialog.model !== null && dialog.model.shareReady
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            font.family: AppTheme.textFamily
            font.pixelSize: 16
            color: dialog.Material.foreground
            text: dialog.model ? "Sicherheitsnummer: " + dialog.model.shareSafetyNumber : ""
        }
        Label {
            visible: dialog.model !== null && dialog.model.shareReady
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "Am Telefon mit der Nummer auf dem neuen Gerät vergleichen. Nur freischalten, wenn sie gleich ist."
        }
        TextEdit {
            visible: dialog.model !== null && dialog.model.identityLoaded
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            font.family: AppTheme.textFamily
            font.pixelSize: 16
            color: dialog.Material.foreground
            text: dialog.model ? "Sicherheitsnummer dieses Geräts: " + dialog.model.ownSafetyNumber : ""
        }
        Label {
            visible: dialog.model !== null && dialog.model.identityLoaded
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "Das neue Gerät zeigt sie beim Abholen der Freischaltung. Dort erst übernehmen, wenn sie gleich ist."
        }
    }
    footer: DialogButtonBox {
        Button {
            text: "Abbrechen"
            flat: true
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "shareKeyConfirm"
            enabled: dialog.model !== null && dialog.model.shareReady
            text: "Nummer stimmt, freischalten"
            onClicked: {
                dialog.close();
                dialog.confirmed();
            }
        }
    }
}
