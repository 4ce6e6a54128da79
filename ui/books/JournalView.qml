import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The journal of the period: committed bookings with their number, the
// others as a preview; a search over number, accounts, document and text.
ColumnLayout {
    id: view
    required property LedgerPageState ledger
    spacing: 8

    SearchHeader {
        objectName: "journalSearch"
        Layout.fillWidth: true
        Layout.leftMargin: -16
        Layout.rightMargin: -16
        hint: "Nummer, Konto, Beleg, Text"
        onSearched: text => view.ledger.journal.query = text
    }
    BooksHint {
        text: "Festgeschriebene Buchungen tragen ihre Buchungsnummer aus dem Journal, die übrigen sind eine Vorschau und bekommen die Nummer beim Festschreiben."
    }
    ListView {
        objectName: "journalList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        model: view.ledger.journal
        delegate: BookRowDelegate {
            leadingWidth: 70
        }
        EmptyState {
            anchors.fill: parent
            visible: view.ledger.journal.count === 0
            icon: "menu_book"
            text: "Keine Buchungen im Zeitraum."
        }
    }
}
