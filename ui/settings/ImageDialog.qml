import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// An attached image, to zoom and pan, with "Speichern" and "Schließen".
PlainDialog {
    id: dialog
    property string fileName
    property var bytes: null
    property Notice notice: null
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Overlay.overlay ? Overlay.overlay.width - 64 : 800
    height: Overlay.overlay ? Overlay.overlay.height - 64 : 600
    title: fileName

    function show(name, data) {
        fileName = name;
        bytes = data;
        image.scale = 1;
        // Turned as the documents print it.
        image.source = UprightImages.source(data);
        open();
    }

    Flickable {
        id: flick
        anchors.fill: parent
        clip: true
        contentWidth: image.width * image.scale
        contentHeight: image.height * image.scale
        Image {
            id: image
            objectName: "imageDialogPicture"
            transformOrigin: Item.TopLeft
            fillMode: Image.PreserveAspectFit
            width: flick.width
            height: flick.height
        }
        PinchHandler {
            target: image
        }
        WheelHandler {
            onWheel: event => image.scale = Math.max(0.2, Math.min(8, image.scale * (event.angleDelta.y > 0 ? 1.1 : 0.9)))
        }
    }
    footer: DialogButtonBox {
        Button {
            text: "Speichern"
            flat: true
            onClicked: saveDialog.open()
        }
        Button {
            text: "Schließen"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
    SaveBytesDialog {
        id: saveDialog
        fileName: dialog.fileName
        bytes: dialog.bytes
        notice: dialog.notice
    }
}
