import QtQuick
import QtQuick.Layouts

// The buttons of a staff dialog, right-aligned in the order given.
Item {
    id: footer
    default property alias buttons: row.data
    implicitHeight: row.implicitHeight + 16
    implicitWidth: row.implicitWidth + 16
    RowLayout {
        id: row
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
    }
}
