import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// A small tile: icon box, value and label; `data` holds {value, label, icon, accent}.
DashTile {
    id: tile
    property var data: ({})
    property KachelTheme k: AppTheme.theme
    color: k.lowest
    clickable: true
    ColumnLayout {
        anchors.fill: parent
        spacing: 2
        Rectangle {
            implicitWidth: 38
            implicitHeight: 38
            radius: 12
            color: tile.data.accent ? tile.k.soft : tile.k.surfaceContainerHigh
            Icon {
                anchors.centerIn: parent
                name: tile.data.icon || ""
                size: 20
                color: tile.data.accent ? tile.k.onSoft : tile.k.onSurfaceVariant
            }
        }
        Item {
            Layout.fillHeight: true
        }
        DashFigure {
            Layout.fillWidth: true
            big: false
            text: tile.data.value || ""
            color: tile.foreground
        }
        Label {
            Layout.fillWidth: true
            text: tile.data.label || ""
            font.pixelSize: 13
            font.weight: 600
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: tile.k.onSurfaceVariant
        }
    }
}
