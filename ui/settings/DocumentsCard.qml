import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Belege und Fristen": payment and validity days, the XRechnung syntax,
// the rounding limit, reminder deadline, fees and texts.
SectionCard {
    id: card
    property SettingsModel settings: null
    readonly property var f: settings ? settings.fields : ({})
    title: "Belege und Fristen"

    // Whole numbers: a text that is none changes nothing and stays as typed.
    component Days: TextIn {
        id: days
        property string key
        property SettingsModel settings: null
        property var values: ({})
        objectName: "doc:" + key
        width: 200
        value: values[key] || ""
        onEdited: t => settings.setInteger(key, t)
    }
    component Amount: DecimalField {
        property string key
        property SettingsModel settings: null
        property var values: ({})
        objectName: "doc:" + key
        measure: "amount"
        suffix: "€"
        negativeAllowed: true
        value: values[key] || ""
        onEdited: v => settings.setAmount(key, v)
    }
    component Day: DateField {
        property string key
        property SettingsModel settings: null
        property var values: ({})
        objectName: "doc:" + key
        clearable: true
        hasValue: values[key + "Set"] === true
        value: values[key] || new Date(NaN)
        onPicked: d => settings.setDate(key, d)
        onCleared: settings.clearDate(key)
    }

    Flow {
        Layout.fillWidth: true
        spacing: 12
        Days {
            key: "defaultPaymentDays"
            settings: card.settings
            values: card.f
            label: "Zahlungsziel (Tage)"
        }
        Day {
            key: "ownExemptionUntil"
            settings: card.settings
            values: card.f
            width: 240
            label: "Eigene Freistellung § 48b EStG bis"
        }
        Days {
            key: "offerValidityDays"
            settings: card.settings
            values: card.f
            label: "Angebot gültig (Tage)"
        }
        ColumnLayout {
            width: 260
            spacing: 2
            Label {
                text: "XRechnung-Format (Standard)"
                font.pixelSize: 12
            }
            DropDown {
                objectName: "doc:xrechnungSyntax"
                Layout.fillWidth: true
                textRole: "label"
                valueRole: "value"
                model: [
                    { "label": "CII (Standard, empfohlen)", "value": "cii" },
                    { "label": "UBL", "value": "ubl" }
                ]
                currentIndex: card.f.xrechnungIndex || 0
                onChosen: (index, value) => card.settings.setChoice("xrechnungSyntax", value)
            }
        }
        Amount {
            key: "roundingLimit"
            settings: card.settings
            values: card.f
            width: 380
            label: "Rundungsdifferenz automatisch ausbuchen bis (0 = aus)"
        }
        Days {
            key: "reminderDays"
            settings: card.settings
            values: card.f
            label: "Mahnfrist (Tage)"
        }
        Amount {
            key: "reminderFee1"
            settings: card.settings
            values: card.f
            width: 200
            label: "Gebühr Zahlungserinnerung"
        }
        Amount {
            key: "reminderFee2"
            settings: card.settings
            values: card.f
            width: 170
            label: "Gebühr 1. Mahnung"
        }
        Amount {
            key: "reminderFee3"
            settings: card.settings
            values: card.f
            width: 190
            label: "Gebühr letzte Mahnung"
        }
    }
    Repeater {
        model: ["Zahlungserinnerung", "Mahnung", "Letzte Mahnung"]
        delegate: TextIn {
            required property int index
            required property string modelData
            objectName: "doc:reminderText" + (index + 1)
            Layout.fillWidth: true
            // The default text's long lines stay inside the card.
            clip: true
            lines: 4
            label: "Text " + modelData + " (leer = Standard; {Frist}, {Rechnungen})"
            value: card.f["reminderText" + (index + 1)] || ""
            hint: card.f["reminderHint" + (index + 1)] || ""
            onEdited: t => card.settings.setReminderText(index + 1, t)
        }
    }
}
