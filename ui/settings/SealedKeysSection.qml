import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// "Verschlüsselte Übergabe" at the end of "Steuerberater (DATEV)".
ColumnLayout {
    id: section
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property StoreContext storeContext: null
    property SettingsModel settingsModel: null
    readonly property SealedKeysModel model: keys
    readonly property alias saveDialog: saveDialog
    readonly property alias sealDialog: sealDialog
    readonly property alias chooseToSeal: chooseToSeal
    readonly property alias chooseSealed: chooseSealed
    spacing: 8

    SealedKeysModel {
        id: keys
        storeContext: section.storeContext
        settingsModel: section.settingsModel
        onAsk: (id, kind, content) => {
            question.questionId = id;
            question.title = content.title;
            question.message = content.message;
            question.ok = content.ok;
            question.ask();
        }
        onSaveFile: (name, bytes) => {
            saveDialog.fileName = name;
            saveDialog.bytes = bytes;
            saveDialog.open();
        }
    }

    Label {
        text: "Verschlüsselte Übergabe"
        font.pixelSize: 14
        font.weight: Font.Medium
    }
    Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: "Mit dem Schlüssel des Steuerberaters verschlüsselt Korvane DATEV-Paket, Buchungsstapel und Beleg-ZIP Ende-zu-Ende (X25519, AES-256-GCM, Ed25519). Die Datei darf dann per Mail, Cloud oder USB-Stick gehen: öffnen können sie nur der Steuerberater und diese Firma. Der Steuerberater öffnet sie in Korvane unter Einstellungen > Steuerberater > Versiegelte Datei öffnen."
    }
    TextIn {
        objectName: "consultantKey"
        Layout.fillWidth: false
        Layout.preferredWidth: Math.min(620, section.width)
        lines: 2
        label: "Schlüssel des Steuerberaters (KORVANE-SCHLUESSEL-1:…)"
        value: keys.consultantKey
        error: keys.keyError
        onEdited: t => keys.setConsultantKey(t)
    }
    TextEdit {
        objectName: "consultantKeyInfo"
        visible: keys.keyInfo.length > 0
        Layout.fillWidth: true
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        color: AppTheme.theme.onSurface
        text: keys.keyInfo
    }
    TextEdit {
        objectName: "ownKeyLine"
        visible: text.length > 0
        Layout.fillWidth: true
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        color: AppTheme.theme.onSurface
        text: keys.ownLine
    }
    Flow {
        Layout.fillWidth: true
        spacing: 12
        OutlinedButton {
            objectName: "copyOwnKey"
            enabled: keys.identityLoaded
            iconName: "key"
            text: "Eigenen Schlüssel kopieren"
            onClicked: keys.copyOwnKey()
        }
        OutlinedButton {
            objectName: "openSealed"
            enabled: keys.identityLoaded
            iconName: "lock_open"
            text: "Versiegelte Datei öffnen"
            onClicked: chooseSealed.open()
        }
        OutlinedButton {
            objectName: "sealFile"
            enabled: keys.identityLoaded
            iconName: "lock"
            text: "Datei versiegeln"
            onClicked: sealDialog.openWith(keys.consultantKey)
        }
    }

    SealFileDialog {
        id: sealDialog
        objectName: "sealFileDialog"
        parent: Overlay.overlay
        onChosen: text => {
            if (keys.takeRecipient(text))
                chooseToSeal.open();
        }
    }
    OpenFileDialog {
        id: chooseToSeal
        objectName: "chooseToSeal"
        title: "Datei zum Versiegeln"
        fileMode: OpenFileDialog.OpenFile
        onAccepted: keys.sealFile(selectedFile)
    }
    OpenFileDialog {
        id: chooseSealed
        objectName: "chooseSealed"
        title: "Versiegelte Datei wählen (*.korvane-versiegelt)"
        fileMode: OpenFileDialog.OpenFile
        onAccepted: keys.openSealedFile(selectedFile)
    }
    ConfirmDialog {
        id: question
        objectName: "sealedQuestion"
        parent: Overlay.overlay
        property int questionId: 0
        onFinished: yes => keys.answer(questionId, yes)
    }
    SaveBytesDialog {
        id: saveDialog
        objectName: "sealedSaveDialog"
        notice: ShellScope.shell ? ShellScope.shell.notice : null
    }
}
