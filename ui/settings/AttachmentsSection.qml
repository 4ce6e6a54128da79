import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The files attached to one record: "Datei anhängen" always, deleting only
// while the record is not locked; a tap opens a file.
SectionCard {
    id: section
    property StoreContext storeContext: null
    property string owner: "doc"
    property string ownerId: ""
    // The card's title; the number of attachments follows it.
    property string sectionTitle
    property bool locked: false
    readonly property alias attachments: attachmentsModel
    readonly property var rows: attachmentsModel.rows
    title: attachmentsModel.cardTitle

    AttachmentsModel {
        id: attachmentsModel
        storeContext: section.storeContext
        owner: section.owner
        ownerId: section.ownerId
        title: section.sectionTitle
        locked: section.locked
        onShowPdf: (title, fileName, bytes) => {
            if (ShellScope.shell)
                ShellScope.shell.showPdf(title, bytes, fileName);
        }
        onShowImage: (fileName, bytes) => imageDialog.show(fileName, bytes)
        onSaveFile: (fileName, bytes) => {
            saveDialog.fileName = fileName;
            saveDialog.bytes = bytes;
            saveDialog.open();
        }
        onAsk: (id, kind, content) => {
            confirm.questionId = id;
            confirm.title = content.title;
            confirm.message = content.message;
            confirm.ok = content.ok;
            confirm.danger = content.danger === true;
            confirm.ask();
        }
    }

    trailing: Button {
        objectName: "attachFile"
        text: "Datei anhängen"
        icon.name: "attach_file"
        onClicked: fileDialog.open()
    }

    Label {
        visible: !attachmentsModel.loaded
        text: "Anhänge werden geladen …"
    }
    Label {
        visible: attachmentsModel.loaded && section.rows.length === 0
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.pixelSize: 12
        opacity: 0.7
        text: "Keine Anhänge. Zum Beispiel Aufmaßblätter, Fotos, Bestellung oder Abnahmeprotokoll."
    }
    Repeater {
        model: section.rows.length
        delegate: ItemDelegate {
            id: row
            required property int index
            readonly property var entry: section.rows[index] || ({})
            objectName: "attachment:" + (entry.name || "")
            Layout.fillWidth: true
            onClicked: attachmentsModel.open(index)
            contentItem: RowLayout {
                Icon {
                    name: row.entry.kind === "pdf" ? "picture_as_pdf" : row.entry.kind === "image" ? "image" : "insert_drive_file"
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Label {
                        text: row.entry.name || ""
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                    }
                    Label {
                        text: row.entry.subtitle || ""
                        font.pixelSize: 12
                        opacity: 0.7
                    }
                }
                ToolButton {
                    visible: section.locked
                    contentItem: Icon {
                        name: "lock"
                        size: 18
                    }
                    ToolTip.text: "Beleg abgeschlossen: Anhänge bleiben erhalten (GoBD)"
                    ToolTip.visible: hovered
                }
                ToolButton {
                    visible: !section.locked
                    contentItem: Icon {
                        name: "delete"
                    }
                    ToolTip.text: "Anhang löschen"
                    ToolTip.visible: hovered
                    onClicked: attachmentsModel.remove(row.index)
                }
            }
        }
    }

    OpenFileDialog {
        id: fileDialog
        title: "Dateien anhängen"
        fileMode: OpenFileDialog.OpenFiles
        nameFilters: ["Alle Dateien (*)"]
        onAccepted: attachmentsModel.attach(selectedFiles)
    }
    SaveBytesDialog {
        id: saveDialog
        notice: ShellScope.shell ? ShellScope.shell.notice : null
    }
    ConfirmDialog {
        id: confirm
        property int questionId: 0
        parent: Overlay.overlay
        onFinished: ok => attachmentsModel.answer(questionId, ok, {})
    }
    ImageDialog {
        id: imageDialog
        parent: Overlay.overlay
        notice: ShellScope.shell ? ShellScope.shell.notice : null
    }
}
