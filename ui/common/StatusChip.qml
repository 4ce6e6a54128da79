import QtQuick
import QtQuick.Controls
import Korvane.Shell

// The status of a document as a coloured pill.
Rectangle {
    id: root
    property string status: "draft"
    property bool overdue: false
    property KachelTheme theme: AppTheme.theme
    radius: 999
    implicitWidth: label.implicitWidth + 20
    implicitHeight: label.implicitHeight + 6
    // The colours are looked up in C++, out of the bindings' sight: naming the
    // theme's brightness and accent here redraws the chip when they change.
    readonly property var look: theme ? [theme.darkMode, theme.accent] : []
    color: look && Controls.chipBackground(status, overdue, theme)

    Label {
        id: label
        anchors.centerIn: parent
        text: Controls.chipText(root.status, root.overdue)
        color: root.look && Controls.chipForeground(root.status, root.overdue, root.theme)
        font.pixelSize: 11
        font.weight: 600
    }
}
