import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// The database or the main window could not be opened: what went wrong and
// what to do in German, the technical text and the error log behind "Details",
// and a backup to put back.
StartupPage {
    id: root
    required property ErrorScreen model
    maxWidth: 680
    property int chosen: -1

    function restore(index: int) {
        chosen = index;
        restoreQuestion.ask();
    }

    Label {
        objectName: "errorTitle"
        text: root.model.title
        font.pixelSize: 24
        font.weight: Font.DemiBold
    }
    Label {
        objectName: "errorMessage"
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.pixelSize: 16
        text: root.model.message
    }
    Label {
        objectName: "errorAdvice"
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: root.model.advice
    }
    RowLayout {
        spacing: 8
        FilledButton {
            objectName: "retryButton"
            visible: root.model.canRetry
            text: "Erneut versuchen"
            enabled: !root.model.busy
            onClicked: root.model.retry()
        }
        // A mended database goes on with what was readable; an empty file is set aside.
        Button {
            objectName: "carryOnButton"
            visible: root.model.carryOnText.length > 0
            text: root.model.carryOnText
            enabled: !root.model.busy
            onClicked: root.model.carryOn()
        }
        Button {
            objectName: "detailsToggle"
            text: details.visible ? "Details ausblenden" : "Details"
            flat: true
            onClicked: details.visible = !details.visible
        }
    }
    // The technical text (a parser's message, paths) only for whoever asks for it.
    ColumnLayout {
        id: details
        objectName: "errorDetails"
        Layout.fillWidth: true
        visible: false
        spacing: 8
        TextEdit {
            objectName: "errorDetailText"
            Layout.fillWidth: true
            visible: text.length > 0
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            color: root.Material.foreground
            text: root.model.details
        }
        TextEdit {
            objectName: "logPath"
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            color: root.Material.foreground
            text: "Fehlerprotokoll: " + root.model.logPath
        }
    }
    MenuSeparator {
        Layout.fillWidth: true
        visible: root.model.offersBackups
    }
    Label {
        visible: root.model.offersBackups
        text: "Sicherung wiederherstellen"
        font.pixelSize: 18
        font.weight: Font.DemiBold
    }
    Label {
        Layout.fillWidth: true
        visible: root.model.offersBackups
        wrapMode: Text.Wrap
        text: root.model.backups.length > 0 ? "Korvane kann eine Sicherung als Datenbank einsetzen. Was nach der Sicherung erfasst wurde, fehlt danach." : "Im Sicherungsordner liegt keine Sicherung."
    }
    Repeater {
        model: root.model.backups
        delegate: RowLayout {
            required property var modelData
            required property int index
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: modelData.name + " (" + modelData.when + ")"
                elide: Text.ElideMiddle
            }
            Button {
                objectName: "restoreBackupButton"
                text: "Wiederherstellen"
                flat: true
                enabled: !root.model.busy
                onClicked: root.restore(index)
            }
        }
    }
    ProgressBar {
        Layout.fillWidth: true
        visible: root.model.busy
        indeterminate: true
    }
    Label {
        objectName: "restoreError"
        Layout.fillWidth: true
        visible: root.model.error.length > 0
        text: root.model.error
        wrapMode: Text.Wrap
        color: AppTheme.theme.error
    }

    ConfirmDialog {
        id: restoreQuestion
        objectName: "backupQuestion"
        parent: Overlay.overlay
        readonly property var backup: root.chosen >= 0 && root.chosen < root.model.backups.length ? root.model.backups[root.chosen] : null
        title: "Sicherung wiederherstellen"
        message: backup ? "Korvane setzt die Sicherung „" + backup.name + "“ vom " + backup.when + " als Datenbank ein. Was danach erfasst wurde, fehlt. Die bisherige Datei wird nicht gelöscht, sondern als „….vor-wiederherstellung-Datum.db“ beiseitegelegt." + root.model.restoreNote(root.chosen) : ""
        ok: "Wiederherstellen"
        onFinished: confirmed => {
            if (confirmed)
                root.model.restoreBackup(root.chosen);
        }
    }
}
