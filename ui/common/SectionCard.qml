import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// A titled card; children go into the content column, `trailing` next to the title.
Item {
    id: root
    // The theme's accent in its controls, also where no window sets it.
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property string title
    property Item trailing: null
    default property alias content: body.data
    implicitWidth: card.implicitWidth
    implicitHeight: card.implicitHeight + 12

    Pane {
        id: card
        width: root.width
        padding: 16
        // A hairline instead of the style's shadow, which the software
        // renderer does not draw.
        background: Rectangle {
            color: card.Material.backgroundColor
            radius: 12
            border.width: 1
            border.color: Qt.alpha(card.Material.foreground, 0.12)
        }
        ColumnLayout {
            width: card.availableWidth
            spacing: 12
            RowLayout {
                id: header
                Layout.fillWidth: true
                Label {
                    text: root.title
                    font.pixelSize: 16
                    font.weight: Font.Medium
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                }
                Item {
                    id: trailingSlot
                    visible: root.trailing !== null
                    implicitWidth: root.trailing ? root.trailing.implicitWidth : 0
                    implicitHeight: root.trailing ? root.trailing.implicitHeight : 0
                }
            }
            ColumnLayout {
                id: body
                Layout.fillWidth: true
            }
        }
    }
    onTrailingChanged: if (trailing)
        trailing.parent = trailingSlot
    Component.onCompleted: if (trailing)
        trailing.parent = trailingSlot
}
