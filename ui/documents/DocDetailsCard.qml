import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Angaben": dates, language, payment terms and subject; which controls
// appear depends on the type, and all are disabled once the document is final.
SectionCard {
    id: card
    property DocPageModel editor
    readonly property var info: editor.meta
    readonly property bool editable: info.editable === true
    title: "Angaben"

    function has(d) {
        return d instanceof Date && !isNaN(d.getTime());
    }

    Flow {
        Layout.fillWidth: true
        spacing: 8
        DateField {
            objectName: "docDate"
            // As wide as its label at least ("Auftragsbestätigungsdatum").
            width: Math.max(150, implicitWidth)
            label: card.info.dateLabel || ""
            value: card.info.date
            hasValue: card.has(card.info.date)
            fieldEnabled: card.editable
            onPicked: d => card.editor.setDate("date", d)
        }
        ColumnLayout {
            objectName: "docLanguage"
            width: 130
            spacing: 2
            Label {
                text: "Sprache"
                font.pixelSize: 12
            }
            DropDown {
                objectName: "docLanguageBox"
                Layout.fillWidth: true
                enabled: card.editable
                model: [{
                        "value": "de",
                        "label": "Deutsch"
                    }, {
                        "value": "en",
                        "label": "Englisch"
                    }]
                textRole: "label"
                valueRole: "value"
                currentIndex: card.info.language === "en" ? 1 : 0
                onChosen: (index, value) => card.editor.setLanguage(value)
            }
        }
        Repeater {
            model: card.info.showService === true ? [["deliveryDate", "Leistungsdatum"], ["periodStart", "Zeitraum von"], ["periodEnd", "Zeitraum bis"]] : []
            delegate: DateField {
                required property var modelData
                width: Math.max(150, implicitWidth)
                label: modelData[1]
                value: card.info[modelData[0]]
                hasValue: card.has(card.info[modelData[0]])
                fieldEnabled: card.editable
                clearable: true
                onPicked: d => card.editor.setDate(modelData[0], d)
                onCleared: card.editor.clearDate(modelData[0])
            }
        }
        DateField {
            visible: card.info.showValidity === true
            width: Math.max(150, implicitWidth)
            label: "Gültig bis"
            value: card.info.validUntil
            hasValue: card.has(card.info.validUntil)
            fieldEnabled: card.editable
            clearable: true
            onPicked: d => card.editor.setDate("validUntil", d)
            onCleared: card.editor.clearDate("validUntil")
        }
        Button {
            objectName: "paymentTermMenu"
            visible: card.info.showTerms === true
            text: "Zahlungsbedingung"
            icon.name: "schedule"
            ToolTip.text: "Zahlungsbedingung übernehmen"
            ToolTip.visible: hovered
            onClicked: termMenu.open()
            FitMenu {
                id: termMenu
                Repeater {
                    model: card.info.terms || []
                    delegate: MenuItem {
                        required property var modelData
                        required property int index
                        text: modelData
                        onTriggered: card.editor.applyPaymentTerm(index)
                    }
                }
            }
        }
        DateField {
            objectName: "dueDate"
            visible: card.info.invoiceLike === true
            width: Math.max(150, implicitWidth)
            label: "Fällig am"
            value: card.info.dueDate
            hasValue: card.has(card.info.dueDate)
            fieldEnabled: card.editable
            clearable: true
            onPicked: d => card.editor.setDate("dueDate", d)
            onCleared: card.editor.clearDate("dueDate")
        }
        DecimalField {
            measure: "percent"
            visible: card.info.invoiceLike === true
            width: 100
            label: "Skonto"
            suffix: "%"
            value: card.info.skonto || ""
            fieldEnabled: card.editable
            onEdited: v => card.editor.setSkonto(v)
        }
        TextIn {
            visible: card.info.invoiceLike === true
            width: 110
            label: "Skonto-Tage"
            value: card.info.skontoDays || ""
            fieldEnabled: card.editable
            onEdited: t => card.editor.setSkontoDays(t)
        }
        DecimalField {
            measure: "percent"
            visible: card.info.showRetention === true
            width: 150
            label: "Sicherheitseinbehalt"
            suffix: "%"
            value: card.info.retention || ""
            fieldEnabled: card.editable
            onEdited: v => card.editor.setRetention(v)
        }
    }
    RowLayout {
        Layout.fillWidth: true
        // Made anew when a template was inserted, also while it has the focus.
        Loader {
            id: subject
            readonly property int revision: card.editor.textRevision
            onRevisionChanged: {
                active = false;
                active = true;
            }
            Layout.preferredWidth: 520
            Layout.fillWidth: true
            sourceComponent: TextIn {
                objectName: "subject"
                label: "Betreff"
                value: card.info.subject || ""
                fieldEnabled: card.editable
                onEdited: t => card.editor.setText("subject", t)
            }
        }
        TemplateMenu {
            visible: card.editable && templates.length > 0
            templates: card.editable ? card.editor.templatesFor("subject") : []
            kindLabel: "Betreff"
            onPicked: id => card.editor.insertTemplate("subject", id)
        }
    }
}
