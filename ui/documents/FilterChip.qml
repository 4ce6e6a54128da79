import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// A pill of a row of choices: selected filled, else outlined.
Rectangle {
    id: chip
    property bool selected: false
    property string text
    property string iconName
    signal clicked
    implicitHeight: 32
    implicitWidth: row.implicitWidth + 24
    radius: 8
    color: selected ? AppTheme.theme.secondaryContainer : hover.hovered ? Qt.alpha(AppTheme.theme.onSurface, 0.06) : "transparent"
    border.width: selected ? 0 : 1
    border.color: AppTheme.theme.outline
    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Icon {
            visible: chip.selected || chip.iconName !== ""
            name: chip.selected ? "check" : chip.iconName
            size: 16
            color: chip.selected ? AppTheme.theme.onSecondaryContainer : AppTheme.theme.onSurfaceVariant
        }
        Label {
            text: chip.text
            font.pixelSize: 13
            color: chip.selected ? AppTheme.theme.onSecondaryContainer : AppTheme.theme.onSurface
        }
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        // Keeps the press to itself, also in a dialog above another chip.
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: chip.clicked()
    }
}
