import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The article editor on a working copy: texts, prices, unit, tax key and
// the service flag; "Speichern", "Löschen" (asks first) and "Abbrechen".
PlainDialog {
    id: dialog
    property StoreContext storeContext: null
    readonly property alias editor: editorModel
    readonly property var form: editorModel.form
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(600, Overlay.overlay ? Overlay.overlay.width - 32 : 600)
    height: Math.min(560, Overlay.overlay ? Overlay.overlay.height - 32 : 560)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: editorModel.title

    ArticleEditorModel {
        id: editorModel
        storeContext: dialog.storeContext
        onFinished: dialog.close()
        onAsk: (id, kind, content) => {
            confirm.questionId = id;
            confirm.title = content.title;
            confirm.message = content.message;
            confirm.ok = content.ok;
            confirm.danger = content.danger === true;
            confirm.ask();
        }
    }

    function openFor(articleId) {
        editorModel.start(articleId);
        open();
    }

    ConfirmDialog {
        id: confirm
        property int questionId: 0
        objectName: "articleConfirm"
        onFinished: ok => editorModel.answer(questionId, ok)
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        clip: true
        contentWidth: availableWidth
        Flow {
            width: Math.min(560, scroll.availableWidth)
            spacing: 12
            TextIn {
                objectName: "articleName"
                width: Math.min(380, parent.width)
                label: "Bezeichnung *"
                value: dialog.form.name
                onEdited: text => editorModel.set("name", text)
            }
            TextIn {
                objectName: "articleNumber"
                width: 140
                label: "Artikelnummer"
                hint: "automatisch"
                value: dialog.form.number
                onEdited: text => editorModel.set("number", text)
            }
            TextIn {
                width: parent.width
                label: "Beschreibung"
                lines: 4
                value: dialog.form.description
                onEdited: text => editorModel.set("description", text)
            }
            DecimalField {
                objectName: "articlePrice"
                width: 170
                label: "Verkaufspreis netto"
                measure: "price"
                suffix: "€"
                negativeAllowed: true
                value: dialog.form.price
                onEdited: v => editorModel.setPrice(v)
            }
            DecimalField {
                objectName: "articlePurchasePrice"
                width: 170
                label: "Einkaufspreis netto"
                measure: "price"
                suffix: "€"
                negativeAllowed: true
                value: dialog.form.purchasePrice
                onEdited: v => editorModel.setPurchasePrice(v)
            }
            UnitField {
                width: 140
                value: dialog.form.unitCode
                onChosen: code => editorModel.setUnit(code)
            }
            TaxKeyField {
                width: Math.min(300, parent.width)
                value: dialog.form.taxKey
                onChosen: key => editorModel.setTaxKey(key)
            }
            FilterChip {
                objectName: "articleService"
                text: "Dienstleistung"
                selected: dialog.form.isService === true
                onClicked: editorModel.setService(!selected)
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "articleDelete"
            visible: !editorModel.isNew
            text: "Löschen"
            flat: true
            onClicked: editorModel.remove()
        }
        Button {
            text: "Abbrechen"
            flat: true
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "articleSave"
            text: "Speichern"
            onClicked: editorModel.save()
        }
    }
}
