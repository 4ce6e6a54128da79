import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Auswertungen" until its page comes: a list of entries (each a title, a
// line of text, an icon and what a tap does), the tax-audit export of a
// year, and the period lock with this page's own copy of the automatic day.
DestinationPage {
    id: page
    readonly property alias tools: tools
    readonly property alias autoLock: autoLock

    // Later screens add their entries here and their action to `run`.
    readonly property var entries: [{
            "key": "ledger",
            "title": "Hauptbuch",
            "text": "Journal, Kontoblatt, Summen- und Saldenliste, freie Buchungen, Abgleich mit der Kanzlei, Umsatzsteuer und Abschluss",
            "icon": "menu_book"
        }, {
            "key": "audit",
            "title": "Änderungsprotokoll",
            "text": "Jede Änderung an Daten und Einstellungen, mit Filtern und als CSV",
            "icon": "history"
        }, {
            "key": "procedure",
            "title": "Verfahrensdokumentation",
            "text": "Entwurf der Verfahrensdokumentation (GoBD) als HTML-Datei",
            "icon": "description"
        }]
    function run(key) {
        if (key === "ledger")
            ShellScope.shell.push(ledgerPage, {
                    "storeContext": page.storeContext
                });
        else if (key === "audit")
            ShellScope.shell.push(auditPage, {
                    "storeContext": page.storeContext
                });
        else if (key === "procedure")
            tools.procedureDoc(page);
    }
    Component {
        id: ledgerPage
        LedgerPage {
        }
    }
    Component {
        id: auditPage
        AuditLogPage {
        }
    }
    GobdTools {
        id: tools
        storeContext: page.storeContext
    }
    AutoLockSetting {
        id: autoLock
        storeContext: page.storeContext
    }

    SectionCard {
        Layout.fillWidth: true
        title: "Bücher und GoBD"
        Repeater {
            model: page.entries
            delegate: ItemDelegate {
                id: entry
                required property var modelData
                objectName: "report:" + modelData.key
                Layout.fillWidth: true
                enabled: page.hasStore && ShellScope.shell !== null
                onClicked: page.run(modelData.key)
                contentItem: RowLayout {
                    spacing: 12
                    Icon {
                        name: entry.modelData.icon
                        size: 22
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            Layout.fillWidth: true
                            text: entry.modelData.title
                            font.weight: Font.Medium
                        }
                        Label {
                            Layout.fillWidth: true
                            text: entry.modelData.text
                            font.pixelSize: 12
                            color: AppTheme.theme.onSurfaceVariant
                            wrapMode: Text.Wrap
                        }
                    }
                    Icon {
                        name: "chevron_right"
                        size: 20
                    }
                }
            }
        }
    }

    SectionCard {
        Layout.fillWidth: true
        title: "Export für die Betriebsprüfung"
        Label {
            Layout.fillWidth: true
            text: "Die Tabellen des Jahres mit ihrer Beschreibung (GDPdU), das festgeschriebene Journal und eine Erläuterung als ZIP-Datei (§ 147 Abs. 6 AO)."
            font.pixelSize: 12
            color: AppTheme.theme.onSurfaceVariant
            wrapMode: Text.Wrap
        }
        RowLayout {
            spacing: 12
            SpinBox {
                id: auditYear
                objectName: "auditYear"
                from: 2000
                to: 2100
                value: page.hasStore ? page.storeContext.today().getFullYear() : 2000
                textFromValue: (v, locale) => String(v)
                valueFromText: (text, locale) => parseInt(text)
                editable: true
            }
            FilledButton {
                objectName: "taxAuditExport"
                enabled: page.hasStore && !tools.busy
                text: tools.busy ? "Export läuft …" : "Exportieren"
                icon.name: "archive"
                onClicked: tools.taxAuditYear(auditYear.value)
            }
        }
    }

    PeriodLockSection {
        objectName: "periodLockSection"
        Layout.fillWidth: true
        visible: page.hasStore
        storeContext: page.storeContext
        autoLockDay: autoLock.day
        onAutoLockDayChosen: day => autoLock.day = day
        FilledButton {
            objectName: "autoLockSave"
            enabled: autoLock.canSave
            text: "Speichern"
            onClicked: autoLock.save()
        }
    }
}
