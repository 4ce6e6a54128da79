import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// Per position of a project: ordered, measured, billed, approved, cut and
// open, with a filter, a sum row and the explanation of "offen".
ColumnLayout {
    id: table
    property StoreContext storeContext: null
    property string projectId: ""
    readonly property alias billing: billingModel
    spacing: 8

    PositionBillingModel {
        id: billingModel
        storeContext: table.storeContext
        projectId: table.projectId
    }

    // Column titles and widths; numeric columns are right-aligned.
    readonly property var columns: [["OZ", 90, false], ["KURZTEXT", 220, false], ["LV-MENGE", 100, true], ["BEAUFTRAGT", 110, true], ["AUFGEMESSEN", 100, true], ["BERECHNET", 90, true], ["BERECHNET €", 110, true], ["ANERKANNT €", 110, true], ["GEKÜRZT €", 100, true], ["GRUND", 160, false], ["OFFEN €", 110, true]]

    component Cell: Label {
        property int column: 0
        width: table.columns[column][1]
        horizontalAlignment: table.columns[column][2] ? Text.AlignRight : Text.AlignLeft
        font.pixelSize: 12
        wrapMode: Text.Wrap
        maximumLineCount: 4
        elide: Text.ElideRight
    }

    Flow {
        Layout.fillWidth: true
        spacing: 8
        Repeater {
            model: billingModel.segments
            delegate: FilterChip {
                required property var modelData
                objectName: "segment:" + modelData.value
                selected: modelData.selected
                text: modelData.label
                onClicked: billingModel.filter = modelData.value
            }
        }
        Label {
            objectName: "billingCaption"
            height: 32
            verticalAlignment: Text.AlignVCenter
            text: billingModel.caption
            font.pixelSize: 12
            color: AppTheme.theme.onSurfaceVariant
        }
    }

    Label {
        objectName: "billingEmpty"
        visible: billingModel.sums.empty
        text: "Keine Positionen in dieser Auswahl."
    }

    Flickable {
        visible: !billingModel.sums.empty
        Layout.fillWidth: true
        implicitHeight: grid.implicitHeight
        contentWidth: grid.implicitWidth
        contentHeight: grid.implicitHeight
        flickableDirection: Flickable.HorizontalFlick
        clip: true
        ScrollBar.horizontal: ScrollBar {}
        Column {
            id: grid
            spacing: 6
            Row {
                spacing: 8
                Repeater {
                    model: table.columns.length
                    delegate: Cell {
                        required property int index
                        column: index
                        text: table.columns[index][0]
                        font.weight: Font.DemiBold
                        color: AppTheme.theme.onSurfaceVariant
                    }
                }
            }
            Repeater {
                model: billingModel.rows
                delegate: Row {
                    id: position
                    required property var modelData
                    spacing: 8
                    Cell { column: 0; text: position.modelData.oz }
                    Cell { column: 1; text: position.modelData.text }
                    Cell { column: 2; text: position.modelData.ordered }
                    Cell { column: 3; text: position.modelData.contract }
                    Cell { column: 4; text: position.modelData.measured }
                    Cell { column: 5; text: position.modelData.billedQuantity }
                    Cell { column: 6; text: position.modelData.billed }
                    Cell { column: 7; text: position.modelData.approved }
                    Cell {
                        column: 8
                        text: position.modelData.cut
                        font.weight: position.modelData.cutBold ? Font.DemiBold : Font.Normal
                        color: position.modelData.cutPositive ? AppTheme.theme.error : AppTheme.theme.onSurface
                    }
                    Cell { column: 9; text: position.modelData.reason }
                    Cell {
                        column: 10
                        text: position.modelData.open
                        color: position.modelData.openNegative ? AppTheme.theme.warning : AppTheme.theme.onSurface
                    }
                }
            }
            Row {
                objectName: "billingSums"
                spacing: 8
                Cell { column: 0; text: "" }
                Cell { column: 1; text: billingModel.sums.label; font.weight: Font.DemiBold }
                Cell { column: 2; text: "" }
                Cell { column: 3; text: billingModel.sums.contract; font.weight: Font.DemiBold }
                Cell { column: 4; text: billingModel.sums.measured; font.weight: Font.DemiBold }
                Cell { column: 5; text: "" }
                Cell { column: 6; text: billingModel.sums.billed; font.weight: Font.DemiBold }
                Cell { column: 7; text: billingModel.sums.approved; font.weight: Font.DemiBold }
                Cell {
                    column: 8
                    text: billingModel.sums.cut
                    font.weight: Font.DemiBold
                    color: billingModel.sums.cutPositive ? AppTheme.theme.error : AppTheme.theme.onSurface
                }
                Cell { column: 9; text: "" }
                Cell { column: 10; text: billingModel.sums.open; font.weight: Font.DemiBold }
            }
        }
    }

    Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: AppTheme.theme.onSurfaceVariant
        text: "Offen = beauftragt minus berechnet (negativ = Mehrleistung, bei über 110 % § 2 Abs. 3 VOB/B prüfen). Bedarfspositionen zählen nicht zum Auftrag."
    }
}
