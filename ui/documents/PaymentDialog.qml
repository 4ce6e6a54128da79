import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Zahlung erfassen": amount (the open amount to start), date and method.
PlainDialog {
    id: dialog
    property int questionId: 0
    property string amount: ""
    property date day: new Date()
    property var methods: []
    property string method: "Überweisung"
    property string note: ""
    property bool confirmed: false
    signal answered(int id, bool confirmed, var values)
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(560, Overlay.overlay ? Overlay.overlay.width - 48 : 560)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    property string amountError
    function begin(id, content) {
        questionId = id;
        amountError = "";
        title = content.title;
        amount = content.amount || "";
        day = content.date;
        methods = content.methods || [];
        method = content.method || "Überweisung";
        note = content.note || "";
        confirmed = false;
        open();
    }
    // An empty or zero amount records nothing: the dialog says so at the field.
    function record() {
        const value = Number(amount);
        if (amount.trim() === "" || isNaN(value)) {
            amountError = "Bitte einen Betrag eingeben.";
            return;
        }
        if (value === 0) {
            amountError = "Eine Zahlung von 0,00 € wird nicht erfasst.";
            return;
        }
        confirmed = true;
        close();
    }
    onClosed: answered(questionId, confirmed, {
            "amount": amount,
            "date": day,
            "method": method
        })

    ColumnLayout {
        width: dialog.availableWidth
        Flow {
            Layout.fillWidth: true
            spacing: 8
            DecimalField {
                objectName: "paymentAmount"
                width: 160
                label: "Betrag brutto"
                measure: "amount"
                suffix: "€"
                negativeAllowed: true
                value: dialog.amount
                error: dialog.amountError
                onEdited: v => {
                    dialog.amount = v;
                    dialog.amountError = "";
                }
            }
            DateField {
                width: 150
                label: "Datum"
                value: dialog.day
                hasValue: true
                onPicked: d => dialog.day = d
            }
            ColumnLayout {
                width: 200
                spacing: 2
                Label {
                    text: "Zahlungsart"
                    font.pixelSize: 12
                }
                DropDown {
                    objectName: "paymentMethod"
                    Layout.fillWidth: true
                    model: dialog.methods
                    currentIndex: Math.max(0, dialog.methods.indexOf(dialog.method))
                    onChosen: (index, value, text) => dialog.method = text
                }
            }
        }
        Label {
            visible: dialog.note !== ""
            Layout.fillWidth: true
            text: dialog.note
            wrapMode: Text.Wrap
            font.pixelSize: 12
        }
    }
    footer: DialogButtonBox {
        Button {
            text: "Abbrechen"
            flat: true
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "paymentEnter"
            text: "Erfassen"
            onClicked: dialog.record()
        }
    }
}
