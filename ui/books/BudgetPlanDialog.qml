import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Jahresplan <Jahr> (netto)" on a copy of the year's plan: a yearly value
// per group, spread evenly over the twelve months.
PlainDialog {
    id: dialog
    property StoreContext storeContext: null
    readonly property alias editor: budget
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(620, Overlay.overlay ? Overlay.overlay.width - 32 : 620)
    height: Math.min(680, Overlay.overlay ? Overlay.overlay.height - 32 : 680)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: budget.title

    BudgetPlanModel {
        id: budget
        storeContext: dialog.storeContext
        onFinished: dialog.close()
    }

    function openFor(year) {
        budget.start(year);
        open();
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        clip: true
        contentWidth: availableWidth
        ColumnLayout {
            width: scroll.availableWidth
            spacing: 6
            Label {
                Layout.fillWidth: true
                text: "Jahreswert je Gruppe, Korvane verteilt ihn gleichmäßig auf die zwölf Monate."
                wrapMode: Text.Wrap
            }
            Repeater {
                model: budget.rows
                delegate: RowLayout {
                    id: groupRow
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: 12
                    Label {
                        Layout.fillWidth: true
                        text: groupRow.modelData.label
                        wrapMode: Text.Wrap
                    }
                    DecimalField {
                        objectName: "plan:" + groupRow.modelData.group
                        measure: "amount"
                        Layout.preferredWidth: 170
                        suffix: "€"
                        value: groupRow.modelData.value
                        onEdited: v => budget.setValue(groupRow.modelData.group, v)
                    }
                }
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
            objectName: "budgetSave"
            text: "Speichern"
            onClicked: budget.save()
        }
    }
}
