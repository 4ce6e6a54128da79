import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// How this device's database is protected, in the middle of "Datensicherung".
ColumnLayout {
    id: section
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property StoreContext storeContext: null
    property SettingsModel settingsModel: null
    readonly property DbCryptModel model: crypt
    spacing: 8

    DbCryptModel {
        id: crypt
        storeContext: section.storeContext
        settingsModel: section.settingsModel
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Icon {
            Layout.alignment: Qt.AlignTop
            name: crypt.encrypted ? "lock" : "lock_open"
            size: 18
        }
        Label {
            objectName: "dbCryptStatus"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: crypt.statusText
        }
    }
    Label {
        objectName: "dbCryptWarning"
        visible: crypt.warning.length > 0
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        color: AppTheme.theme.error
        text: crypt.warning
    }
    Label {
        objectName: "dbCryptConfirmed"
        visible: crypt.encrypted && crypt.confirmed
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: AppTheme.theme.onSurfaceVariant
        text: "Ausdruck mit der Kennung " + crypt.keyId + " bestätigt. Derselbe Schlüssel lässt sich auf allen Geräten verwenden („Schlüssel eines anderen Geräts übernehmen“), dann genügt ein Ausdruck."
    }
    Rectangle {
        objectName: "dbCryptUnconfirmed"
        visible: crypt.encrypted && !crypt.confirmed
        Layout.fillWidth: true
        implicitHeight: unconfirmed.implicitHeight + 24
        radius: 8
        color: AppTheme.theme.errorContainer
        Label {
            id: unconfirmed
            anchors.fill: parent
            anchors.margins: 12
            wrapMode: Text.Wrap
            color: AppTheme.theme.onErrorContainer
            text: "Der Wiederherstellungsschlüssel ist noch nicht als ausgedruckt bestätigt. Ohne ihn sind Datenbank und Sicherungen verloren, wenn der Schlüsselbund den Schlüssel nicht mehr hat (neues Betriebssystem, anderes Gerät, Update ohne Freigabe)."
        }
    }
    Flow {
        visible: crypt.encrypted
        Layout.fillWidth: true
        spacing: 12
        FilledButton {
            objectName: "dbCryptPrint"
            visible: !crypt.confirmed
            text: "Ausdrucken und bestätigen"
            onClicked: printConfirm.open()
        }
        OutlinedButton {
            objectName: "dbCryptShowCode"
            iconName: "key"
            text: "Wiederherstellungsschlüssel anzeigen"
            onClicked: showCode.show()
        }
        OutlinedButton {
            objectName: "dbCryptTakeOver"
            iconName: "devices"
            text: "Schlüssel eines anderen Geräts übernehmen"
            onClicked: takeOver.open()
        }
        Button {
            objectName: "dbCryptDisable"
            flat: true
            text: "Verschlüsselung ausschalten"
            onClicked: disableQuestion.ask()
        }
    }
    Label {
        visible: crypt.offerSwitchOn
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: AppTheme.theme.onSurfaceVariant
        text: "Die Datenbank und ihre Sicherungen sind ohne Schlüssel lesbar. Für den Schutz der Dateien ist der Betrieb selbst zuständig (z. B. Festplattenverschlüsselung, Zugriffsschutz auf die Sicherungen)."
    }
    OutlinedButton {
        objectName: "dbCryptEnable"
        visible: crypt.offerSwitchOn
        iconName: "lock"
        text: "Verschlüsselung einschalten"
        onClicked: enableQuestion.ask()
    }
    TextEdit {
        objectName: "dbCryptPlainCopy"
        visible: crypt.plainBackup.length > 0
        Layout.fillWidth: true
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.WrapAnywhere
        font.pixelSize: 12
        color: AppTheme.theme.onSurface
        text: "Unverschlüsselte Kopie vom Stand vor der Umstellung: " + crypt.plainBackup
    }
    Button {
        objectName: "dbCryptDeletePlain"
        visible: crypt.plainBackup.length > 0
        flat: true
        text: "Unverschlüsselte Kopie löschen"
        onClicked: deleteQuestion.ask()
    }

    RecoveryConfirmDialog {
        id: printConfirm
        objectName: "dbCryptPrintDialog"
        parent: Overlay.overlay
        code: crypt.recoveryCode
        firmName: crypt.firmName
        notice: ShellScope.shell ? ShellScope.shell.notice : null
        onFinished: ok => {
            if (ok)
                crypt.printed();
        }
    }
    RecoveryCodeDialog {
        id: showCode
        code: crypt.recoveryCode
        firmName: crypt.firmName
        keyId: crypt.keyId
        notice: ShellScope.shell ? ShellScope.shell.notice : null
    }
    CodeInputDialog {
        id: takeOver
        objectName: "dbCryptCodeDialog"
        parent: Overlay.overlay
        currentKeyId: crypt.keyId
        onEntered: code => crypt.takeOverKey(code)
    }
    ConfirmDialog {
        id: disableQuestion
        objectName: "dbCryptDisableQuestion"
        parent: Overlay.overlay
        title: "Verschlüsselung ausschalten"
        message: "Die Datenbank wird unverschlüsselt neu geschrieben, neue Sicherungen sind dann ohne Schlüssel lesbar. Für den Schutz der Dateien ist danach der Betrieb selbst zuständig. Die verschlüsselte Datei bleibt als Kopie liegen. Korvane wird anschließend beendet."
        ok: "Ausschalten"
        danger: true
        onFinished: yes => {
            if (yes)
                crypt.disable();
        }
    }
    ConfirmDialog {
        id: enableQuestion
        objectName: "dbCryptEnableQuestion"
        parent: Overlay.overlay
        title: "Verschlüsselung einschalten"
        message: "Beim nächsten Start richtet Korvane die Verschlüsselung ein (neuer Schlüssel oder Schlüssel eines anderen Geräts) und stellt die Datenbank um. Korvane wird dazu beendet."
        ok: "Einschalten und beenden"
        onFinished: yes => {
            if (yes)
                crypt.enable();
        }
    }
    ConfirmDialog {
        id: deleteQuestion
        objectName: "dbCryptDeleteQuestion"
        parent: Overlay.overlay
        title: "Unverschlüsselte Kopie löschen"
        message: "Die Datei wird endgültig gelöscht. Vorher prüfen, dass Korvane alle Daten zeigt und der Wiederherstellungsschlüssel ausgedruckt ist."
        ok: "Endgültig löschen"
        danger: true
        onFinished: yes => {
            if (yes)
                crypt.deletePlainCopy();
        }
    }
    WorkDialog {
        objectName: "dbCryptWork"
        parent: Overlay.overlay
        model: crypt
    }
}
