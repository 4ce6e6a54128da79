import QtQuick
import QtQuick.Controls

// A stadium-shaped badge.
Rectangle {
    id: pill
    property alias text: label.text
    property color foreground
    implicitWidth: label.implicitWidth + 20
    implicitHeight: label.implicitHeight + 8
    radius: height / 2
    Label {
        id: label
        anchors.centerIn: parent
        font.pixelSize: 12
        font.weight: 700
        color: pill.foreground
    }
}
