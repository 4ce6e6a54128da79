import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The card "Projektdaten": name, number, client, buyer reference, tax and
// retention. Texts are saved once typing stops, on Enter or when the field
// is left; choices at once.
SectionCard {
    id: card
    property ProjectPageModel project: null
    readonly property alias fields: cardModel
    readonly property var values: cardModel.values
    readonly property bool editable: project !== null && project.canWrite
    title: "Projektdaten"

    ProjectDataCardModel {
        id: cardModel
        project: card.project
    }

    Flow {
        Layout.fillWidth: true
        spacing: 12
        SavingTextField {
            objectName: "projectName"
            width: Math.min(360, card.width - 32)
            label: "Projektname"
            value: card.values.name || ""
            enabled: card.editable
            onEdited: t => cardModel.setText("name", t)
            onCommitted: card.project.commitEdits()
        }
        SavingTextField {
            objectName: "projectNumber"
            width: Math.min(220, card.width - 32)
            label: "Projekt-/Vergabenummer"
            value: card.values.number || ""
            enabled: card.editable
            onEdited: t => cardModel.setText("number", t)
            onCommitted: card.project.commitEdits()
        }
        ColumnLayout {
            width: Math.min(320, card.width - 32)
            spacing: 2
            Label {
                text: "Auftraggeber"
                font.pixelSize: 12
            }
            DropDown {
                objectName: "projectClient"
                Layout.fillWidth: true
                enabled: card.editable
                model: cardModel.clients
                textRole: "label"
                valueRole: "id"
                currentIndex: cardModel.clientIndex
                onChosen: index => cardModel.chooseClient(index)
            }
        }
        SavingTextField {
            objectName: "projectBuyerReference"
            width: Math.min(240, card.width - 32)
            label: "Leitweg-ID / Bestellnummer"
            value: card.values.buyerReference || ""
            enabled: card.editable
            onEdited: t => cardModel.setText("buyerReference", t)
            onCommitted: card.project.commitEdits()
        }
        TaxKeyField {
            objectName: "projectTaxKey"
            width: Math.min(260, card.width - 32)
            value: card.values.taxKey || "standard19"
            fieldEnabled: card.editable
            onChosen: key => cardModel.setTaxKey(key)
        }
        SavingDecimalField {
            objectName: "projectRetention"
            width: 150
            label: "Sicherheitseinbehalt"
            suffix: "%"
            measure: "percent"
            value: card.values.retention || ""
            fieldEnabled: card.editable
            onEdited: v => cardModel.setRetention(v)
            onCommitted: card.project.commitEdits()
        }
    }
}
