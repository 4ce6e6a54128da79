import QtQuick
import Korvane.Shell

// One glyph of the Material Icons font, by its ligature name.
Text {
    property string name
    property int size: 22
    text: name
    // Readable (3:1) on the page and the cards of every palette, unless a view colours it.
    color: AppTheme.theme.onSurfaceVariant
    // The icon font the program ships, whatever the system has installed.
    font.family: AppTheme.iconFamily
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
