import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// "Einstellungen": every setting on one scrolling page. The firm's settings
// are edited in one working copy that only "Speichern" stores; the sections
// of this device and those that keep their own state act at once.
Item {
    id: page
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property int destination: -1
    property string title: "Einstellungen"
    property ShellModel model: null
    property KachelTheme theme: null
    property StoreContext storeContext: null
    readonly property bool hasStore: storeContext !== null && storeContext.hasStore
    readonly property alias settings: working
    // Unsaved edits, for a guard that asks before the page is left.
    readonly property bool dirty: working.dirty

    SettingsModel {
        id: working
        storeContext: page.storeContext
    }

    // The shell's leave guard: another destination or the window's close
    // asks first while the firm's settings hold unsaved changes.
    property var leaving: null
    function leave(done) {
        if (!working.dirty) {
            done(true);
            return;
        }
        leaving = done;
        leaveDialog.begin(0);
    }
    LeaveDialog {
        id: leaveDialog
        objectName: "settingsLeave"
        parent: Overlay.overlay
        message: "Die Einstellungen haben Änderungen, die noch nicht gespeichert sind."
        onAnswered: (id, chosen, values) => {
            const done = page.leaving;
            page.leaving = null;
            if (!done)
                return;
            if (!chosen)
                done(false);
            else if (values.choice === "save")
                done(working.save());
            else
                done(true);
        }
    }

    RowLayout {
        id: bar
        x: 32
        y: 20
        width: Math.min(720, page.width - 64)
        spacing: 8
        MenuButton {
            objectName: "menuButton"
        }
        Label {
            objectName: "pageTitle"
            Layout.fillWidth: true
            text: page.title
            font.pixelSize: 30
            font.weight: 800
            color: AppTheme.theme.onSurface
            elide: Text.ElideRight
        }
        FilledButton {
            objectName: "settingsSave"
            text: "Speichern"
            icon.name: "save"
            enabled: working.canSave
            onClicked: working.save()
        }
    }

    Flickable {
        id: flick
        objectName: "pageFlick"
        anchors.top: bar.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        contentHeight: column.implicitHeight + 40
        ScrollBar.vertical: ScrollBar {}
        ColumnLayout {
            id: column
            x: 32
            width: Math.min(720, page.width - 64)
            spacing: 16

            // Unreadable stored preferences are kept until the user replaces
            // them; until then no choice of this device can be saved.
            Rectangle {
                objectName: "uiUnreadableBand"
                visible: page.hasStore && page.storeContext.uiUnreadable
                Layout.fillWidth: true
                implicitHeight: band.implicitHeight + 24
                radius: 8
                color: AppTheme.theme.errorContainer
                RowLayout {
                    id: band
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 12
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        color: AppTheme.theme.onErrorContainer
                        text: "Die gespeicherten Geräteeinstellungen ließen sich nicht lesen und bleiben unverändert. Neu speichern ersetzt sie durch die Einstellungen, die jetzt gelten."
                    }
                    FilledButton {
                        objectName: "replaceUiButton"
                        text: "Neu speichern"
                        onClicked: page.storeContext.replaceUnreadableUi()
                    }
                }
            }

            AppearanceSection {
                objectName: "appearanceSection"
                visible: page.hasStore
                Layout.fillWidth: true
                storeContext: page.storeContext
            }
            SettingsSlot {
                name: "apiSettings"
                settingsModel: working
                storeContext: page.storeContext
            }
            SettingsSlot {
                name: "bankConnections"
                settingsModel: working
                storeContext: page.storeContext
            }
            MailSettingsSection {
                objectName: "mailSettingsSection"
                visible: page.hasStore
                Layout.fillWidth: true
                storeContext: page.storeContext
            }
            FirmCard {
                objectName: "firmCard"
                Layout.fillWidth: true
                settings: working
            }
            SectionCard {
                objectName: "layoutCard"
                visible: layoutEditor.ready
                Layout.fillWidth: true
                title: "Belegdesign (Layout)"
                SettingsSlot {
                    id: layoutEditor
                    name: "layoutEditor"
                    settingsModel: working
                    storeContext: page.storeContext
                }
            }
            BankAccountsCard {
                objectName: "bankCard"
                Layout.fillWidth: true
                settings: working
            }
            TaxCard {
                objectName: "taxCard"
                Layout.fillWidth: true
                settings: working
            }
            DocumentsCard {
                objectName: "documentsCard"
                Layout.fillWidth: true
                settings: working
            }
            TemplatesSection {
                objectName: "templatesSection"
                Layout.fillWidth: true
                settingsModel: working
            }
            SettingsSlot {
                name: "periodLock"
                settingsModel: working
                storeContext: page.storeContext
            }
            NumberRangesCard {
                objectName: "numberRangesCard"
                Layout.fillWidth: true
                settings: working
            }
            ConsultantCard {
                objectName: "consultantCard"
                Layout.fillWidth: true
                settings: working
                storeContext: page.storeContext
            }
            SectionCard {
                objectName: "syncCard"
                visible: syncSettings.ready
                Layout.fillWidth: true
                title: "Synchronisation und Benutzer"
                SettingsSlot {
                    id: syncSettings
                    name: "syncSettings"
                    settingsModel: working
                    storeContext: page.storeContext
                }
            }
            DataBackupCard {
                objectName: "dataBackupCard"
                Layout.fillWidth: true
                settings: working
                storeContext: page.storeContext
            }
            SettingsSlot {
                name: "update"
                settingsModel: working
                storeContext: page.storeContext
            }
            SettingsSlot {
                name: "helpInfo"
                settingsModel: working
                storeContext: page.storeContext
            }
        }
    }
}
