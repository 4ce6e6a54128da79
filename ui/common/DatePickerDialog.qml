import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// Month calendar between Controls.pickerFirst and Controls.pickerLast.
PlainDialog {
    id: dialog
    property date selected: new Date()
    property int shownYear: selected.getFullYear()
    property int shownMonth: selected.getMonth()
    modal: true
    anchors.centerIn: Overlay.overlay
    title: Controls.dateText(selected)
    footer: DialogButtonBox {
        Button {
            text: "Abbrechen"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            text: "OK"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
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
            month: dialog.shownMonth
            year: dialog.shownYear
            locale: Qt.locale("de_DE")
            Layout.fillWidth: true
            delegate: Label {
                required property var model
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                // The days of the months around it in the muted, still readable colour.
                // A picker that goes with its dialog leaves its days without grid and model.
                color: model && grid && model.month === grid.month ? AppTheme.theme.onSurface : AppTheme.theme.onSurfaceVariant
                text: model ? model.day : ""
                font.bold: model && dialog ? model.date.getTime() === dialog.selected.getTime() : false
            }
            onClicked: d => {
                if (d >= Controls.pickerFirst && d <= Controls.pickerLast)
                    dialog.selected = d;
            }
        }
    }
}
