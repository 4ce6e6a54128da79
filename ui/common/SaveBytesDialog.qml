import QtQuick
import QtQuick.Dialogs
import Korvane.Shell

// The system's save dialog "Speichern unter" for bytes; `finished(saved)` after the notice.
FileDialog {
    id: dialog
    property string fileName
    property var bytes: null
    property Notice notice: null
    signal finished(bool saved)
    title: "Speichern unter"
    fileMode: FileDialog.SaveFile
    selectedFile: fileName
    nameFilters: ["Alle Dateien (*)"]

    FileActions {
        id: actions
        onNotice: (text, error) => {
            if (dialog.notice)
                dialog.notice.show(text, error, "");
        }
    }
    onAccepted: finished(actions.save(selectedFile, fileName, bytes))
    onRejected: finished(false)
}
