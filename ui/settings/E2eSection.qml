import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// "Ende-zu-Ende-Verschlüsselung" inside the sync settings.
ColumnLayout {
    id: section
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property StoreContext storeContext: null
    readonly property E2eModel model: e2e
    visible: e2e.state !== "hidden"
    spacing: 8

    E2eModel {
        id: e2e
        storeContext: section.storeContext
        onAsk: (id, kind, content) => {
            question.questionId = id;
            question.title = content.title;
            question.message = content.message;
            question.ok = content.ok;
            question.ask();
        }
    }

    Label {
        text: "Ende-zu-Ende-Verschlüsselung"
        font.pixelSize: 14
        font.weight: Font.Medium
    }

    // A: this device holds the firm key.
    RowLayout {
        visible: e2e.state === "unlocked"
        Layout.fillWidth: true
        spacing: 8
        Icon {
            Layout.alignment: Qt.AlignTop
            name: "lock"
            size: 18
        }
        Label {
            objectName: "e2eOn"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "Abgleich Ende-zu-Ende verschlüsselt. Der Server sieht nur Belegart, Datum, Nummer und Status, keine Inhalte."
        }
    }
    Flow {
        visible: e2e.state === "unlocked"
        Layout.fillWidth: true
        spacing: 12
        OutlinedButton {
            objectName: "e2eShareButton"
            visible: e2e.canShare
            enabled: !e2e.busy && e2e.identityLoaded
            iconName: "devices"
            text: "Anderes Gerät freischalten"
            onClicked: shareDialog.openFresh()
        }
        OutlinedButton {
            objectName: "e2eShowFirmKey"
            visible: e2e.canShowFirmKey
            iconName: "key"
            text: "Firmenschlüssel anzeigen"
            onClicked: {
                firmKey.code = e2e.firmRecoveryCode();
                firmKey.show();
            }
        }
    }

    // B: the server is encrypted, this device not yet unlocked.
    Label {
        objectName: "e2eLocked"
        visible: e2e.state === "locked"
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        color: AppTheme.theme.error
        text: "Der Server ist Ende-zu-Ende verschlüsselt, dieses Gerät ist noch nicht freigeschaltet. Bis dahin lädt es nichts hoch und übernimmt nichts."
    }
    TextEdit {
        objectName: "e2eInstructions"
        visible: e2e.state === "locked"
        Layout.fillWidth: true
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        color: AppTheme.theme.onSurface
        text: e2e.instructions
    }
    Flow {
        visible: e2e.state === "locked"
        Layout.fillWidth: true
        spacing: 12
        OutlinedButton {
            objectName: "e2eCopyOwnKey"
            enabled: e2e.identityLoaded
            iconName: "content_copy"
            text: "Schlüssel dieses Geräts kopieren"
            onClicked: e2e.copyOwnKey()
        }
        FilledButton {
            objectName: "e2eFetch"
            enabled: !e2e.busy && e2e.identityLoaded
            text: "Freischaltung abholen"
            onClicked: e2e.fetchShare()
        }
        Button {
            objectName: "e2eUnlockWithCode"
            flat: true
            enabled: !e2e.busy
            text: "Mit Firmenschlüssel freischalten"
            onClicked: codeDialog.openFresh()
        }
    }

    // C: not set up.
    Label {
        objectName: "e2eNotSetUp"
        visible: e2e.state === "setup"
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: "Nicht eingerichtet: Der Server speichert die Daten lesbar. Mit Ende-zu-Ende-Verschlüsselung verschlüsselt jedes Gerät die Inhalte, bevor sie zum Server gehen (AES-256-GCM, Firmenschlüssel nur auf den Geräten). Einrichten nur auf einem leeren Server: vorhandenes Protokoll auf dem Server archivieren und neu starten (Doku „Ende-zu-Ende-Verschlüsselung“)."
    }
    OutlinedButton {
        objectName: "e2eSetUp"
        visible: e2e.state === "setup"
        enabled: !e2e.busy
        busy: e2e.busy
        iconName: "lock"
        text: "Verschlüsselung einrichten"
        onClicked: setUpQuestion.ask()
    }

    ConfirmDialog {
        id: setUpQuestion
        objectName: "e2eSetUpQuestion"
        parent: Overlay.overlay
        title: "Verschlüsselung einrichten"
        message: "Korvane erzeugt einen Firmenschlüssel und lädt den ganzen Bestand dieses Geräts verschlüsselt hoch. Andere Geräte müssen danach freigeschaltet werden. Den Firmenschlüssel anschließend ausdrucken."
        ok: "Einrichten"
        onFinished: yes => {
            if (yes)
                e2e.setUp();
        }
    }
    ConfirmDialog {
        id: question
        objectName: "e2eQuestion"
        parent: Overlay.overlay
        property int questionId: 0
        onFinished: yes => e2e.answer(questionId, yes)
    }
    E2eCodeDialog {
        id: codeDialog
        objectName: "e2eCodeDialog"
        parent: Overlay.overlay
        onEntered: code => e2e.unlockWithCode(code)
    }
    ShareKeyDialog {
        id: shareDialog
        objectName: "e2eShareDialog"
        parent: Overlay.overlay
        model: e2e
        onConfirmed: e2e.share()
    }
    RecoveryCodeDialog {
        id: firmKey
        title: "Firmenschlüssel"
        subject: "Firmenschlüssel für den verschlüsselten Abgleich"
        purpose: e2e.firmKeyPurpose
        firmName: e2e.firmName
        notice: ShellScope.shell ? ShellScope.shell.notice : null
    }
}
