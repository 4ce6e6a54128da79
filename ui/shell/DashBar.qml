import QtQuick

// A progress bar: the track over the whole width, the share `value` from the left.
Rectangle {
    id: bar
    property real value: 0
    property color fill
    implicitHeight: 6
    radius: height / 2
    clip: true
    Rectangle {
        objectName: "barFill"
        height: parent.height
        radius: height / 2
        width: parent.width * Math.max(0, Math.min(1, bar.value))
        color: bar.fill
    }
}
