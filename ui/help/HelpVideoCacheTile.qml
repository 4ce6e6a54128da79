import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The settings' row of the downloaded help videos, hidden while there are none.
ItemDelegate {
    id: tile
    objectName: "helpVideoCacheTile"
    property KachelTheme theme: AppTheme.theme
    readonly property alias model: cache
    visible: cache.shown

    HelpVideoCacheModel {
        id: cache
    }

    contentItem: RowLayout {
        spacing: 12
        Rectangle {
            implicitWidth: 40
            implicitHeight: 40
            radius: 20
            color: tile.theme.soft
            Icon {
                anchors.centerIn: parent
                name: "storage"
                color: tile.theme.onSoft
            }
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                text: "Heruntergeladene Erklärvideos"
                font.pixelSize: 15
            }
            Label {
                objectName: "helpVideoCacheSize"
                text: cache.subtitle
                color: tile.theme.onSurfaceVariant
                font.pixelSize: 12
            }
        }
        Button {
            objectName: "helpVideoCacheClear"
            flat: true
            text: "Löschen"
            onClicked: cache.clear()
        }
    }
}
