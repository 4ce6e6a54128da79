import QtQuick

// The product's initial on a rounded square.
Rectangle {
    id: logo
    property int size: 48
    property color fill
    property color foreground
    width: size
    height: size
    radius: size / 3
    color: fill

    Text {
        anchors.centerIn: parent
        text: "K"
        color: logo.foreground
        font.pixelSize: logo.size * 0.42
        font.weight: 800
        lineHeight: 1.0
    }
}
