import QtQuick
import QtQuick.Controls
import Korvane.Shell

// The markers of a position in a row that wraps.
Flow {
    id: flow
    property var tags: []
    visible: tags.length > 0
    spacing: 4
    Repeater {
        model: flow.tags
        delegate: PosTag {
            required property string modelData
            text: modelData
        }
    }
}
