import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// One absence on a working copy; "Speichern" checks the dates first.
PlainDialog {
    id: dialog
    property StoreContext storeContext: null
    readonly property alias editor: editorModel
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(528, Overlay.overlay ? Overlay.overlay.width - 32 : 528)
    closePolicy: Popup.CloseOnEscape
    title: editorModel.title

    AbsenceEditorModel {
        id: editorModel
        storeContext: dialog.storeContext
        onFinished: dialog.close()
    }

    function openFor(employeeId, absenceId) {
        editorModel.start(employeeId, absenceId);
        open();
    }

    ColumnLayout {
        width: dialog.availableWidth
        spacing: 12
        ColumnLayout {
            spacing: 2
            Label {
                text: "Art"
                font.pixelSize: 12
            }
            DropDown {
                objectName: "absenceKind"
                Layout.preferredWidth: 220
                Layout.fillWidth: false
                model: editorModel.kinds
                currentIndex: editorModel.kindIndex
                onChosen: index => editorModel.kindIndex = index
            }
        }
        RowLayout {
            spacing: 12
            DateField {
                objectName: "absenceFrom"
                Layout.preferredWidth: 150
                Layout.fillWidth: false
                label: "Von"
                value: editorModel.from
                hasValue: true
                onPicked: value => editorModel.setFrom(value)
            }
            DateField {
                objectName: "absenceTo"
                Layout.preferredWidth: 150
                Layout.fillWidth: false
                label: "Bis"
                value: editorModel.to
                hasValue: true
                onPicked: value => editorModel.setTo(value)
            }
        }
        CheckBox {
            objectName: "absenceHalfDay"
            visible: editorModel.oneDay
            Layout.preferredWidth: 160
            Layout.fillWidth: false
            text: "halber Tag"
            checked: editorModel.halfDay
            onToggled: editorModel.halfDay = checked
        }
        CheckBox {
            objectName: "absenceApproved"
            Layout.preferredWidth: 200
            Layout.fillWidth: false
            text: "genehmigt"
            checked: editorModel.approved
            onToggled: editorModel.approved = checked
        }
        TextIn {
            objectName: "absenceNote"
            Layout.preferredWidth: 440
            Layout.fillWidth: false
            label: "Bemerkung (z. B. AU vorgelegt)"
            value: editorModel.note
            onEdited: text => editorModel.note = text
        }
        Label {
            objectName: "absenceError"
            visible: editorModel.error !== ""
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: AppTheme.theme.error
            text: editorModel.error
        }
    }

    footer: StaffDialogButtons {
        Button {
            objectName: "absenceDelete"
            visible: !editorModel.isNew
            text: "Löschen"
            flat: true
            onClicked: editorModel.remove()
        }
        Button {
            objectName: "absenceCancel"
            text: "Abbrechen"
            flat: true
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "absenceSave"
            text: "Speichern"
            onClicked: editorModel.save()
        }
    }
}
