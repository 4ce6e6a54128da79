import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// The automatic backup of this device, at the top of "Datensicherung".
ColumnLayout {
    id: section
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property StoreContext storeContext: null
    readonly property AutoBackupModel model: backup
    spacing: 8

    AutoBackupModel {
        id: backup
        storeContext: section.storeContext
    }

    TextEdit {
        objectName: "backupLog"
        visible: backup.logLine.length > 0
        Layout.fillWidth: true
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        font.pixelSize: 12
        color: AppTheme.theme.onSurfaceVariant
        text: backup.logLine
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                text: "Täglich automatisch sichern"
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: AppTheme.theme.onSurfaceVariant
                text: "Beim Start und alle 6 Stunden geprüft. Gesichert wird die ganze Datenbank mit Anhängen und versendeten E-Mails. Die letzten 30 Tage bleiben täglich, die erste Sicherung jedes Monats dauerhaft."
            }
        }
        Switch {
            objectName: "backupSwitch"
            checked: backup.enabled
            onToggled: backup.setEnabled(checked)
        }
    }
    Flow {
        Layout.fillWidth: true
        spacing: 12
        Label {
            objectName: "backupFolderLine"
            height: 36
            width: Math.min(implicitWidth, section.width)
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideMiddle
            text: backup.folderLine
        }
        OutlinedButton {
            objectName: "backupFolderButton"
            iconName: "folder"
            text: "Ordner wählen"
            onClicked: folderDialog.open()
        }
        Button {
            objectName: "backupDefaultFolder"
            visible: backup.ownFolder
            flat: true
            text: "Standardordner"
            onClicked: backup.useDefaultFolder()
        }
        OutlinedButton {
            objectName: "backupNow"
            tonal: true
            iconName: "backup"
            busy: backup.busy
            enabled: !backup.busy
            text: "Jetzt sichern"
            onClicked: backup.backupNow()
        }
    }
    Label {
        objectName: "backupLast"
        visible: backup.lastLine.length > 0
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.pixelSize: 12
        text: backup.lastLine
    }
    Label {
        objectName: "backupError"
        visible: backup.errorLine.length > 0
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: AppTheme.theme.error
        text: backup.errorLine
    }
    // Selectable: the folder's path is for copying into a file manager.
    TextEdit {
        objectName: "restoreHint"
        Layout.fillWidth: true
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        font.pixelSize: 12
        color: AppTheme.theme.onSurfaceVariant
        text: backup.restoreHint
    }
    OpenFileDialog {
        id: folderDialog
        folderMode: true
        objectName: "backupFolderDialog"
        title: "Ordner für die Datensicherung, z. B. Cloud- oder Netzwerkordner"
        onAccepted: backup.chooseFolder(selectedFolder)
    }
}
