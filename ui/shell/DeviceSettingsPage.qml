import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The settings start with this device's appearance.
DestinationPage {
    id: page

    // The shell's leave guard: unsaved templates and payment terms are not
    // lost by another destination or the window's close.
    property var leaving: null
    function leave(done) {
        if (!templates.templates.dirty) {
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
        message: "Die Textvorlagen und Zahlungsbedingungen haben Änderungen, die noch nicht gespeichert sind."
        onAnswered: (id, chosen, values) => {
            const done = page.leaving;
            page.leaving = null;
            if (!done)
                return;
            if (!chosen)
                done(false);
            else if (values.choice === "save")
                done(templates.templates.save());
            else
                done(true);
        }
    }

    // Unreadable stored preferences are kept until the user replaces them;
    // until then no choice below can be saved.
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

    MailSettingsSection {
        objectName: "mailSettingsSection"
        visible: page.hasStore
        Layout.fillWidth: true
        storeContext: page.storeContext
    }

    // Until the settings page hosts them, the templates save themselves.
    TemplatesSection {
        id: templates
        objectName: "templatesSection"
        visible: page.hasStore
        Layout.fillWidth: true
        storeContext: page.storeContext
    }
}
