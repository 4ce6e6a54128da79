import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// One payment term: name, days net, cash discount and default flag, with
// its summary as it would read.
PlainDialog {
    id: dialog
    property TermEdit edit
    signal applied
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(560, Overlay.overlay ? Overlay.overlay.width - 32 : 560)
    title: "Zahlungsbedingung"
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    ColumnLayout {
        width: dialog.availableWidth
        spacing: 10
        Flow {
            Layout.fillWidth: true
            spacing: 8
            TextIn {
                objectName: "termName"
                width: 300
                label: "Name (leer = Beschreibung)"
                value: dialog.edit ? dialog.edit.name : ""
                onEdited: t => dialog.edit.name = t
            }
            TextIn {
                objectName: "termDays"
                width: 140
                label: "Zahlungsziel (Tage)"
                value: dialog.edit ? dialog.edit.days : ""
                onEdited: t => dialog.edit.setDays(t)
            }
            DecimalField {
                objectName: "termSkonto"
                measure: "percent"
                width: 110
                label: "Skonto"
                suffix: "%"
                value: dialog.edit ? dialog.edit.skonto : ""
                onEdited: v => dialog.edit.setSkonto(v)
            }
            TextIn {
                objectName: "termSkontoDays"
                width: 140
                label: "Skonto-Tage"
                value: dialog.edit ? dialog.edit.skontoDays : ""
                error: dialog.edit ? dialog.edit.skontoDaysError : ""
                onEdited: t => dialog.edit.setSkontoDays(t)
            }
        }
        CheckBox {
            text: "Standard für neue Rechnungen"
            checked: dialog.edit ? dialog.edit.isDefault : false
            onToggled: dialog.edit.isDefault = checked
        }
        Label {
            Layout.fillWidth: true
            text: dialog.edit ? dialog.edit.summary : ""
            font.pixelSize: 12
            opacity: 0.8
        }
    }
    footer: DialogButtonBox {
        Button {
            text: "Abbrechen"
            flat: true
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "termApply"
            text: "Übernehmen"
            onClicked: {
                if (!dialog.edit.check())
                    return;
                dialog.close();
                dialog.applied();
            }
        }
    }
}
