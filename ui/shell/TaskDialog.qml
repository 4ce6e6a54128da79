import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// Creates, edits, completes or deletes one of the user's own tasks.
PlainDialog {
    id: dialog
    property StoreContext storeContext: null
    readonly property TaskDialogModel form: taskForm

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    title: taskForm.dialogTitle

    TaskDialogModel {
        id: taskForm
        storeContext: dialog.storeContext
    }

    // An existing task by its id, or a new one for the document and contact.
    function openFor(taskId: string, docId: string, contactId: string) {
        taskForm.begin(taskId, docId, contactId);
        open();
    }

    ColumnLayout {
        width: 480
        spacing: 12
        TextIn {
            Layout.preferredWidth: 460
            Layout.fillWidth: false
            label: "Was ist zu tun? (z. B. Aufmaß nachreichen)"
            value: taskForm.title
            onEdited: t => taskForm.title = t
        }
        DateField {
            Layout.preferredWidth: 200
            Layout.fillWidth: false
            label: "Bis wann (optional)"
            value: taskForm.due
            hasValue: taskForm.hasDue
            clearable: true
            onPicked: v => taskForm.setDue(v)
            onCleared: taskForm.clearDue()
        }
        TextIn {
            Layout.preferredWidth: 460
            Layout.fillWidth: false
            label: "Notiz (optional)"
            value: taskForm.note
            onEdited: t => taskForm.note = t
        }
    }

    // Deleting stands apart, at the left and in the error colour, from the
    // buttons that keep the task.
    footer: RowLayout {
        spacing: 8
        Button {
            objectName: "deleteButton"
            Layout.leftMargin: 16
            visible: taskForm.canDelete
            flat: true
            text: "Löschen"
            Material.foreground: AppTheme.theme.error
            onClicked: if (taskForm.remove())
                dialog.close()
        }
        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "completeButton"
            visible: taskForm.canComplete
            flat: true
            text: "Erledigt"
            onClicked: if (taskForm.complete())
                dialog.close()
        }
        Button {
            flat: true
            text: "Abbrechen"
            onClicked: dialog.close()
        }
        FilledButton {
            Layout.rightMargin: 16
            text: "Speichern"
            onClicked: if (taskForm.save())
                dialog.close()
        }
    }
}
