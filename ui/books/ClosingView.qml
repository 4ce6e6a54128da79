import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The closing of the fiscal year that begins in the selected year: the open
// proposals for closing bookings, the balance sheet and the income
// statement beside the previous year's.
Flickable {
    id: view
    required property LedgerPageState ledger
    readonly property ClosingViewModel closing: ledger.closing
    signal saveFile(string fileName, var bytes)
    clip: true
    contentHeight: column.implicitHeight + 24

    component StatementTable: ColumnLayout {
        id: statement
        required property var table
        spacing: 0
        Label {
            Layout.topMargin: 12
            Layout.bottomMargin: 4
            text: statement.table.title
            font.pixelSize: 16
            font.weight: Font.Medium
        }
        Repeater {
            model: statement.table.rows
            delegate: RowLayout {
                id: line
                required property var modelData
                Layout.fillWidth: true
                spacing: 12
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Label {
                        Layout.fillWidth: true
                        text: line.modelData.position
                        font.weight: line.modelData.bold ? Font.Bold : Font.Normal
                        wrapMode: Text.Wrap
                    }
                    Label {
                        Layout.fillWidth: true
                        visible: text.length > 0
                        text: line.modelData.accounts
                        font.pixelSize: 12
                        color: AppTheme.theme.onSurfaceVariant
                        wrapMode: Text.Wrap
                    }
                }
                RowLayout {
                    Layout.preferredWidth: 300
                    spacing: 12
                    Item {
                        Layout.fillWidth: true
                    }
                    Label {
                        text: line.modelData.year
                        font.weight: Font.DemiBold
                    }
                    Label {
                        Layout.preferredWidth: 120
                        horizontalAlignment: Text.AlignRight
                        text: line.modelData.previous
                        color: AppTheme.theme.onSurfaceVariant
                    }
                }
            }
        }
        RowLayout {
            visible: statement.table.total.length > 0
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: "Summe"
                font.weight: Font.Bold
            }
            Label {
                Layout.rightMargin: 132
                text: statement.table.total
                font.weight: Font.Bold
            }
        }
    }

    ColumnLayout {
        id: column
        width: view.width
        spacing: 8
        BooksHint {
            text: view.closing.intro
        }
        ColumnLayout {
            visible: view.closing.canWrite
            Layout.fillWidth: true
            spacing: 4
            Label {
                text: "Vorschläge für Abschlussbuchungen"
                font.pixelSize: 16
                font.weight: Font.Medium
            }
            Label {
                visible: view.closing.proposals.length === 0
                text: "Keine offenen Vorschläge."
            }
            Repeater {
                model: view.closing.proposals
                delegate: CheckDelegate {
                    id: proposal
                    required property var modelData
                    required property int index
                    objectName: "proposal:" + index
                    Layout.fillWidth: true
                    checked: modelData.checked
                    onToggled: view.closing.setChecked(index, checked)
                    contentItem: ColumnLayout {
                        spacing: 0
                        Label {
                            Layout.fillWidth: true
                            text: proposal.modelData.title
                            wrapMode: Text.Wrap
                            rightPadding: proposal.indicator.width + 12
                        }
                        Label {
                            Layout.fillWidth: true
                            text: proposal.modelData.reason
                            font.pixelSize: 12
                            color: AppTheme.theme.onSurfaceVariant
                            wrapMode: Text.Wrap
                            rightPadding: proposal.indicator.width + 12
                        }
                    }
                }
            }
            FilledButton {
                objectName: "closingBook"
                visible: view.closing.proposals.length > 0
                enabled: view.closing.canBook
                text: "Ausgewählte buchen"
                icon.name: "checklist"
                onClicked: view.closing.bookChosen()
            }
        }
        // The two sides of the balance sheet, their checks, then the income statement.
        Repeater {
            model: view.closing.tables.slice(0, 2)
            delegate: StatementTable {
                required property var modelData
                Layout.fillWidth: true
                table: modelData
            }
        }
        Label {
            Layout.fillWidth: true
            visible: view.closing.difference.length > 0
            text: view.closing.difference
            color: AppTheme.theme.error
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            visible: view.closing.unassigned.length > 0
            text: view.closing.unassigned
            color: AppTheme.theme.error
            wrapMode: Text.Wrap
        }
        Repeater {
            model: view.closing.tables.slice(2)
            delegate: StatementTable {
                required property var modelData
                Layout.fillWidth: true
                table: modelData
            }
        }
        Button {
            objectName: "closingCsv"
            text: "Bilanz und GuV als CSV"
            icon.name: "download"
            onClicked: view.saveFile(view.closing.csvName(), view.closing.csvBytes())
        }
    }
}
