import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// The database is encrypted and this device lacks its key: the printed
// recovery code unlocks it, or the newest unencrypted copy is put back.
StartupPage {
    id: root
    required property UnlockScreen model
    maxWidth: 620

    function go() {
        root.model.unlock(codeField.text);
    }

    Label {
        text: "Datenbank entsperren"
        font.pixelSize: 24
        font.weight: Font.DemiBold
    }
    Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: root.model.intro
    }
    Label {
        text: "Wiederherstellungsschlüssel"
        font.pixelSize: 12
    }
    TextArea {
        id: codeField
        objectName: "codeField"
        Layout.fillWidth: true
        Layout.preferredHeight: font.pixelSize * 2 * 1.5 + topPadding + bottomPadding
        font.letterSpacing: 1
        wrapMode: TextEdit.WrapAnywhere
        focus: true
        Component.onCompleted: forceActiveFocus()
        Keys.onReturnPressed: root.go()
        Keys.onEnterPressed: root.go()
    }
    Label {
        objectName: "unlockError"
        Layout.fillWidth: true
        visible: root.model.error.length > 0
        text: root.model.error
        maximumLineCount: 4
        elide: Text.ElideRight
        wrapMode: Text.Wrap
        color: AppTheme.theme.error
    }
    FilledButton {
        objectName: "unlockButton"
        text: "Entsperren"
        enabled: !root.model.busy
        onClicked: root.go()
    }
    Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: "Kein Schlüssel zur Hand? Mit Sync-Server: Korvane neu installieren und anmelden, die Daten kommen vom Server. Die verschlüsselte Datei bleibt dabei unangetastet."
    }
    MenuSeparator {
        Layout.fillWidth: true
        visible: root.model.hasPlainCopy
    }
    Label {
        Layout.fillWidth: true
        visible: root.model.hasPlainCopy
        wrapMode: Text.Wrap
        text: "Es gibt eine unverschlüsselte Kopie vom " + root.model.plainCopyWhen + ". Ohne passenden Schlüssel lässt sich mit ihr weiterarbeiten."
    }
    Button {
        objectName: "restorePlainCopy"
        visible: root.model.hasPlainCopy
        text: "Stand dieser Kopie wiederherstellen"
        icon.name: "restore"
        flat: true
        enabled: !root.model.busy
        onClicked: restoreQuestion.ask()
    }

    ConfirmDialog {
        id: restoreQuestion
        objectName: "restoreQuestion"
        parent: Overlay.overlay
        title: "Stand vom " + root.model.plainCopyWhen + " wiederherstellen"
        message: "Korvane setzt die unverschlüsselte Kopie vom " + root.model.plainCopyWhen + " als Datenbank ein. Was danach erfasst wurde, fehlt. Die verschlüsselte Datei wird nicht gelöscht, sondern als „….unlesbar-Datum.db“ beiseitegelegt und lässt sich mit dem passenden Wiederherstellungsschlüssel später noch öffnen. Danach richtet Korvane die Verschlüsselung neu ein (am besten mit dem Schlüssel eines anderen Geräts, dann gilt ein Ausdruck für alle)."
        ok: "Wiederherstellen"
        onFinished: confirmed => {
            if (confirmed)
                root.model.restore();
        }
    }
}
