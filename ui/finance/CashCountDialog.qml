import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Kassensturz": the counted cash of a day against the book's balance.
PlainDialog {
    id: dialog
    property int questionId: 0
    property CashPageModel cash: null
    property date day: new Date()
    property string counted: ""
    property bool taken: false
    readonly property var preview: cash ? cash.countPreview(day, counted) : ({})
    signal answered(int id, bool confirmed, var values)
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(440, Overlay.overlay ? Overlay.overlay.width - 48 : 440)
    closePolicy: Popup.CloseOnEscape
    title: "Kassensturz"

    function begin(id, content) {
        questionId = id;
        taken = false;
        day = content.date;
        counted = "";
        open();
    }
    onClosed: answered(questionId, taken, {
            "date": day,
            "counted": counted
        })

    ColumnLayout {
        width: dialog.availableWidth
        spacing: 8
        DateField {
            objectName: "countDate"
            Layout.fillWidth: true
            label: "Datum"
            value: dialog.day
            hasValue: true
            onPicked: d => dialog.day = d
        }
        DecimalField {
            objectName: "countAmount"
            measure: "amount"
            Layout.fillWidth: true
            label: "Gezählt"
            suffix: "€"
            value: dialog.counted
            onEdited: v => dialog.counted = v
        }
        Label {
            objectName: "countExpected"
            text: dialog.preview.expected || ""
        }
        Label {
            objectName: "countDifference"
            visible: text !== ""
            text: dialog.preview.difference || ""
        }
    }
    footer: DialogButtonBox {
        Button {
            text: "Abbrechen"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        FilledButton {
            objectName: "countTake"
            text: "Übernehmen"
            enabled: dialog.counted !== ""
            onClicked: {
                dialog.taken = true;
                dialog.close();
            }
        }
    }
}
