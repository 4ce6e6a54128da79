import QtQuick
import QtQuick.Controls
import Korvane.Shell

// The quick buttons of a bank row: the sure invoice, the collective payment.
Flow {
    id: flow
    property var buttons: []
    signal chosen(string kind)
    spacing: 6
    Repeater {
        model: flow.buttons
        delegate: TonalButton {
            required property var modelData
            objectName: "quick:" + modelData.kind
            text: modelData.text
            onClicked: flow.chosen(modelData.kind)
        }
    }
}
