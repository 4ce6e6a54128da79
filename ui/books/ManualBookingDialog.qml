import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Freie Buchung" and "Buchung ändern" on a working copy. The repository
// checks the booking; a refusal shows its message and keeps the entries.
PlainDialog {
    id: dialog
    property StoreContext storeContext: null
    readonly property alias editor: editorModel
    readonly property var form: editorModel.form
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(600, Overlay.overlay ? Overlay.overlay.width - 32 : 600)
    height: Math.min(620, Overlay.overlay ? Overlay.overlay.height - 32 : 620)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: editorModel.title

    ManualBookingDialogModel {
        id: editorModel
        storeContext: dialog.storeContext
        onFinished: dialog.close()
    }

    function openFor(bookingId) {
        editorModel.start(bookingId);
        open();
    }

    component Choice: ColumnLayout {
        id: choice
        property string label
        property var options: []
        property string value
        signal chosen(string value)
        spacing: 2
        Label {
            text: choice.label
            font.pixelSize: 12
        }
        DropDown {
            id: box
            objectName: choice.objectName + "Box"
            Layout.fillWidth: true
            model: choice.options
            textRole: "label"
            valueRole: "value"
            currentIndex: Math.max(0, entryOf(choice.value))
            onChosen: (index, value) => choice.chosen(value)
        }
    }
    component AccountName: ColumnLayout {
        id: accountName
        property string value
        spacing: 2
        Label {
            text: " "
            font.pixelSize: 12
        }
        TextField {
            Layout.fillWidth: true
            readOnly: true
            text: accountName.value
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        clip: true
        contentWidth: availableWidth
        Flow {
            width: Math.min(520, scroll.availableWidth)
            spacing: 12
            DateField {
                objectName: "bookingDate"
                width: 150
                label: "Datum *"
                value: dialog.form.date
                hasValue: true
                onPicked: d => editorModel.setDate(d)
            }
            Choice {
                objectName: "bookingKind"
                width: 220
                label: "Art"
                options: editorModel.kinds
                value: dialog.form.kind
                onChosen: v => editorModel.setKind(v)
            }
            TextIn {
                objectName: "bookingAccount"
                width: 150
                label: "Soll (Konto) *"
                value: dialog.form.account
                onEdited: text => editorModel.set("account", text)
            }
            AccountName {
                objectName: "bookingAccountName"
                width: 330
                value: dialog.form.accountName
            }
            TextIn {
                objectName: "bookingCounter"
                width: 150
                label: "Haben (Gegenkonto) *"
                value: dialog.form.counter
                onEdited: text => editorModel.set("counter", text)
            }
            AccountName {
                objectName: "bookingCounterName"
                width: 330
                value: dialog.form.counterName
            }
            DecimalField {
                objectName: "bookingAmount"
                measure: "amount"
                width: 160
                label: "Betrag brutto *"
                suffix: "€"
                value: dialog.form.amount
                onEdited: v => editorModel.setAmount(v)
            }
            Choice {
                objectName: "bookingTax"
                width: 200
                label: "Steuer"
                options: editorModel.taxes
                value: dialog.form.tax
                onChosen: v => editorModel.setTax(v)
            }
            TextIn {
                objectName: "bookingDocument"
                width: 160
                label: "Beleg"
                value: dialog.form.document
                onEdited: text => editorModel.set("document", text)
            }
            TextIn {
                objectName: "bookingText"
                width: Math.min(500, parent.width)
                label: "Buchungstext"
                value: dialog.form.text
                onEdited: text => editorModel.set("text", text)
            }
            TextIn {
                objectName: "bookingKost"
                width: 160
                label: "KOST1 (Projekt)"
                value: dialog.form.kost
                onEdited: text => editorModel.set("kost", text)
            }
            TextIn {
                objectName: "bookingKost2"
                width: 160
                label: "KOST2 (Kostenstelle)"
                value: dialog.form.kost2
                onEdited: text => editorModel.set("kost2", text)
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            text: "Abbrechen"
            flat: true
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "bookingSave"
            text: "Buchen"
            onClicked: editorModel.save()
        }
    }
}
