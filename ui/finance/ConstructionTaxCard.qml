import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The construction withholding tax of the period; no room at all when it
// has nothing to show.
SectionCard {
    id: card
    property ConstructionTaxCardModel model: null
    readonly property bool shown: model !== null && model.shown
    visible: shown
    Layout.preferredHeight: shown ? implicitHeight : 0
    title: "Bauabzugsteuer (§§ 48 bis 48c EStG)"

    Label {
        objectName: "ownCertificateWarning"
        visible: card.shown && card.model.warning.length > 0
        Layout.fillWidth: true
        text: card.model ? card.model.warning : ""
        wrapMode: Text.Wrap
        color: AppTheme.theme.error
    }
    ColumnLayout {
        visible: card.shown && card.model.missing.length > 0
        Layout.fillWidth: true
        Label {
            text: "Einbehalt fehlt (" + (card.model ? card.model.missing.length : 0) + ")"
            font.weight: Font.Medium
        }
        Repeater {
            model: card.model ? card.model.missing : []
            delegate: SumRow {
                required property var modelData
                Layout.fillWidth: true
                label: modelData.label
                amount: modelData.amount
            }
        }
        MenuSeparator {
            Layout.fillWidth: true
        }
    }
    ColumnLayout {
        visible: card.shown && card.model.withheld.length > 0
        Layout.fillWidth: true
        Label {
            Layout.fillWidth: true
            text: "Von uns einbehalten, beim Finanzamt anzumelden und abzuführen (§ 48a EStG)"
            wrapMode: Text.Wrap
            font.weight: Font.Medium
        }
        Repeater {
            model: card.model ? card.model.withheld : []
            delegate: SumRow {
                required property var modelData
                Layout.fillWidth: true
                label: modelData.label
                amount: modelData.amount
            }
        }
        SumRow {
            Layout.fillWidth: true
            label: "Summe abzuführen"
            amount: card.model ? card.model.withheldSum : "0"
            bold: true
        }
        MenuSeparator {
            Layout.fillWidth: true
        }
    }
    ColumnLayout {
        visible: card.shown && card.model.byClients.length > 0
        Layout.fillWidth: true
        Label {
            Layout.fillWidth: true
            text: "Von Auftraggebern einbehalten, auf unsere Steuern anrechenbar (§ 48c EStG)"
            wrapMode: Text.Wrap
            font.weight: Font.Medium
        }
        Repeater {
            model: card.model ? card.model.byClients : []
            delegate: SumRow {
                required property var modelData
                Layout.fillWidth: true
                label: modelData.label
                amount: modelData.amount
            }
        }
        SumRow {
            Layout.fillWidth: true
            label: "Summe anrechenbar"
            amount: card.model ? card.model.byClientsSum : "0"
            bold: true
        }
    }
    Label {
        Layout.fillWidth: true
        text: "Grenzen und Fristen nach §§ 48 bis 48c EStG; Anmeldung beim Finanzamt des Leistenden. Mit der Steuerkanzlei abstimmen."
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: AppTheme.theme.onSurfaceVariant
    }
}
