import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The figures of one payslip from the payroll office, on a working copy.
PlainDialog {
    id: dialog
    property StoreContext storeContext: null
    readonly property alias editor: editorModel
    readonly property alias confirm: confirm
    readonly property var amounts: editorModel.amounts
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(608, Overlay.overlay ? Overlay.overlay.width - 32 : 608)
    closePolicy: Popup.CloseOnEscape
    title: editorModel.title

    PayslipEditorModel {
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
    ConfirmDialog {
        id: confirm
        property int questionId: 0
        objectName: "payslipConfirm"
        parent: Overlay.overlay
        onFinished: ok => editorModel.answer(questionId, ok)
    }

    function openFor(employeeId, payslipId, month) {
        editorModel.start(employeeId, payslipId, month);
        open();
    }

    component Amount: DecimalField {
        property string key
        measure: "amount"
        suffix: "€"
        negativeAllowed: true
        value: dialog.amounts[key] || ""
        onEdited: v => editorModel.setAmount(key, v)
    }

    ColumnLayout {
        width: dialog.availableWidth
        spacing: 12
        RowLayout {
            spacing: 12
            ColumnLayout {
                spacing: 2
                Label {
                    text: "Monat"
                    font.pixelSize: 12
                }
                DropDown {
                    objectName: "payslipMonth"
                    Layout.preferredWidth: 140
                    Layout.fillWidth: false
                    model: editorModel.months
                    currentIndex: editorModel.monthIndex
                    onChosen: index => editorModel.monthIndex = index
                }
            }
            TextIn {
                objectName: "payslipYear"
                Layout.preferredWidth: 100
                Layout.fillWidth: false
                label: "Jahr"
                value: editorModel.year
                onEdited: text => editorModel.setYear(text)
            }
        }
        Flow {
            Layout.fillWidth: true
            spacing: 12
            Amount {
                objectName: "payslipGross"
                width: 150
                key: "gross"
                label: "Brutto"
            }
            Amount {
                objectName: "payslipNet"
                width: 150
                key: "net"
                label: "Netto"
            }
            Amount {
                objectName: "payslipPayout"
                width: 150
                key: "payout"
                label: "Auszahlung"
            }
            Amount {
                objectName: "payslipEmployer"
                width: 170
                key: "employerCosts"
                label: "Arbeitgeberanteile"
            }
            Amount {
                objectName: "payslipTax"
                width: 150
                key: "incomeTax"
                label: "Lohnsteuer"
            }
            Amount {
                objectName: "payslipSocial"
                width: 160
                key: "socialEmployee"
                label: "SV Arbeitnehmer"
            }
            DecimalField {
                objectName: "payslipHours"
                measure: "hours"
                width: 150
                label: "Bezahlte Stunden"
                value: dialog.amounts.hours || ""
                onEdited: v => editorModel.setAmount("hours", v)
            }
        }
        ColumnLayout {
            visible: editorModel.expenses.length > 0
            spacing: 2
            Label {
                text: "Lohnausgabe verknüpfen"
                font.pixelSize: 12
            }
            DropDown {
                objectName: "payslipExpense"
                Layout.preferredWidth: 520
                Layout.fillWidth: false
                model: editorModel.expenses
                currentIndex: editorModel.expenseIndex
                onChosen: index => editorModel.expenseIndex = index
            }
        }
        TextIn {
            objectName: "payslipNote"
            Layout.preferredWidth: 520
            Layout.fillWidth: false
            label: "Bemerkung (z. B. Vorschuss verrechnet)"
            value: editorModel.note
            onEdited: text => editorModel.note = text
        }
        Label {
            objectName: "payslipError"
            visible: editorModel.error !== ""
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: AppTheme.theme.error
            text: editorModel.error
        }
    }

    footer: StaffDialogButtons {
        Button {
            objectName: "payslipDelete"
            visible: !editorModel.isNew
            text: "Löschen"
            flat: true
            onClicked: editorModel.remove()
        }
        Button {
            objectName: "payslipCancel"
            text: "Abbrechen"
            flat: true
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "payslipSave"
            text: "Speichern"
            onClicked: editorModel.save()
        }
    }
}
