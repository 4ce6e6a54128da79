import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Öffnen": the folder (the documents folder, then the last one used), its
// folders and the files the name filters let through, and the file name,
// typed or taken from the list. Enter or a double click opens, Escape
// cancels. Speaks as the system's file dialog does: `selectedFile`,
// `selectedFiles` (with `fileMode` 1, several files by Ctrl+click), then
// `accepted()`. With `folderMode` it chooses a folder instead ("Ordner
// wählen"): only folders are listed, the name typed or, left empty, the
// folder shown becomes `selectedFolder`.
PlainDialog {
    id: dialog
    // As the system's file dialog numbers them.
    enum Mode {
        OpenFile,
        OpenFiles
    }
    property int fileMode: OpenFileDialog.OpenFile
    property var nameFilters: []
    property url selectedFile
    property var selectedFiles: []
    property bool folderMode: false
    property url selectedFolder
    readonly property bool multiple: fileMode === OpenFileDialog.OpenFiles
    readonly property alias place: place
    parent: Overlay.overlay
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(680, Overlay.overlay ? Overlay.overlay.width - 48 : 680)
    height: Math.min(560, Overlay.overlay ? Overlay.overlay.height - 48 : 560)
    title: folderMode ? "Ordner wählen" : "Öffnen"
    closePolicy: Popup.CloseOnEscape
    initialFocus: nameField
    defaultButton: openButton

    SaveDialogModel {
        id: place
        nameFilters: dialog.nameFilters
        foldersOnly: dialog.folderMode
    }

    onAboutToShow: {
        error.text = "";
        nameField.text = "";
        selectedFiles = [];
        place.start();
    }

    // The names in the field: one as typed, several in quotes.
    function typedNames() {
        const text = nameField.text.trim();
        if (text.indexOf("\"") < 0)
            return text === "" ? [] : [text];
        const names = [];
        const re = /"([^"]+)"/g;
        let m;
        while ((m = re.exec(text)) !== null)
            names.push(m[1]);
        return names;
    }
    function choose() {
        error.text = "";
        if (folderMode) {
            const f = place.folderSource(nameField.text);
            if (f.error) {
                error.text = f.error;
                return;
            }
            place.opened(f.path);
            selectedFolder = f.url;
            accept();
            return;
        }
        const names = typedNames();
        if (names.length === 0) {
            error.text = "Bitte eine Datei wählen.";
            return;
        }
        const urls = [];
        for (const name of names) {
            const s = place.source(name);
            if (s.error) {
                error.text = s.error;
                return;
            }
            if (s.isFolder) {
                place.folder = s.path;
                nameField.text = "";
                return;
            }
            urls.push(s.url);
        }
        if (!multiple && urls.length > 1) {
            error.text = "Bitte nur eine Datei wählen.";
            return;
        }
        place.opened(place.source(names[0]).path);
        selectedFiles = urls;
        selectedFile = urls[0];
        accept();
    }
    function pick(name, add) {
        if (!(multiple && add) || nameField.text.trim() === "") {
            nameField.text = name;
            return;
        }
        const names = typedNames();
        const at = names.indexOf(name);
        if (at >= 0)
            names.splice(at, 1);
        else
            names.push(name);
        nameField.text = names.length === 1 ? names[0] : names.map(n => "\"" + n + "\"").join(" ");
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            ToolButton {
                objectName: "openUp"
                contentItem: Icon {
                    name: "arrow_upward"
                }
                ToolTip.text: "Übergeordneter Ordner"
                ToolTip.visible: hovered
                onClicked: place.up()
            }
            Label {
                objectName: "openFolder"
                Layout.fillWidth: true
                text: place.folder
                elide: Text.ElideMiddle
            }
        }
        ListView {
            id: entries
            objectName: "openEntries"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: place.entries
            ScrollBar.vertical: ScrollBar {}
            delegate: ItemDelegate {
                id: entry
                required property var modelData
                objectName: "openEntry:" + modelData.name
                width: ListView.view.width
                height: 36
                // A folder opens, a file goes into the name field.
                MouseArea {
                    // The first click of a double click was this entry's: one
                    // that opened a folder ends there, and the entry that
                    // came under the pointer in the new listing stays.
                    property bool clickedHere: false
                    anchors.fill: parent
                    onClicked: mouse => {
                        clickedHere = true;
                        if (entry.modelData.folder)
                            place.enter(entry.modelData.name);
                        else
                            dialog.pick(entry.modelData.name, mouse.modifiers & Qt.ControlModifier);
                    }
                    onDoubleClicked: if (clickedHere && !entry.modelData.folder) {
                        nameField.text = entry.modelData.name;
                        dialog.choose();
                    }
                }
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
                text: dialog.folderMode ? "Hier liegt kein Ordner." : "Hier liegt keine passende Datei."
                opacity: 0.7
            }
        }
        Label {
            text: dialog.folderMode ? "Ordner" : "Dateiname"
            font.pixelSize: 12
        }
        TextField {
            id: nameField
            objectName: "openFileName"
            Layout.fillWidth: true
            selectByMouse: true
            placeholderText: dialog.folderMode ? "leer lassen für den angezeigten Ordner" : ""
        }
        Label {
            objectName: "openFilter"
            Layout.fillWidth: true
            visible: dialog.nameFilters.length > 0
            text: "Angezeigt: " + dialog.nameFilters.join(", ")
            font.pixelSize: 12
            opacity: 0.7
            elide: Text.ElideRight
        }
        Label {
            id: error
            objectName: "openError"
            Layout.fillWidth: true
            visible: text !== ""
            color: AppTheme.theme.error
            wrapMode: Text.Wrap
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "openCancel"
            text: "Abbrechen"
            flat: true
            onClicked: dialog.reject()
        }
        FilledButton {
            id: openButton
            objectName: "openConfirm"
            text: dialog.folderMode ? "Ordner wählen" : "Öffnen"
            onClicked: dialog.choose()
        }
    }
}
