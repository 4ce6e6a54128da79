import QtQuick
import Korvane.Shell

// "Speichern unter" for the files of the books; "Gespeichert: …" or the
// failure reaches the user as a notice of the repository's context, so that
// it shows wherever the dialog was opened. `finished(saved)` follows.
SaveBytesDialog {
    id: dialog
    property StoreContext storeContext: null

    function offer(name, content) {
        fileName = name;
        bytes = content;
        open();
    }

    Connections {
        target: dialog.place
        function onNotice(text, error) {
            if (dialog.storeContext)
                dialog.storeContext.toast(text, error, "");
        }
    }
}
