import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Steuern": small business, cash accounting, the tax key new records start
// with, the chart of accounts.
SectionCard {
    id: card
    property SettingsModel settings: null
    readonly property var f: settings ? settings.fields : ({})
    title: "Steuern"

    component TitledSwitch: RowLayout {
        id: line
        property string title
        property string subtitle
        property alias checked: toggle.checked
        signal toggled(bool on)
        Layout.fillWidth: true
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                text: line.title
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            Label {
                text: line.subtitle
                font.pixelSize: 12
                color: AppTheme.theme.onSurfaceVariant
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
        }
        Switch {
            id: toggle
            objectName: line.objectName + "Switch"
            onToggled: line.toggled(checked)
        }
    }

    TitledSwitch {
        objectName: "smallBusiness"
        title: "Kleinunternehmer nach § 19 UStG"
        subtitle: "Keine Umsatzsteuer auf Belegen, Hinweis nach § 19 UStG wird gedruckt."
        checked: card.f.smallBusiness === true
        onToggled: on => card.settings.setFlag("smallBusiness", on)
    }
    TitledSwitch {
        objectName: "cashAccounting"
        title: "Ist-Versteuerung (§ 20 UStG)"
        subtitle: "Umsatzsteuer erst bei Zahlungseingang. Aus = Soll-Versteuerung nach Rechnungsdatum."
        checked: card.f.cashAccounting === true
        onToggled: on => card.settings.setFlag("cashAccounting", on)
    }
    Flow {
        Layout.fillWidth: true
        spacing: 12
        TaxKeyField {
            objectName: "defaultTaxKey"
            width: 300
            value: card.f.defaultTaxKey || "standard19"
            onChosen: key => card.settings.setChoice("defaultTaxKey", key)
        }
        ColumnLayout {
            width: 160
            spacing: 2
            Label {
                text: "Kontenrahmen"
                font.pixelSize: 12
            }
            DropDown {
                objectName: "chartOfAccounts"
                Layout.fillWidth: true
                textRole: "label"
                valueRole: "value"
                model: [
                    { "label": "SKR 03", "value": "SKR03" },
                    { "label": "SKR 04", "value": "SKR04" }
                ]
                currentIndex: card.f.chartIndex || 0
                onChosen: (index, value) => card.settings.setChoice("chartOfAccounts", value)
            }
        }
    }
    OutlinedButton {
        objectName: "openAccounts"
        visible: card.settings !== null && card.settings.canOpenAccounts
        iconName: "account_tree"
        text: "Kontenplan"
        onClicked: card.settings.openAccounts(card)
    }
}
