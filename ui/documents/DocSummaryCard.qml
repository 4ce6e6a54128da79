import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Summe": net, allowances, VAT, gross, prepaid amounts, and for a final
// invoice paid, credited and open; for a draft the findings of the check.
SectionCard {
    id: card
    property DocPageModel editor
    readonly property var info: editor.summary
    readonly property var rows: info.rows || []
    readonly property var checks: info.checks || []
    title: "Summe"

    Repeater {
        model: card.rows.length
        delegate: ColumnLayout {
            id: sum
            required property int index
            readonly property var entry: card.rows[index] || ({})
            Layout.fillWidth: true
            Layout.topMargin: entry.gap || 0
            spacing: 0
            MenuSeparator {
                visible: sum.entry.divider === true
                Layout.fillWidth: true
            }
            SumRow {
                objectName: "sum:" + (sum.entry.label || "")
                Layout.fillWidth: true
                label: sum.entry.label || ""
                amount: sum.entry.amount || "0"
                bold: sum.entry.bold === true
            }
        }
    }
    Item {
        visible: card.checks.length > 0
        implicitHeight: 12
    }
    Repeater {
        model: card.checks.length
        delegate: RowLayout {
            id: finding
            required property int index
            readonly property var entry: card.checks[index] || ({})
            Layout.fillWidth: true
            Icon {
                size: 16
                name: finding.entry.level === "error" ? "error" : finding.entry.level === "warning" ? "info" : "check_circle"
                color: finding.entry.level === "error" ? AppTheme.theme.error : finding.entry.level === "warning" ? AppTheme.theme.warning : AppTheme.theme.success
            }
            Label {
                Layout.fillWidth: true
                text: finding.entry.text || ""
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
        }
    }
}
