import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The master data of one employee on a working copy. "Speichern" checks the
// entries first; a refusal keeps the dialog open with its message.
// `finished` gives the stored employee's id after a save, else "".
PlainDialog {
    id: dialog
    property StoreContext storeContext: null
    readonly property alias editor: editorModel
    readonly property var form: editorModel.form
    property bool reported: false
    signal finished(string savedId)
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(688, Overlay.overlay ? Overlay.overlay.width - 32 : 688)
    height: Math.min(660, Overlay.overlay ? Overlay.overlay.height - 32 : 660)
    closePolicy: Popup.CloseOnEscape
    title: editorModel.title

    EmployeeMasterModel {
        id: editorModel
        storeContext: dialog.storeContext
        onFinished: saved => dialog.finish(saved ? editorModel.savedId : "")
    }

    function openFor(employeeId) {
        reported = false;
        editorModel.start(employeeId);
        open();
    }
    function openNew(entry) {
        reported = false;
        editorModel.start("", entry);
        open();
    }
    function finish(savedId) {
        if (reported)
            return;
        reported = true;
        close();
        finished(savedId);
    }
    onClosed: finish("")

    ScrollView {
        id: scroll
        anchors.fill: parent
        clip: true
        contentWidth: availableWidth
        ColumnLayout {
            width: Math.min(640, scroll.availableWidth)
            spacing: 12
            Flow {
                Layout.fillWidth: true
                spacing: 12
                TextIn {
                    objectName: "masterName"
                    width: 300
                    label: "Name *"
                    value: dialog.form.name
                    onEdited: text => editorModel.set("name", text)
                }
                TextIn {
                    objectName: "masterNumber"
                    width: 150
                    label: "Personalnummer"
                    value: dialog.form.personnelNumber
                    onEdited: text => editorModel.set("personnelNumber", text)
                }
                ColumnLayout {
                    width: 200
                    spacing: 2
                    Label {
                        text: "Art"
                        font.pixelSize: 12
                    }
                    DropDown {
                        objectName: "masterType"
                        Layout.fillWidth: true
                        model: editorModel.types
                        currentIndex: dialog.form.typeIndex
                        onChosen: (index, type) => editorModel.setType(type)
                    }
                }
                TextIn {
                    objectName: "masterPosition"
                    width: 300
                    label: "Tätigkeit (z. B. Elektroniker)"
                    value: dialog.form.position
                    onEdited: text => editorModel.set("position", text)
                }
                DateField {
                    objectName: "masterEntry"
                    width: 150
                    label: "Eintritt"
                    clearable: true
                    value: dialog.form.entry
                    hasValue: dialog.form.hasEntry
                    onPicked: value => editorModel.setDate("entry", value)
                    onCleared: editorModel.clearDate("entry")
                }
                DateField {
                    objectName: "masterExit"
                    width: 150
                    label: "Austritt"
                    clearable: true
                    value: dialog.form.exit
                    hasValue: dialog.form.hasExit
                    onPicked: value => editorModel.setDate("exit", value)
                    onCleared: editorModel.clearDate("exit")
                }
                DecimalField {
                    objectName: "masterWeeklyHours"
                    measure: "hours"
                    width: 150
                    label: "Stunden je Woche"
                    value: dialog.form.weeklyHours
                    onEdited: v => editorModel.setWeeklyHours(v)
                }
                TextIn {
                    objectName: "masterVacationDays"
                    width: 130
                    label: "Urlaubstage/Jahr"
                    value: dialog.form.vacationDays
                    onEdited: text => editorModel.setVacationDays(text)
                }
            }
            Flow {
                Layout.fillWidth: true
                spacing: 6
                Repeater {
                    model: ["Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"]
                    delegate: FilterChip {
                        required property string modelData
                        required property int index
                        objectName: "workDay:" + modelData
                        text: modelData
                        selected: dialog.form.workDays[index] === true
                        onClicked: editorModel.setWorkDay(index + 1, !selected)
                    }
                }
            }
            Flow {
                Layout.fillWidth: true
                spacing: 12
                DecimalField {
                    objectName: "masterSalary"
                    measure: "amount"
                    width: 180
                    label: "Monatsgehalt brutto"
                    suffix: "€"
                    negativeAllowed: true
                    value: dialog.form.monthlySalary
                    onEdited: v => editorModel.setAmount("monthlySalary", v)
                }
                DecimalField {
                    objectName: "masterWage"
                    measure: "price"
                    width: 170
                    label: "Stundenlohn brutto"
                    suffix: "€"
                    negativeAllowed: true
                    value: dialog.form.hourlyWage
                    onEdited: v => editorModel.setAmount("hourlyWage", v)
                }
                DecimalField {
                    objectName: "masterCost"
                    measure: "price"
                    width: 180
                    label: "Interner Stundensatz"
                    suffix: "€"
                    negativeAllowed: true
                    value: dialog.form.hourlyCost
                    onEdited: v => editorModel.setAmount("hourlyCost", v)
                }
                TextIn {
                    objectName: "masterSupplierName"
                    width: 280
                    label: "Name in Bank und Ausgaben"
                    hint: "falls abweichend"
                    value: dialog.form.supplierName
                    onEdited: text => editorModel.set("supplierName", text)
                }
                TextIn {
                    objectName: "masterEmail"
                    width: 280
                    label: "E-Mail"
                    value: dialog.form.email
                    onEdited: text => editorModel.set("email", text)
                }
                TextIn {
                    objectName: "masterPhone"
                    width: 200
                    label: "Telefon"
                    value: dialog.form.phone
                    onEdited: text => editorModel.set("phone", text)
                }
            }
            TextIn {
                objectName: "masterNotes"
                Layout.fillWidth: true
                label: "Notizen"
                lines: 3
                value: dialog.form.notes
                onEdited: text => editorModel.set("notes", text)
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.pixelSize: 12
                opacity: 0.75
                text: "Bei leerem internen Stundensatz rechnet Korvane ihn aus den Lohnabrechnungen (Brutto und Arbeitgeberanteile je Stunde). Er bewertet die Projektstunden in der Nachkalkulation."
            }
            Label {
                objectName: "masterError"
                visible: editorModel.error !== ""
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: AppTheme.theme.error
                text: editorModel.error
            }
        }
    }

    footer: StaffDialogButtons {
        Button {
            objectName: "masterCancel"
            text: "Abbrechen"
            flat: true
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "masterSave"
            text: "Speichern"
            onClicked: editorModel.save()
        }
    }
}
