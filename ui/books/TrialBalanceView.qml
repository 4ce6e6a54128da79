import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The trial balance of the period, cumulated from the start of the fiscal year.
ColumnLayout {
    id: view
    required property LedgerPageState ledger
    signal saveFile(string fileName, var bytes)
    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        Label {
            objectName: "susaHeading"
            Layout.fillWidth: true
            text: view.ledger.trialBalance.heading
            font.weight: Font.Medium
            wrapMode: Text.Wrap
        }
        Button {
            objectName: "susaCsv"
            flat: true
            enabled: view.ledger.trialBalance.count > 0
            text: "Als CSV"
            icon.name: "download"
            onClicked: view.saveFile(view.ledger.trialBalance.csvName(), view.ledger.trialBalance.csvBytes())
        }
    }
    BooksHint {
        text: "EB-Wert aus den Eröffnungsbuchungen, sonst Saldovortrag der Bestandskonten. Zeitraum und kumuliert ab Beginn des Wirtschaftsjahres. * = enthält noch nicht festgeschriebene Buchungen. Ein Klick öffnet das Kontoblatt."
    }
    ListView {
        objectName: "susaList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        model: view.ledger.trialBalance
        delegate: BookRowDelegate {
            leadingWidth: 64
            trailingWidth: 140
            onClicked: view.ledger.trialBalance.open(index)
        }
        EmptyState {
            anchors.fill: parent
            visible: view.ledger.trialBalance.count === 0
            icon: "table_chart"
            text: "Keine Buchungen im Zeitraum."
        }
    }
}
