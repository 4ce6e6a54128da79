import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The manual bookings of the period: transfers, opening and closing
// bookings, each with its menu; new bookings and the opening balances import.
ColumnLayout {
    id: view
    required property LedgerPageState ledger
    signal editBooking(string bookingId)
    spacing: 8

    Flow {
        Layout.fillWidth: true
        spacing: 8
        visible: view.ledger.canWrite
        FilledButton {
            objectName: "newBooking"
            text: "Buchung"
            icon.name: "add"
            onClicked: view.editBooking("")
        }
        Button {
            objectName: "openingImport"
            text: "Eröffnungsbuchungen aus Saldenliste"
            icon.name: "upload"
            onClicked: view.ledger.importOpening()
        }
    }
    BooksHint {
        text: "Umbuchungen, Eröffnungs- und Abschlussbuchungen mit Beleg. Bis zur Festschreibung änderbar, danach nur per Storno (Gegenbuchung). Freie Buchungen gehen mit dem DATEV-Buchungsstapel an die Kanzlei, Eröffnungsbuchungen nicht."
    }
    ListView {
        objectName: "bookingsList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        model: view.ledger.bookings
        delegate: BookRowDelegate {
            onMenuChosen: (key, value) => {
                if (value === "edit")
                    view.editBooking(key);
                else
                    view.ledger.bookings.act(key, value);
            }
        }
        EmptyState {
            anchors.fill: parent
            visible: view.ledger.bookings.count === 0
            icon: "sticky_note_2"
            text: "Keine freien Buchungen im Zeitraum."
        }
    }
}
