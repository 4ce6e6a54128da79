import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// "Nachkalkulation je Projekt": one row per project, sideways scrolling
// when the table is wider than the page.
Page {
    id: page
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property StoreContext storeContext: null
    readonly property alias calc: calc
    implicitWidth: 1000
    implicitHeight: 700

    ProjectCalcPageModel {
        id: calc
        storeContext: page.storeContext
    }

    header: ToolBar {
        Material.foreground: AppTheme.theme.onSurface
        background: Rectangle {
            implicitHeight: 56
            color: AppTheme.theme.surfaceContainer
        }
        RowLayout {
            anchors.fill: parent
            spacing: 4
            BackButton {
                objectName: "backButton"
                page: page
            }
            Label {
                objectName: "pageTitle"
                Layout.leftMargin: 12
                Layout.fillWidth: true
                text: "Nachkalkulation je Projekt"
                font.pixelSize: 18
                font.weight: Font.Medium
            }
        }
    }

    EmptyState {
        objectName: "calcEmpty"
        anchors.centerIn: parent
        visible: calc.rows.length === 0
        icon: "calculate"
        text: "Noch keine Projekte. Ausgaben und Rechnungen mit Projekt zählen hier mit."
    }

    Flickable {
        objectName: "calcTable"
        visible: calc.rows.length > 0
        anchors.fill: parent
        anchors.margins: 16
        clip: true
        contentWidth: grid.implicitWidth
        contentHeight: grid.implicitHeight
        GridLayout {
            id: grid
            columns: 8
            columnSpacing: 16
            rowSpacing: 8
            Repeater {
                model: ["Projekt", "Auftrag netto", "Abgerechnet netto", "Ausgaben netto", "Stunden", "Lohnkosten", "Deckungsbeitrag", "%"]
                delegate: Label {
                    required property int index
                    required property string modelData
                    Layout.minimumWidth: index === 0 ? 180 : 90
                    horizontalAlignment: index === 0 ? Text.AlignLeft : Text.AlignRight
                    text: modelData
                    font.weight: Font.Medium
                    color: AppTheme.theme.onSurfaceVariant
                }
            }
            Repeater {
                model: calc.rows.length * 8
                delegate: Label {
                    required property int index
                    readonly property var row: calc.rows[Math.floor(index / 8)]
                    readonly property int column: index - 8 * Math.floor(index / 8)
                    readonly property var keys: ["project", "order", "billed", "expenses", "hours", "labour", "margin", "percent"]
                    Layout.minimumWidth: column === 0 ? 180 : 90
                    horizontalAlignment: column === 0 ? Text.AlignLeft : Text.AlignRight
                    text: row ? row[keys[column]] : ""
                    textFormat: Text.PlainText
                    color: column === 6 && row && row.negative ? AppTheme.theme.error : AppTheme.theme.onSurface
                }
            }
        }
    }
}
