import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Datensicherung": the automatic backup, the database encryption and the
// JSON backup of all data, which only who may change the settings gets.
SectionCard {
    id: card
    property SettingsModel settings: null
    property StoreContext storeContext: null
    readonly property alias saveDialog: saveDialog
    title: "Datensicherung"

    SettingsSlot {
        id: autoBackup
        name: "autoBackup"
        settingsModel: card.settings
        storeContext: card.storeContext
    }
    MenuSeparator {
        Layout.fillWidth: true
        visible: autoBackup.visible
    }
    SettingsSlot {
        id: dbCrypt
        name: "dbCrypt"
        settingsModel: card.settings
        storeContext: card.storeContext
    }
    MenuSeparator {
        Layout.fillWidth: true
        visible: dbCrypt.visible
    }
    Flow {
        Layout.fillWidth: true
        spacing: 12
        OutlinedButton {
            objectName: "jsonBackup"
            visible: card.settings !== null && card.settings.canWrite
            iconName: "backup"
            text: "Alle Daten sichern (JSON)"
            onClicked: {
                const backup = card.settings.backup();
                if (!backup)
                    return;
                saveDialog.fileName = backup.name;
                saveDialog.bytes = backup.bytes;
                saveDialog.open();
            }
        }
        Label {
            visible: card.settings !== null && card.settings.canWrite
            height: 36
            verticalAlignment: Text.AlignVCenter
            text: "Die JSON-Sicherung ist unverschlüsselt."
        }
    }
    Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: AppTheme.theme.onSurfaceVariant
        text: "Aufbewahrungspflicht: Rechnungen 8 Jahre (§ 14b UStG, § 147 AO), Bücher 10 Jahre."
    }
    SaveBytesDialog {
        id: saveDialog
        objectName: "jsonBackupDialog"
        notice: ShellScope.shell ? ShellScope.shell.notice : null
    }
}
