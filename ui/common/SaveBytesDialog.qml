import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Speichern unter" for bytes: the folder (the documents folder, then the
// last one used), its entries and the file name, suggested from `fileName`.
// A name without extension takes the suggested one's; an existing file is
// replaced only after "Ersetzen?". `finished(saved)` after the notice.
PlainDialog {
    id: dialog
    property string fileName
    property var bytes: null
    property Notice notice: null
    property bool saved: false
    readonly property alias place: place
    signal finished(bool saved)
    parent: Overlay.overlay
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(680, Overlay.overlay ? Overlay.overlay.width - 48 : 680)
    height: Math.min(560, Overlay.overlay ? Overlay.overlay.height - 48 : 560)
    title: "Speichern unter"
    closePolicy: Popup.CloseOnEscape
    initialFocus: nameField
    defaultButton: saveButton

    SaveDialogModel {
        id: place
        onNotice: (text, error) => {
            if (dialog.notice)
                dialog.notice.show(text, error, "");
        }
    }

    onAboutToShow: {
        saved = false;
        error.text = "";
        place.start();
        nameField.text = fileName;
        // The name without its extension is selected, ready to be typed over.
        const dot = fileName.lastIndexOf(".");
        nameField.select(0, dot > 0 ? dot : fileName.length);
    }
    onClosed: finished(saved)

    function save() {
        error.text = "";
        const t = place.target(nameField.text, fileName);
        if (t.error) {
            error.text = t.error;
            return;
        }
        if (t.isFolder) {
            place.folder = t.path;
            nameField.text = fileName;
            return;
        }
        if (t.exists) {
            replace.path = t.path;
            replace.message = "„" + t.name + "“ gibt es in diesem Ordner schon. Soll die Datei ersetzt werden?";
            replace.ask();
            return;
        }
        write(t.path);
    }
    function write(path) {
        saved = place.write(path, bytes === null ? "" : bytes);
        close();
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            ToolButton {
                objectName: "saveUp"
                contentItem: Icon {
                    name: "arrow_upward"
                }
                ToolTip.text: "Übergeordneter Ordner"
                ToolTip.visible: hovered
                onClicked: place.up()
            }
            Label {
                objectName: "saveFolder"
                Layout.fillWidth: true
                text: place.folder
                elide: Text.ElideMiddle
            }
        }
        ListView {
            id: entries
            objectName: "saveEntries"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: place.entries
            ScrollBar.vertical: ScrollBar {}
            delegate: ItemDelegate {
                id: entry
                required property var modelData
                objectName: "saveEntry:" + modelData.name
                width: ListView.view.width
                height: 36
                // A folder opens, a file lends its name. The first click of a
                // double click was this entry's: one that opened a folder ends
                // there, and the entry that came under the pointer in the new
                // listing saves nothing.
                property bool clickedHere: false
                onClicked: {
                    clickedHere = true;
                    if (modelData.folder)
                        place.enter(modelData.name);
                    else
                        nameField.text = modelData.name;
                }
                onDoubleClicked: if (clickedHere && !modelData.folder)
                    dialog.save()
                contentItem: RowLayout {
                    spacing: 12
                    Icon {
                        name: entry.modelData.folder ? "folder" : "description"
                        size: 20
                        color: AppTheme.theme.onSurfaceVariant
                    }
                    Label {
                        Layout.fillWidth: true
                        text: entry.modelData.name
                        elide: Text.ElideMiddle
                    }
                }
            }
            Label {
                anchors.centerIn: parent
                visible: entries.count === 0
                text: "Dieser Ordner ist leer."
                opacity: 0.7
            }
        }
        Label {
            text: "Dateiname"
            font.pixelSize: 12
        }
        TextField {
            id: nameField
            objectName: "saveFileName"
            Layout.fillWidth: true
            selectByMouse: true
        }
        Label {
            id: error
            objectName: "saveError"
            Layout.fillWidth: true
            visible: text !== ""
            color: AppTheme.theme.error
            wrapMode: Text.Wrap
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "saveCancel"
            text: "Abbrechen"
            flat: true
            onClicked: dialog.close()
        }
        FilledButton {
            id: saveButton
            objectName: "saveConfirm"
            text: "Speichern"
            onClicked: dialog.save()
        }
    }

    ConfirmDialog {
        id: replace
        objectName: "saveReplace"
        property string path
        parent: Overlay.overlay
        title: "Ersetzen?"
        ok: "Ersetzen"
        onFinished: confirmed => {
            if (confirmed)
                dialog.write(path);
        }
    }
}
