import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// A question of the bank screens with "Abbrechen" and one action.
PlainDialog {
    id: dialog
    property BankQuestionModel model: null
    objectName: "bankQuestion"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(480, Overlay.overlay ? Overlay.overlay.width - 32 : 480)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: model ? model.title : ""
    onClosed: {
        if (model)
            model.finish(-1);
    }

    Label {
        width: dialog.availableWidth
        wrapMode: Text.Wrap
        text: dialog.model ? dialog.model.text : ""
    }
    footer: DialogButtonBox {
        Button {
            objectName: "bankQuestionCancel"
            text: "Abbrechen"
            flat: true
            onClicked: dialog.model.finish(0)
        }
        FilledButton {
            objectName: "bankQuestionOk"
            text: dialog.model ? dialog.model.ok : ""
            onClicked: dialog.model.finish(1)
        }
    }
}
