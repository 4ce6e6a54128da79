import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The month switcher: previous, "Mai 2026", next.
RowLayout {
    id: bar
    property string title
    signal previous
    signal next
    spacing: 0

    ToolButton {
        objectName: "monthPrevious"
        contentItem: Icon {
            name: "chevron_left"
        }
        ToolTip.text: "Voriger Monat"
        ToolTip.visible: hovered
        onClicked: bar.previous()
    }
    Label {
        objectName: "monthTitle"
        Layout.preferredWidth: 130
        horizontalAlignment: Text.AlignHCenter
        text: bar.title
        font.pixelSize: 16
        font.weight: Font.Medium
    }
    ToolButton {
        objectName: "monthNext"
        contentItem: Icon {
            name: "chevron_right"
        }
        ToolTip.text: "Nächster Monat"
        ToolTip.visible: hovered
        onClicked: bar.next()
    }
}
