import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Auswertungen und Steuern": the figures of one month, quarter or year and
// the exports for the tax consultant.
DestinationPage {
    id: page
    readonly property alias reports: reports
    heading: "Auswertungen und Steuern"

    ReportsPageModel {
        id: reports
        storeContext: page.storeContext
    }
    DatevUploadDialog {
        id: uploadDialog
        storeContext: page.storeContext
    }

    // Period control.
    RowLayout {
        objectName: "periodControl"
        Layout.fillWidth: true
        spacing: 8
        SegmentedChoice {
            name: "period"
            options: ["Monat", "Quartal", "Jahr"]
            current: reports.period
            onPicked: index => reports.period = index
        }
        ToolButton {
            objectName: "periodBack"
            contentItem: Icon {
                name: "chevron_left"
                size: 24
            }
            onClicked: reports.shift(-1)
        }
        Label {
            objectName: "periodLabel"
            text: reports.label
            font.pixelSize: 20
            font.weight: Font.Medium
        }
        ToolButton {
            objectName: "periodForward"
            contentItem: Icon {
                name: "chevron_right"
                size: 24
            }
            onClicked: reports.shift(1)
        }
    }

    SectionCard {
        objectName: "vatCard"
        Layout.fillWidth: true
        title: reports.vatTitle
        Repeater {
            model: reports.vatRows
            delegate: RowLayout {
                required property var modelData
                Layout.fillWidth: true
                Label {
                    Layout.preferredWidth: 60
                    text: modelData.box
                }
                Label {
                    Layout.fillWidth: true
                    text: modelData.label
                    elide: Text.ElideRight
                }
                Label {
                    text: modelData.amount
                }
            }
        }
        Label {
            visible: reports.vatRows.length === 0
            text: "Keine Umsätze im Zeitraum."
        }
        MenuSeparator {
            Layout.fillWidth: true
        }
        Repeater {
            model: reports.vatSums
            delegate: SumRow {
                required property var modelData
                Layout.fillWidth: true
                label: modelData.label
                amount: modelData.amount
                bold: modelData.bold
            }
        }
        Label {
            Layout.fillWidth: true
            text: "Werte zur Übernahme in ELSTER. Kennzahlen gegen das aktuelle Formular prüfen; die Übermittlung erfolgt (noch) nicht aus der Software."
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: AppTheme.theme.onSurfaceVariant
        }
    }

    SectionCard {
        objectName: "overviewCard"
        Layout.fillWidth: true
        title: reports.overviewTitle
        CompareTable {
            Layout.fillWidth: true
            rows: reports.overviewRows
        }
    }

    ResultCard {
        objectName: "resultCard"
        Layout.fillWidth: true
        model: reports.resultCard
        storeContext: page.storeContext
    }

    ConstructionTaxCard {
        objectName: "constructionTaxCard"
        Layout.fillWidth: true
        model: reports.taxCard
    }

    SectionCard {
        objectName: "gobdCard"
        Layout.fillWidth: true
        title: "GoBD und Betriebsprüfung"
        Flow {
            Layout.fillWidth: true
            spacing: 8
            OutlinedButton {
                objectName: "auditLog"
                visible: reports.hooks.auditLog
                iconName: "history"
                text: "Änderungsprotokoll"
                onClicked: reports.openAuditLog(page)
            }
            OutlinedButton {
                objectName: "procedureDoc"
                visible: reports.hooks.procedureDoc
                iconName: "description"
                text: "Verfahrensdokumentation erstellen"
                onClicked: reports.procedureDoc(page)
            }
            OutlinedButton {
                objectName: "taxAudit"
                visible: reports.hooks.taxAudit
                iconName: "archive"
                text: "Datenexport Betriebsprüfung " + reports.label
                onClicked: reports.taxAudit(page)
            }
            Label {
                objectName: "lockText"
                height: 40
                verticalAlignment: Text.AlignVCenter
                text: reports.lockText
            }
        }
    }

    SectionCard {
        objectName: "controllingCard"
        Layout.fillWidth: true
        title: "Steuerung"
        Flow {
            Layout.fillWidth: true
            spacing: 8
            TonalButton {
                objectName: "liquidity"
                visible: reports.hooks.liquidity
                text: "Liquiditätsvorschau (8 Wochen)"
                onClicked: reports.openLiquidity(page)
            }
            TonalButton {
                objectName: "projectCalc"
                text: "Nachkalkulation je Projekt"
                enabled: ShellScope.shell !== null
                onClicked: ShellScope.shell.push(calcPage, {
                        "storeContext": page.storeContext
                    })
            }
            TonalButton {
                objectName: "ledger"
                visible: reports.financeRead && reports.hooks.ledger
                text: "Hauptbuch (Journal, Kontoblatt, Saldenliste)"
                onClicked: reports.openLedger(page)
            }
            TonalButton {
                objectName: "controlling"
                visible: reports.financeRead && reports.hooks.controlling
                text: "Controlling (Plan, Liquidität 12 Monate, Kennzahlen)"
                onClicked: reports.openControlling(page)
            }
        }
    }
    Component {
        id: calcPage
        ProjectCalcPage {
        }
    }

    SectionCard {
        objectName: "consultantCard"
        Layout.fillWidth: true
        title: "Steuerberater"
        Flow {
            Layout.fillWidth: true
            spacing: 8
            OutlinedButton {
                objectName: "datevBookings"
                tonal: true
                iconName: "download"
                text: "DATEV-Buchungsstapel exportieren"
                enabled: page.hasStore
                onClicked: reports.exportBookings(page)
            }
            FilledButton {
                objectName: "datevPackage"
                text: "DATEV-Paket mit Belegbildern"
                enabled: page.hasStore
                onClicked: reports.exportPackage(page)
            }
            FilledButton {
                objectName: "datevUpload"
                text: "Belege an DATEV übertragen (" + reports.label + ")"
                enabled: page.hasStore
                onClicked: uploadDialog.openFor(reports.startIso, reports.endIso, reports.label)
            }
            OutlinedButton {
                objectName: "receiptsZip"
                iconName: "folder_zip"
                text: "Alle Belege als ZIP (PDF, XRechnung, Ausgabenbelege, Liste)"
                enabled: page.hasStore
                onClicked: reports.exportArchive(page)
            }
        }
        Label {
            visible: reports.consultantMissing
            Layout.fillWidth: true
            text: "Berater- und Mandantennummer in den Einstellungen eintragen."
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            text: "Kontenzuordnung vor dem ersten Export mit der Kanzlei abstimmen."
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "sealingText"
            Layout.fillWidth: true
            text: reports.sealingText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: AppTheme.theme.onSurfaceVariant
        }
    }

    SectionCard {
        objectName: "openItemsCard"
        Layout.fillWidth: true
        title: reports.openTitle
        Repeater {
            model: reports.openItems
            delegate: DocTile {
                required property var modelData
                Layout.fillWidth: true
                docId: modelData.docId
                title: modelData.title
                subtitle: modelData.subtitle
                status: modelData.status
                overdue: modelData.overdue
                expired: modelData.expired
                amount: modelData.amount
                openText: modelData.openText
            }
        }
        MenuSeparator {
            visible: reports.openItems.length > 0
            Layout.fillWidth: true
        }
        SumRow {
            visible: reports.openItems.length > 0
            Layout.fillWidth: true
            label: "Summe offen"
            amount: reports.openSum
            bold: true
        }
        Label {
            visible: reports.openItems.length === 0
            text: "Keine offenen Rechnungen."
        }
    }
}
