import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The quick measurement of one position: quantity or formula, place and
// date; Enter in the quantity adds it as the button does. Made when its row
// opens, so each opening starts empty with the current time.
Flow {
    id: root
    property MeasurementTabModel tab: null
    property int position: -1
    property string unit
    readonly property alias input: inputModel
    spacing: 12

    MeasureInputModel {
        id: inputModel
        unit: root.unit
    }

    function add() {
        if (root.tab && root.tab.add(root.position, inputModel.quantity, inputModel.place, inputModel.date))
            inputModel.clear();
    }

    SavingTextField {
        objectName: "measureQuantity"
        width: 240
        label: "Menge oder Ansatz (z. B. 2 * 3,5)"
        value: inputModel.quantity
        suffix: inputModel.suffix
        onEdited: t => inputModel.quantity = t
        onSubmitted: root.add()
    }
    SavingTextField {
        objectName: "measurePlace"
        width: 220
        label: "Ort / Bauteil"
        value: inputModel.place
        onEdited: t => inputModel.place = t
    }
    DateField {
        objectName: "measureDate"
        width: 150
        label: "Datum"
        hasValue: true
        value: inputModel.date
        onPicked: d => inputModel.date = d
    }
    TonalButton {
        objectName: "measureAdd"
        text: "Aufmaß hinzufügen"
        onClicked: root.add()
    }
}
