import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Bareinnahme buchen" / "Barausgabe buchen": one cash entry, checked by the
// cash book before it is booked.
PlainDialog {
    id: dialog
    property int questionId: 0
    property CashEntryModel editor: null
    property bool booked: false
    readonly property var form: editor ? editor.form : ({})
    signal answered(int id, bool confirmed, var values)
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(720, Overlay.overlay ? Overlay.overlay.width - 48 : 720)
    closePolicy: Popup.CloseOnEscape
    title: editor ? editor.title : ""

    function begin(id, model) {
        questionId = id;
        booked = false;
        editor = model;
        open();
    }
    onClosed: answered(questionId, booked, {})

    ColumnLayout {
        width: dialog.availableWidth
        spacing: 8
        FinanceDropdown {
            objectName: "cashKind"
            Layout.fillWidth: true
            label: "Art"
            model: dialog.editor ? dialog.editor.kinds : []
            value: dialog.form.kind
            onActivated: v => dialog.editor.setKind(v)
        }
        FinanceDropdown {
            objectName: "cashInvoice"
            visible: dialog.form.showInvoice === true
            Layout.fillWidth: true
            label: "Offene Rechnung"
            model: dialog.editor ? dialog.editor.invoices : []
            textRole: "text"
            valueRole: "id"
            value: dialog.form.invoiceId
            onActivated: v => dialog.editor.chooseInvoice(v)
        }
        FinanceDropdown {
            objectName: "cashExpenseChoice"
            visible: dialog.form.showExpense === true
            Layout.fillWidth: true
            label: "Offene Ausgabe"
            model: dialog.editor ? dialog.editor.expenses : []
            textRole: "text"
            valueRole: "id"
            value: dialog.form.expenseId
            onActivated: v => dialog.editor.chooseExpense(v)
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            DateField {
                objectName: "cashDate"
                width: 160
                label: "Datum"
                value: dialog.form.date || new Date()
                hasValue: true
                onPicked: d => dialog.editor.setDate(d)
            }
            DecimalField {
                objectName: "cashAmount"
                measure: "amount"
                width: 150
                label: "Betrag brutto"
                suffix: "€"
                value: dialog.form.amount || ""
                onEdited: v => dialog.editor.setAmount(v)
            }
            TextIn {
                objectName: "cashReceipt"
                width: 150
                label: "Belegnummer"
                value: dialog.form.receipt || ""
                onEdited: text => dialog.editor.setReceipt(text)
            }
            FinanceDropdown {
                objectName: "cashTaxRate"
                visible: dialog.form.showTax === true
                width: 100
                label: "USt"
                model: [{
                        "name": "19",
                        "label": "19 %"
                    }, {
                        "name": "7",
                        "label": "7 %"
                    }, {
                        "name": "0",
                        "label": "0 %"
                    }]
                value: dialog.form.taxRate
                onActivated: v => dialog.editor.setTaxRate(v)
            }
            FinanceDropdown {
                objectName: "cashCategory"
                visible: dialog.form.showCategory === true
                // Never narrower than its longest category.
                contentWidthPolicy: ComboBox.WidestText
                width: Math.max(240, implicitWidth)
                label: "Kategorie"
                model: dialog.editor ? dialog.editor.categories : []
                value: dialog.form.category
                onActivated: v => dialog.editor.setCategory(v)
            }
        }
        TextIn {
            objectName: "cashText"
            Layout.fillWidth: true
            label: "Buchungstext"
            value: dialog.form.text || ""
            onEdited: text => dialog.editor.setText(text)
        }
        Label {
            objectName: "cashGmbhNote"
            visible: dialog.form.gmbhNote === true
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Qt.alpha(AppTheme.theme.onSurface, 0.75)
            text: "Bei einer GmbH gibt es keine Privatentnahme; Bargeld an Gesellschafter über das Verrechnungskonto buchen (Konto mit der Steuerberatung abstimmen)."
        }
        Repeater {
            model: dialog.editor ? dialog.editor.hints : []
            delegate: Label {
                required property string modelData
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: modelData
            }
        }
        Repeater {
            model: dialog.editor ? dialog.editor.errors : []
            delegate: Label {
                required property string modelData
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: modelData
                color: AppTheme.theme.error
            }
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "cashCancel"
            text: "Abbrechen"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        FilledButton {
            objectName: "cashBook"
            text: "Buchen"
            onClicked: {
                if (dialog.editor.book()) {
                    dialog.booked = true;
                    dialog.close();
                }
            }
        }
    }
}
