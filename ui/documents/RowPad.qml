import QtQuick
import QtQuick.Layouts

// The margins of one row of the editor's list around its card.
Item {
    id: pad
    property var line: null
    default property alias content: column.data
    implicitHeight: column.implicitHeight + 12
    ColumnLayout {
        id: column
        x: 16
        y: 6
        width: pad.width - 32
    }
}
