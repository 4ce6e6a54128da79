import QtQuick
import QtQuick.Controls

// The caption of a tile, in the tile's text colour; at full strength, as a
// softened one falls below 4.5:1 on the accent and sand tiles.
Label {
    property int lines: 1
    font.pixelSize: 13
    font.weight: 600
    elide: Text.ElideRight
    wrapMode: lines > 1 ? Text.Wrap : Text.NoWrap
    maximumLineCount: lines
}
