import QtQuick
import QtQuick.Controls

// A figure of a tile, big or medium; a text too wide shrinks, never wraps.
Label {
    property bool big: true
    font.pixelSize: big ? 34 : 22
    font.weight: 800
    font.letterSpacing: big ? -1 : -0.5
    lineHeight: big ? 1.1 : 1.2
    fontSizeMode: Text.HorizontalFit
    minimumPixelSize: 10
    wrapMode: Text.NoWrap
    horizontalAlignment: Text.AlignLeft
}
