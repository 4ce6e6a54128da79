import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Fotos": the sheet's photos as tiles, in the user's order.
SectionCard {
    id: card
    property SheetFilesModel files: null
    property StoreContext storeContext: null
    readonly property alias dialog: photoDialog
    readonly property alias picker: picker
    objectName: "sheetPhotos"
    title: files ? files.photosTitle : "Fotos"
    trailing: Button {
        objectName: "addPhotos"
        visible: card.files !== null && card.files.editable
        enabled: !card.files.busy
        flat: true
        text: "Fotos hinzufügen"
        icon.name: "add_a_photo"
        onClicked: picker.open()
    }

    OpenFileDialog {
        id: picker
        objectName: "photoPicker"
        title: "Fotos auswählen"
        fileMode: OpenFileDialog.OpenFiles
        nameFilters: ["Bilder (*.bmp *.gif *.jpeg *.jpg *.png *.webp)"]
        onAccepted: card.files.addPhotos(selectedFiles.length > 0 ? selectedFiles : [selectedFile])
    }
    PhotoDialog {
        id: photoDialog
        objectName: "photoDialog"
        parent: Overlay.overlay
        files: card.files
        storeContext: card.storeContext
        onSaveCopy: (name, bytes) => {
            saveDialog.fileName = name;
            saveDialog.bytes = bytes;
            saveDialog.open();
        }
        onRemoveAsked: i => {
            removeConfirm.index = i;
            removeConfirm.message = card.files.photo(i).name;
            removeConfirm.ask();
        }
    }
    ConfirmDialog {
        id: removeConfirm
        property int index: -1
        objectName: "photoRemoveConfirm"
        parent: Overlay.overlay
        title: "Foto löschen?"
        ok: "Löschen"
        danger: true
        onFinished: ok => {
            if (ok)
                card.files.removePhoto(index);
        }
    }
    SaveBytesDialog {
        id: saveDialog
        objectName: "photoSaveDialog"
        notice: ShellScope.shell ? ShellScope.shell.notice : null
    }

    Label {
        visible: card.files !== null && card.files.photos.length === 0
        text: "Keine Fotos."
        color: AppTheme.theme.onSurfaceVariant
    }
    Flow {
        Layout.fillWidth: true
        spacing: 12
        Repeater {
            model: card.files ? card.files.photos : []
            delegate: ColumnLayout {
                id: tile
                required property var modelData
                required property int index
                objectName: "photoTile:" + index
                width: 190
                spacing: 4
                SheetImage {
                    objectName: "photoTileImage"
                    Layout.preferredWidth: 190
                    Layout.preferredHeight: 130
                    storeContext: card.storeContext
                    attachmentId: tile.modelData.attachmentId
                    TapHandler {
                        onTapped: photoDialog.show(tile.index, card.files.editable)
                    }
                }
                Label {
                    text: tile.modelData.title
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                Label {
                    text: tile.modelData.subtitle
                    font.pixelSize: 12
                    color: AppTheme.theme.onSurfaceVariant
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                RowLayout {
                    visible: card.files.editable
                    spacing: 0
                    ToolButton {
                        objectName: "photoForward:" + tile.index
                        enabled: !tile.modelData.first
                        icon.name: "arrow_back"
                        ToolTip.visible: hovered
                        ToolTip.text: "Nach vorn"
                        onClicked: card.files.movePhoto(tile.index, -1)
                    }
                    ToolButton {
                        objectName: "photoBack:" + tile.index
                        enabled: !tile.modelData.last
                        icon.name: "arrow_forward"
                        ToolTip.visible: hovered
                        ToolTip.text: "Nach hinten"
                        onClicked: card.files.movePhoto(tile.index, 1)
                    }
                    Button {
                        objectName: "photoDescribe:" + tile.index
                        flat: true
                        text: "Beschreiben"
                        onClicked: photoDialog.show(tile.index, true)
                    }
                }
            }
        }
    }
}
