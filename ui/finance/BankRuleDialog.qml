import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Bankregel": conditions and allocation of one booking rule, on a copy.
PlainDialog {
    id: dialog
    property int questionId: 0
    property BankRuleEditorModel editor: null
    property bool taken: false
    readonly property var form: editor ? editor.form : ({})
    signal answered(int id, bool confirmed, var values)
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(640, Overlay.overlay ? Overlay.overlay.width - 48 : 640)
    height: Math.min(implicitHeight, Overlay.overlay ? Overlay.overlay.height - 48 : implicitHeight)
    closePolicy: Popup.CloseOnEscape
    title: "Bankregel"

    function begin(id, model) {
        questionId = id;
        taken = false;
        editor = model;
        open();
    }
    onClosed: answered(questionId, taken, {})

    Flickable {
        anchors.fill: parent
        contentHeight: body.implicitHeight
        implicitHeight: body.implicitHeight
        implicitWidth: 580
        clip: true
        ColumnLayout {
            id: body
            width: parent.width
            spacing: 8
            RowLayout {
                Layout.fillWidth: true
                TextIn {
                    objectName: "ruleName"
                    Layout.fillWidth: true
                    label: "Name"
                    value: dialog.form.name || ""
                    onEdited: text => dialog.editor.setText("name", text)
                }
                FinanceDropdown {
                    objectName: "ruleDirection"
                    Layout.preferredWidth: 160
                    label: "Richtung"
                    model: dialog.editor ? dialog.editor.directions : []
                    value: dialog.form.direction
                    onActivated: v => dialog.editor.setDirection(v)
                }
            }
            Label {
                text: "Bedingungen (mindestens eine)"
                font.weight: Font.Medium
            }
            TextIn {
                objectName: "ruleCounterparty"
                Layout.fillWidth: true
                label: "Empfänger/Auftraggeber enthält"
                value: dialog.form.counterpartyContains || ""
                onEdited: text => dialog.editor.setText("counterpartyContains", text)
            }
            TextIn {
                objectName: "rulePurpose"
                Layout.fillWidth: true
                label: "Verwendungszweck enthält"
                value: dialog.form.purposeContains || ""
                onEdited: text => dialog.editor.setText("purposeContains", text)
            }
            TextIn {
                objectName: "ruleIban"
                Layout.fillWidth: true
                label: "IBAN (genau)"
                value: dialog.form.iban || ""
                onEdited: text => dialog.editor.setText("iban", text)
            }
            RowLayout {
                Layout.fillWidth: true
                DecimalField {
                    objectName: "ruleMin"
                    measure: "amount"
                    Layout.fillWidth: true
                    label: "ab Betrag"
                    suffix: "€"
                    value: dialog.form.minAmount || ""
                    onEdited: v => dialog.editor.setText("minAmount", v)
                }
                DecimalField {
                    objectName: "ruleMax"
                    measure: "amount"
                    Layout.fillWidth: true
                    label: "bis Betrag"
                    suffix: "€"
                    value: dialog.form.maxAmount || ""
                    onEdited: v => dialog.editor.setText("maxAmount", v)
                }
            }
            Label {
                text: "Zuordnung"
                font.weight: Font.Medium
            }
            FinanceDropdown {
                objectName: "ruleKind"
                Layout.fillWidth: true
                label: "zuordnen als"
                model: dialog.editor ? dialog.editor.kinds : []
                value: dialog.form.kind
                onActivated: v => dialog.editor.setKind(v)
            }
            RowLayout {
                visible: dialog.form.showExpense === true
                Layout.fillWidth: true
                FinanceDropdown {
                    objectName: "ruleCategory"
                    Layout.fillWidth: true
                    label: "Kategorie"
                    model: dialog.editor ? dialog.editor.categories : []
                    value: dialog.form.category
                    onActivated: v => dialog.editor.setCategory(v)
                }
                FinanceDropdown {
                        objectName: "ruleTaxRate"
                        Layout.preferredWidth: 110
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
            }
            TextIn {
                objectName: "ruleSupplier"
                visible: dialog.form.showExpense === true
                Layout.fillWidth: true
                label: "Lieferant der Ausgabe (leer = Empfänger)"
                value: dialog.form.supplierName || ""
                onEdited: text => dialog.editor.setText("supplierName", text)
            }
            TextIn {
                objectName: "ruleAccount"
                visible: dialog.form.showAccount === true
                Layout.fillWidth: true
                label: dialog.editor ? dialog.editor.accountLabel : ""
                value: dialog.form.account || ""
                onEdited: text => dialog.editor.setText("account", text)
            }
            TextIn {
                objectName: "ruleNote"
                Layout.fillWidth: true
                label: "Notiz an der Buchung"
                value: dialog.form.note || ""
                onEdited: text => dialog.editor.setText("note", text)
            }
            Label {
                objectName: "rulePreview"
                Layout.fillWidth: true
                text: dialog.editor ? dialog.editor.preview : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: dialog.editor && dialog.editor.valid ? AppTheme.theme.onSurface : AppTheme.theme.error
            }
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "ruleCancel"
            text: "Abbrechen"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        FilledButton {
            objectName: "ruleTake"
            text: "Übernehmen"
            enabled: dialog.editor ? dialog.editor.valid : false
            onClicked: {
                dialog.taken = true;
                dialog.close();
            }
        }
    }
}
