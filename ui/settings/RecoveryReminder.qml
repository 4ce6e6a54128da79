import QtQuick
import QtQuick.Controls
import Korvane.Shell

// The question after the first frame while the printout of the database's
// recovery code is unconfirmed; `done()` once it is answered.
Item {
    id: reminder
    property string code
    property string keyId
    property string firmName
    signal done
    function ask() {
        question.ask();
    }

    DbCryptModel {
        id: crypt
    }
    ConfirmDialog {
        id: question
        objectName: "recoveryReminder"
        parent: Overlay.overlay
        title: "Wiederherstellungsschlüssel ausdrucken"
        message: "Für die Datenbank dieses Geräts (Kennung " + reminder.keyId + ") ist noch kein Ausdruck des Wiederherstellungsschlüssels bestätigt. Ohne ihn sind die Daten verloren, wenn der Schlüsselbund den Schlüssel nicht mehr hat."
        ok: "Jetzt ausdrucken"
        onFinished: yes => {
            if (yes)
                printDialog.open();
            else
                reminder.done();
        }
    }
    RecoveryConfirmDialog {
        id: printDialog
        objectName: "recoveryReminderPrint"
        parent: Overlay.overlay
        code: reminder.code
        firmName: reminder.firmName
        onFinished: ok => {
            if (ok)
                crypt.printed();
            reminder.done();
        }
    }
}
