import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// One photo: the picture, when it was taken, its caption and position.
// Changes are held here until "Übernehmen".
PlainDialog {
    id: dialog
    property SheetFilesModel files: null
    property StoreContext storeContext: null
    property int index: -1
    property bool editable: false
    property var photo: ({})
    readonly property alias caption: captionField
    readonly property alias ozField: ozField
    signal saveCopy(string name, var bytes)
    signal removeAsked(int index)
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(640, Overlay.overlay ? Overlay.overlay.width - 48 : 640)
    title: photo.title || ""

    function show(i, canEdit) {
        view.resetView();
        index = i;
        editable = canEdit;
        photo = files.photo(i);
        captionField.text = photo.caption || "";
        ozField.oz = photo.oz || "";
        open();
    }

    ColumnLayout {
        width: dialog.availableWidth
        spacing: 8
        ZoomArea {
            id: view
            objectName: "photoView"
            boxName: "photoBox"
            Layout.fillWidth: true
            Layout.preferredHeight: 420
            SheetImage {
                id: picture
                objectName: "photoPicture"
                anchors.fill: parent
                storeContext: dialog.storeContext
                attachmentId: dialog.opened ? (dialog.photo.attachmentId || "") : ""
                fit: true
                Label {
                    anchors.centerIn: parent
                    visible: picture.status === "broken"
                    text: "Bild nicht darstellbar"
                }
            }
            ToolButton {
                objectName: "photoResetView"
                parent: view
                anchors.top: parent.top
                anchors.right: parent.right
                visible: view.moved
                contentItem: Icon {
                    name: "fit_screen"
                }
                ToolTip.visible: hovered
                ToolTip.text: "Ansicht zurücksetzen"
                onClicked: view.resetView()
            }
        }
        Label {
            text: dialog.photo.taken || ""
            font.pixelSize: 12
            color: AppTheme.theme.onSurfaceVariant
        }
        TextField {
            id: captionField
            objectName: "photoCaption"
            Layout.fillWidth: true
            placeholderText: "Beschreibung"
            enabled: dialog.editable
        }
        OzField {
            id: ozField
            objectName: "photoOz"
            Layout.fillWidth: true
            ozList: dialog.files ? dialog.files.ozList : []
            fieldEnabled: dialog.editable
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "photoDelete"
            visible: dialog.editable
            flat: true
            text: "Löschen"
            onClicked: {
                dialog.close();
                dialog.removeAsked(dialog.index);
            }
        }
        Button {
            objectName: "photoSaveAs"
            visible: picture.status === "shown"
            flat: true
            text: "Speichern unter"
            onClicked: dialog.saveCopy(dialog.photo.name, dialog.files.fileBytes(dialog.photo.attachmentId))
        }
        Button {
            flat: true
            text: dialog.editable ? "Abbrechen" : "Schließen"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        FilledButton {
            objectName: "photoAccept"
            visible: dialog.editable
            text: "Übernehmen"
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
    onAccepted: files.describePhoto(index, captionField.text, ozField.oz)
}
