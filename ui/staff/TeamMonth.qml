import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The monthly plan: one row per employee, one cell per day; only the cells
// on screen exist. Absences show their code, other days the hours.
ColumnLayout {
    id: plan
    property TeamMonthModel team: null
    spacing: 8

    TableView {
        id: grid
        objectName: "teamGrid"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        model: plan.team
        columnSpacing: 0
        rowSpacing: 0
        boundsBehavior: Flickable.StopAtBounds
        columnWidthProvider: column => column === 0 ? 160 : 34
        rowHeightProvider: row => row === 0 ? 34 : 30
        ScrollBar.horizontal: ScrollBar {}
        ScrollBar.vertical: ScrollBar {}
        delegate: Rectangle {
            id: cell
            required property string text
            required property bool bold
            required property bool shaded
            required property string fill
            required property string tip
            required property bool header
            required property int column
            objectName: "planCell:" + row + ":" + column
            required property int row
            implicitWidth: column === 0 ? 160 : 34
            implicitHeight: row === 0 ? 34 : 30
            color: fill !== "" ? AppTheme.theme.statusColor(fill) : shaded ? AppTheme.theme.surfaceContainerHighest : AppTheme.theme.surface
            border.width: 0.5
            border.color: AppTheme.theme.outline
            Label {
                anchors.fill: parent
                anchors.leftMargin: cell.column === 0 ? 6 : 0
                anchors.rightMargin: cell.column === 0 ? 6 : 0
                text: cell.text
                font.pixelSize: 11
                font.weight: cell.bold ? Font.DemiBold : Font.Normal
                horizontalAlignment: cell.column === 0 ? Text.AlignLeft : Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                lineHeight: 0.9
                color: AppTheme.theme.onSurface
            }
            HoverHandler {
                id: hover
            }
            ToolTip.visible: hover.hovered && cell.tip !== ""
            ToolTip.text: cell.tip
        }
    }

    Label {
        objectName: "planLegend"
        Layout.fillWidth: true
        text: "U Urlaub, K krank, KK Kind krank, BS Berufsschule, ÜA Überstundenabbau, SU Sonderurlaub, UB unbezahlt, S sonstiges; Zahlen = Stunden"
        font.pixelSize: 12
        wrapMode: Text.Wrap
        opacity: 0.75
    }
}
