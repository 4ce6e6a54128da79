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
    // The content scrolls where the window is too low for all of it.
    height: Math.min(implicitHeight, Overlay.overlay ? Overlay.overlay.height - 12 : implicitHeight)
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

    // Zooming by keys; the caption field does not take them as typing. Each
    // sequence only once: a key that two entries match fires neither.
    Shortcut {
        sequences: ["Ctrl++", "Ctrl+="]
        enabled: dialog.opened && view.visible
        onActivated: view.zoomIn()
    }
    Shortcut {
        sequences: ["Ctrl+-"]
        enabled: dialog.opened && view.visible
        onActivated: view.zoomOut()
    }
    Shortcut {
        sequences: ["Ctrl+0"]
        enabled: dialog.opened && view.visible
        onActivated: view.resetView()
    }

    ScrollView {
        id: scroll
        objectName: "photoScroll"
        anchors.fill: parent
        contentWidth: availableWidth
        ColumnLayout {
            width: scroll.availableWidth
            spacing: 8
            ZoomArea {
                id: view
                objectName: "photoView"
                boxName: "photoBox"
                // No stored file, no picture.
                visible: dialog.photo.hasBytes === true
                Layout.fillWidth: true
                Layout.preferredHeight: 420
                sourceWidth: picture.status === "shown" ? picture.imageSize.width : width
                sourceHeight: picture.status === "shown" ? picture.imageSize.height : height
                SheetImage {
                    id: picture
                    objectName: "photoPicture"
                    anchors.fill: parent
                    storeContext: dialog.storeContext
                    attachmentId: dialog.opened ? (dialog.photo.attachmentId || "") : ""
                    fit: true
                    fullSize: true
                    Label {
                        objectName: "photoUndecodable"
                        anchors.centerIn: parent
                        anchors.verticalCenterOffset: 32
                        visible: picture.status === "broken"
                        text: "Bild nicht darstellbar"
                    }
                }
                // The zoom buttons on a plate of their own, readable over any picture.
                Rectangle {
                    parent: view
                    anchors.top: parent.top
                    anchors.right: parent.right
                    width: zoomButtons.width
                    height: zoomButtons.height
                    visible: picture.status === "shown"
                    radius: 4
                    color: Qt.rgba(AppTheme.theme.surface.r, AppTheme.theme.surface.g, AppTheme.theme.surface.b, 0.85)
                    Row {
                        id: zoomButtons
                        ToolButton {
                            objectName: "photoZoomOut"
                            contentItem: Icon {
                                name: "zoom_out"
                            }
                            ToolTip.visible: hovered
                            ToolTip.text: "Verkleinern (Strg+Minus)"
                            onClicked: view.zoomOut()
                        }
                        ToolButton {
                            objectName: "photoZoomIn"
                            contentItem: Icon {
                                name: "zoom_in"
                            }
                            ToolTip.visible: hovered
                            ToolTip.text: "Vergrößern (Strg+Plus)"
                            onClicked: view.zoomIn()
                        }
                        // Always in its place, so that no button moves under the mouse.
                        ToolButton {
                            objectName: "photoResetView"
                            enabled: view.moved
                            contentItem: Icon {
                                name: "fit_screen"
                            }
                            ToolTip.visible: hovered
                            ToolTip.text: "Ansicht zurücksetzen (Strg+0)"
                            onClicked: view.resetView()
                        }
                    }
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
            // Whenever the bytes exist, also when they are no picture.
            visible: dialog.photo.hasBytes === true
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
