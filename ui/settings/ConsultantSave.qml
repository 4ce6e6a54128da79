import QtQuick
import QtQuick.Controls
import Korvane.Shell

// The save dialog of saveForConsultant; "Verschlüsselt für …" only after a
// save that happened. `done()` once the dialog has closed.
Item {
    id: saver
    property string fileName
    property var bytes: null
    property string recipient
    property StoreContext storeContext: null
    // Whether the dialog wrote the file, read when `done()` comes.
    property bool saved: false
    readonly property alias dialog: dialog
    signal done
    function start() {
        dialog.open();
    }

    SaveBytesDialog {
        id: dialog
        objectName: "consultantSaveDialog"
        fileName: saver.fileName
        bytes: saver.bytes
        notice: ShellScope.shell ? ShellScope.shell.notice : null
        onFinished: saved => {
            saver.saved = saved;
            if (saved && saver.recipient.length > 0 && saver.storeContext)
                saver.storeContext.toast("Verschlüsselt für " + saver.recipient + ": " + saver.fileName);
            saver.done();
        }
    }
}
