import QtQuick
import QtQuick.Controls
import Korvane.Shell

// A marker of a position ("Nachtrag", "ohne Preis"): small type on the secondary container.
Rectangle {
    id: tag
    property string text
    radius: 4
    color: AppTheme.theme.secondaryContainer
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    Label {
        id: label
        anchors.centerIn: parent
        text: tag.text
        font.pixelSize: 11
        color: AppTheme.theme.onSecondaryContainer
    }
}
