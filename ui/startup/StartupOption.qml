import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// One choice of the set-up screen: icon, title and subtitle on a card.
ItemDelegate {
    id: option
    property string iconName
    property string title
    property string subtitle
    property bool strong: false
    Layout.fillWidth: true
    padding: 16
    background: Rectangle {
        radius: 12
        color: option.down ? Qt.darker(option.Material.background, 1.06) : option.Material.background
        border.color: option.Material.dividerColor
        border.width: 1
    }
    contentItem: RowLayout {
        spacing: 16
        opacity: option.enabled ? 1 : 0.5
        Icon {
            name: option.iconName
            size: 28
            color: option.Material.accent
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Label {
                Layout.fillWidth: true
                text: option.title
                wrapMode: Text.Wrap
                font.pixelSize: 16
                font.weight: option.strong ? Font.DemiBold : Font.Normal
            }
            Label {
                Layout.fillWidth: true
                text: option.subtitle
                wrapMode: Text.Wrap
                color: AppTheme.theme.onSurfaceVariant
            }
        }
    }
}
