import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// One pick from the bank's options (TAN method, TAN medium).
PlainDialog {
    id: dialog
    property ChoiceDialogModel model: null
    objectName: "choiceDialog"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(420, Overlay.overlay ? Overlay.overlay.width - 32 : 420)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: model ? model.title : ""
    onClosed: {
        if (model)
            model.finish(-1);
    }

    ColumnLayout {
        width: dialog.availableWidth
        spacing: 0
        Repeater {
            model: dialog.model ? dialog.model.options : []
            delegate: ItemDelegate {
                required property int index
                required property string modelData
                objectName: "choice:" + index
                Layout.fillWidth: true
                text: modelData
                onClicked: dialog.model.pick(index)
            }
        }
    }
}
