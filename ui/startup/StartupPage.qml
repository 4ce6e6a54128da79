import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// A centred, scrollable column of at most `maxWidth` logical pixels: the frame
// of the screens shown before the main window.
Item {
    id: page
    property int maxWidth: 680
    default property alias content: column.data
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        contentHeight: column.implicitHeight + 96

        ColumnLayout {
            id: column
            x: (scroll.availableWidth - width) / 2
            y: 48
            width: Math.min(page.maxWidth, scroll.availableWidth - 48)
            spacing: 16
        }
    }
}
