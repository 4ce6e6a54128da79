import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The bands above the page and the page of the current destination.
ColumnLayout {
    id: area
    property ShellModel model
    property KachelTheme theme
    spacing: 0

    Rectangle {
        visible: area.model.band !== ""
        Layout.fillWidth: true
        implicitHeight: bandText.implicitHeight + 16
        color: area.theme.sand
        Label {
            id: bandText
            anchors.fill: parent
            anchors.margins: 8
            text: area.model.band
            color: area.theme.onSand
            wrapMode: Text.Wrap
        }
    }

    // Screens of later parts open as a page with the destination's title.
    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Label {
            x: 32
            y: 28
            text: area.model.title
            font.pixelSize: 30
            font.weight: 800
            color: area.theme.onSurface
        }
    }
}
