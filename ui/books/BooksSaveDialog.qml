import QtQuick
import QtQuick.Dialogs
import Korvane.Shell

// The system's save dialog for the files of the books; "Gespeichert: …" or
// the failure reaches the user as a notice of the repository's context, so
// that it shows wherever the dialog was opened. `finished(saved)` follows.
FileDialog {
    id: dialog
    property StoreContext storeContext: null
    property string fileName
    property var bytes: null
    signal finished(bool saved)
    title: "Speichern unter"
    fileMode: FileDialog.SaveFile
    selectedFile: fileName
    nameFilters: ["Alle Dateien (*)"]

    function offer(name, content) {
        fileName = name;
        bytes = content;
        open();
    }

    FileActions {
        id: actions
        onNotice: (text, error) => {
            if (dialog.storeContext)
                dialog.storeContext.toast(text, error, "");
        }
    }
    onAccepted: finished(actions.save(selectedFile, fileName, bytes))
    onRejected: finished(false)
}
