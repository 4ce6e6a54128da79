import QtQuick

// One glyph of the Material Icons font, by its ligature name.
Text {
    property string name
    property int size: 22
    text: name
    font.family: "Material Icons"
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
