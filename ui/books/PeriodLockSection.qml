import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The card "Festschreibung (GoBD)": up to which day the books are locked,
// locking to the end of the previous month, the automatic monthly lock and
// the journal's status. The automatic lock day belongs to the host's working
// copy of the firm settings: the settings page's (`settingsModel`), or, for
// another host, shown from `autoLockDay` (0 for "aus") and each choice
// reported by `autoLockDayChosen`.
SectionCard {
    id: section
    property StoreContext storeContext: null
    property SettingsModel settingsModel: null
    property int autoLockDay: 0
    readonly property alias model: lockModel
    signal autoLockDayChosen(int day)
    title: "Festschreibung (GoBD)"

    PeriodLockSectionModel {
        id: lockModel
        storeContext: section.storeContext
        settingsModel: section.settingsModel
        onAsk: (id, kind, content) => {
            confirm.questionId = id;
            confirm.title = content.title;
            confirm.message = content.message;
            confirm.ok = content.ok;
            confirm.danger = content.danger === true;
            confirm.ask();
        }
    }
    ConfirmDialog {
        id: confirm
        property int questionId: 0
        objectName: "lockConfirm"
        parent: Overlay.overlay
        onFinished: ok => lockModel.answer(questionId, ok)
    }

    Label {
        objectName: "lockText"
        Layout.fillWidth: true
        text: lockModel.lockText
        font.pixelSize: 16
        font.weight: Font.Medium
        wrapMode: Text.Wrap
    }
    Label {
        Layout.fillWidth: true
        text: "Bis zu diesem Datum lassen sich Zahlungen, Ausgaben, Bank- und Kassenbuchungen nicht mehr ändern, und es können keine Belege mit früherem Datum mehr abgeschlossen werden. Die Festschreibung lässt sich nicht zurücknehmen, nur vorwärts verschieben."
        font.pixelSize: 12
        color: AppTheme.theme.onSurfaceVariant
        wrapMode: Text.Wrap
    }
    JournalStatus {
        Layout.fillWidth: true
        storeContext: section.storeContext
    }
    Flow {
        Layout.fillWidth: true
        spacing: 12
        Button {
            objectName: "lockButton"
            enabled: lockModel.canLock
            text: lockModel.lockLabel
            icon.name: "lock"
            onClicked: lockModel.lock()
        }
        ColumnLayout {
            spacing: 2
            Label {
                text: "Vormonat automatisch festschreiben"
                font.pixelSize: 12
            }
            DropDown {
                objectName: "autoLockChoice"
                Layout.preferredWidth: 300
                model: lockModel.autoLockChoices
                textRole: "label"
                valueRole: "value"
                currentIndex: Math.max(0, entryOf(section.settingsModel ? lockModel.hostedAutoLockDay : section.autoLockDay))
                onChosen: (index, day) => {
                    lockModel.chooseAutoLockDay(day);
                    section.autoLockDayChosen(day);
                }
            }
        }
    }
}
