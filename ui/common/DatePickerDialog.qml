import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// Month calendar between Controls.pickerFirst and Controls.pickerLast. By
// keyboard: the arrows move the day (up and down by a week), Page Up and
// Page Down by a month, Enter takes the day, Escape keeps the old date.
PlainDialog {
    id: dialog
    property date selected: new Date()
    property int shownYear: selected.getFullYear()
    property int shownMonth: selected.getMonth()
    modal: true
    anchors.centerIn: Overlay.overlay
    title: Controls.dateText(selected)
    initialFocus: grid
    defaultButton: okButton
    footer: DialogButtonBox {
        Button {
            text: "Abbrechen"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            id: okButton
            objectName: "datePickerOk"
            text: "OK"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }

    // Moves the selected day by days or months, within the range.
    function move(days: int, months: int) {
        let d = new Date(selected.getFullYear(), selected.getMonth() + months, 1);
        const last = new Date(d.getFullYear(), d.getMonth() + 1, 0).getDate();
        d = new Date(d.getFullYear(), d.getMonth(), Math.min(selected.getDate(), last) + days);
        if (d < Controls.pickerFirst || d > Controls.pickerLast)
            return;
        selected = d;
        shownYear = d.getFullYear();
        shownMonth = d.getMonth();
    }

    // Opens on the value, or today, clamped into the range.
    function openAt(value: date) {
        selected = Controls.initialDate(value);
        shownYear = selected.getFullYear();
        shownMonth = selected.getMonth();
        open();
    }
    function monthIndex(y: int, m: int): int {
        return y * 12 + m;
    }
    function step(n: int) {
        const i = monthIndex(shownYear, shownMonth) + n;
        shownYear = Math.floor(i / 12);
        shownMonth = i % 12;
    }

    ColumnLayout {
        RowLayout {
            ToolButton {
                enabled: dialog.monthIndex(dialog.shownYear, dialog.shownMonth) > dialog.monthIndex(Controls.pickerFirst.getFullYear(), Controls.pickerFirst.getMonth())
                contentItem: Icon {
                    name: "chevron_left"
                }
                onClicked: dialog.step(-1)
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: grid.title
            }
            ToolButton {
                enabled: dialog.monthIndex(dialog.shownYear, dialog.shownMonth) < dialog.monthIndex(Controls.pickerLast.getFullYear(), Controls.pickerLast.getMonth())
                contentItem: Icon {
                    name: "chevron_right"
                }
                onClicked: dialog.step(1)
            }
        }
        DayOfWeekRow {
            locale: grid.locale
            Layout.fillWidth: true
        }
        MonthGrid {
            id: grid
            objectName: "datePickerGrid"
            month: dialog.shownMonth
            year: dialog.shownYear
            locale: Qt.locale("de_DE")
            Layout.fillWidth: true
            focusPolicy: Qt.StrongFocus
            Keys.onPressed: e => {
                const steps = {
                    [Qt.Key_Left]: [-1, 0],
                    [Qt.Key_Right]: [1, 0],
                    [Qt.Key_Up]: [-7, 0],
                    [Qt.Key_Down]: [7, 0],
                    [Qt.Key_PageUp]: [0, -1],
                    [Qt.Key_PageDown]: [0, 1]
                };
                const step = steps[e.key];
                if (step === undefined)
                    return;
                dialog.move(step[0], step[1]);
                e.accepted = true;
            }
            delegate: Label {
                required property var model
                // A picker that goes with its dialog leaves its days without grid and model.
                readonly property bool chosen: model && dialog ? model.date.getTime() === dialog.selected.getTime() : false
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                background: Rectangle {
                    radius: height / 2
                    color: parent.chosen ? Qt.alpha(AppTheme.theme.accent, 0.22) : "transparent"
                }
                // The days of the months around it in the muted, still readable colour.
                color: model && grid && model.month === grid.month ? AppTheme.theme.onSurface : AppTheme.theme.onSurfaceVariant
                text: model ? model.day : ""
                font.bold: chosen
            }
            onClicked: d => {
                if (d >= Controls.pickerFirst && d <= Controls.pickerLast)
                    dialog.selected = d;
            }
        }
    }
}
