import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// One working time, or new ones over a range of days, on a working copy.
// "Speichern" checks the entries first; a refusal keeps the dialog open.
PlainDialog {
    id: dialog
    property StoreContext storeContext: null
    readonly property alias editor: editorModel
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(568, Overlay.overlay ? Overlay.overlay.width - 32 : 568)
    closePolicy: Popup.CloseOnEscape
    title: editorModel.title

    WorkTimeEditorModel {
        id: editorModel
        storeContext: dialog.storeContext
        onFinished: dialog.close()
    }

    function openFor(employeeId, timeId) {
        editorModel.start(employeeId, timeId);
        open();
    }

    ColumnLayout {
        width: dialog.availableWidth
        spacing: 12
        RowLayout {
            spacing: 12
            DateField {
                objectName: "timeDate"
                Layout.preferredWidth: 150
                Layout.fillWidth: false
                label: editorModel.isNew ? "Von" : "Datum"
                value: editorModel.date
                hasValue: true
                onPicked: value => editorModel.setDate(value)
            }
            DateField {
                objectName: "timeRangeEnd"
                visible: editorModel.isNew
                Layout.preferredWidth: 150
                Layout.fillWidth: false
                label: "Bis (Zeitraum)"
                clearable: true
                value: editorModel.rangeEnd
                hasValue: editorModel.hasRangeEnd
                onPicked: value => editorModel.setRangeEnd(value)
                onCleared: editorModel.clearRangeEnd()
            }
        }
        CheckBox {
            objectName: "timeWorkDaysOnly"
            visible: editorModel.isNew && editorModel.hasRangeEnd
            Layout.preferredWidth: 380
            Layout.fillWidth: false
            text: editorModel.workDaysLabel
            checked: editorModel.workDaysOnly
            onToggled: editorModel.workDaysOnly = checked
        }
        Row {
            spacing: 6
            FilterChip {
                objectName: "modeRange"
                text: "Von–bis"
                selected: !editorModel.hoursOnly
                onClicked: editorModel.hoursOnly = false
            }
            FilterChip {
                objectName: "modeHours"
                text: "Nur Stunden"
                selected: editorModel.hoursOnly
                onClicked: editorModel.hoursOnly = true
            }
        }
        DecimalField {
            objectName: "timeHours"
            measure: "hours"
            visible: editorModel.hoursOnly
            Layout.preferredWidth: 110
            Layout.fillWidth: false
            label: "Stunden"
            value: editorModel.hours
            onEdited: v => editorModel.setHours(v)
        }
        RowLayout {
            visible: !editorModel.hoursOnly
            spacing: 12
            TextIn {
                objectName: "timeStart"
                Layout.preferredWidth: 90
                Layout.fillWidth: false
                label: "Beginn"
                hint: "07:00"
                value: editorModel.startText
                onEdited: text => editorModel.startText = text
            }
            TextIn {
                objectName: "timeEnd"
                Layout.preferredWidth: 90
                Layout.fillWidth: false
                label: "Ende"
                hint: "16:00"
                value: editorModel.endText
                onEdited: text => editorModel.endText = text
            }
            TextIn {
                objectName: "timeBreak"
                Layout.preferredWidth: 110
                Layout.fillWidth: false
                label: "Pause (Min.)"
                value: editorModel.breakText
                onEdited: text => editorModel.breakText = text
            }
        }
        ColumnLayout {
            spacing: 2
            Label {
                text: "Projekt / Baustelle"
                font.pixelSize: 12
            }
            DropDown {
                objectName: "timeProject"
                Layout.preferredWidth: 300
                Layout.fillWidth: false
                model: editorModel.projects
                currentIndex: editorModel.projectIndex
                onChosen: index => editorModel.projectIndex = index
            }
        }
        TextIn {
            objectName: "timeActivity"
            Layout.preferredWidth: 300
            Layout.fillWidth: false
            label: "Tätigkeit"
            value: editorModel.activity
            onEdited: text => editorModel.activity = text
        }
        TextIn {
            objectName: "timeNote"
            Layout.preferredWidth: 300
            Layout.fillWidth: false
            label: "Bemerkung"
            value: editorModel.note
            onEdited: text => editorModel.note = text
        }
        Label {
            objectName: "timeError"
            visible: editorModel.error !== ""
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: AppTheme.theme.error
            text: editorModel.error
        }
    }

    footer: StaffDialogButtons {
        Button {
            objectName: "timeDelete"
            visible: !editorModel.isNew
            text: "Löschen"
            flat: true
            onClicked: editorModel.remove()
        }
        Button {
            objectName: "timeCancel"
            text: "Abbrechen"
            flat: true
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "timeSave"
            text: "Speichern"
            onClicked: editorModel.save()
        }
    }
}
