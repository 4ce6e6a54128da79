import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Stunden erfassen": one entry for the project; hours of zero or none keep
// the dialog open with its entries.
PlainDialog {
    id: dialog
    property StoreContext storeContext: null
    property string projectId: ""
    readonly property alias entry: entryModel
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(520, Overlay.overlay ? Overlay.overlay.width - 32 : 520)
    closePolicy: Popup.CloseOnEscape
    title: "Stunden erfassen"

    function openEditor() {
        entryModel.start();
        open();
    }

    TimeEntryModel {
        id: entryModel
        storeContext: dialog.storeContext
        projectId: dialog.projectId
        onFinished: dialog.close()
    }

    Flow {
        width: dialog.availableWidth
        spacing: 12
        DateField {
            objectName: "entryDate"
            width: 200
            label: "Datum"
            value: entryModel.date
            hasValue: true
            onPicked: v => entryModel.setDate(v)
        }
        DecimalField {
            objectName: "entryHours"
            measure: "hours"
            width: 160
            label: "Stunden"
            value: entryModel.hours
            error: entryModel.hoursError
            onEdited: v => entryModel.setHours(v)
        }
        TextIn {
            objectName: "entryPerson"
            width: 220
            label: "Mitarbeiter"
            value: entryModel.person
            onEdited: t => entryModel.setPerson(t)
        }
        TextIn {
            objectName: "entryActivity"
            width: 220
            label: "Tätigkeit"
            value: entryModel.activity
            onEdited: t => entryModel.setActivity(t)
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "entryCancel"
            text: "Abbrechen"
            flat: true
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "entrySave"
            text: "Speichern"
            onClicked: entryModel.save()
        }
    }
}
