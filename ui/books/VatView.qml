import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The advance VAT return from the ledger's accounts, held against the one
// from the business records.
Flickable {
    id: view
    required property LedgerPageState ledger
    clip: true
    contentHeight: column.implicitHeight + 24
    readonly property var vat: ledger.vat

    component BoxLine: RowLayout {
        id: line
        required property var box
        spacing: 12
        Label {
            Layout.preferredWidth: 56
            text: line.box.kz || ""
            font.weight: Font.DemiBold
        }
        Label {
            Layout.fillWidth: true
            text: line.box.label || ""
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.preferredWidth: 300
            spacing: 12
            Item {
                Layout.fillWidth: true
            }
            Label {
                text: line.box.base || ""
            }
            Label {
                Layout.preferredWidth: 120
                horizontalAlignment: Text.AlignRight
                text: line.box.tax || ""
            }
        }
    }

    ColumnLayout {
        id: column
        width: view.width
        spacing: 8
        BooksHint {
            text: "Aus den Konten des Hauptbuchs (Soll-Versteuerung): Umsätze aus den Erlöskonten, Steuer aus den Umsatzsteuerkonten, Vorsteuer aus den Vorsteuerkonten. Kennzahlen nach dem Vordruck 2026, vor der Übermittlung gegen den Vordruck des Jahres prüfen. Übermittelt wird nicht aus Korvane."
        }
        Label {
            Layout.fillWidth: true
            visible: view.vat.cashNote.length > 0
            text: view.vat.cashNote
            color: AppTheme.theme.error
            wrapMode: Text.Wrap
        }
        Repeater {
            model: view.vat.boxes
            delegate: BoxLine {
                required property var modelData
                Layout.fillWidth: true
                objectName: "vatBox:" + modelData.kz
                box: modelData
            }
        }
        Rectangle {
            Layout.fillWidth: true
            height: 1
            color: AppTheme.theme.outlineVariant
        }
        BoxLine {
            objectName: "vatBox:83"
            Layout.fillWidth: true
            box: view.vat.payable
        }
        Label {
            objectName: "vatAgreement"
            Layout.fillWidth: true
            text: view.vat.agreement
            color: view.vat.deviates ? AppTheme.theme.error : AppTheme.theme.onSurface
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            visible: view.vat.unassigned.length > 0
            text: view.vat.unassigned
            color: AppTheme.theme.error
            wrapMode: Text.Wrap
        }
    }
}
