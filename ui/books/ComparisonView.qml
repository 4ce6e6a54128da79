import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The trial balance against the tax consultant's balance list of the period's end.
ColumnLayout {
    id: view
    required property LedgerPageState ledger
    signal saveFile(string fileName, var bytes)
    spacing: 8

    Flow {
        Layout.fillWidth: true
        spacing: 8
        FilledButton {
            objectName: "advisorLoad"
            text: "Saldenliste der Kanzlei"
            icon.name: "upload"
            onClicked: view.ledger.loadAdvisor()
        }
        FilterChip {
            objectName: "personsAsSum"
            text: "Personenkonten als Summe"
            selected: view.ledger.personsAsSum
            onClicked: view.ledger.personsAsSum = !view.ledger.personsAsSum
        }
        Button {
            objectName: "comparisonCsv"
            visible: view.ledger.comparison.count > 0
            flat: true
            text: "Abweichungen als CSV"
            icon.name: "download"
            onClicked: view.saveFile(view.ledger.comparison.csvName(), view.ledger.comparison.csvBytes())
        }
    }
    BooksHint {
        text: "Die Summen- und Saldenliste der Kanzlei zum Ende des gewählten Zeitraums (CSV) mit dem Hauptbuch vergleichen. Gezeigt werden Konten mit Abweichung, Saldo Soll positiv."
    }
    Label {
        objectName: "comparisonStatus"
        Layout.fillWidth: true
        visible: view.ledger.comparison.loaded
        text: view.ledger.comparison.status
        wrapMode: Text.Wrap
    }
    ListView {
        objectName: "comparisonList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        model: view.ledger.comparison
        delegate: BookRowDelegate {
            leadingWidth: 80
            trailingWidth: 140
            onClicked: view.ledger.comparison.open(index)
        }
        EmptyState {
            anchors.fill: parent
            visible: !view.ledger.comparison.loaded
            icon: "compare_arrows"
            text: "Noch keine Saldenliste der Kanzlei geladen."
        }
    }
}
