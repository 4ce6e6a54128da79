import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Kasse eröffnen": name, day and counted opening balance of a new cash book.
PlainDialog {
    id: dialog
    property int questionId: 0
    property string name: "Kasse"
    property date day: new Date()
    property string balance: "0"
    property bool taken: false
    signal answered(int id, bool confirmed, var values)
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(480, Overlay.overlay ? Overlay.overlay.width - 48 : 480)
    closePolicy: Popup.CloseOnEscape
    title: "Kasse eröffnen"

    function begin(id, content) {
        questionId = id;
        taken = false;
        name = content.name;
        day = content.date;
        balance = content.balance;
        open();
    }
    onClosed: answered(questionId, taken, {
            "name": name,
            "date": day,
            "balance": balance
        })

    ColumnLayout {
        width: dialog.availableWidth
        spacing: 8
        TextIn {
            objectName: "cashBookName"
            Layout.fillWidth: true
            label: "Bezeichnung"
            value: dialog.name
            onEdited: text => dialog.name = text
        }
        DateField {
            objectName: "cashBookDate"
            Layout.fillWidth: true
            label: "Eröffnet am"
            value: dialog.day
            hasValue: true
            onPicked: d => dialog.day = d
        }
        DecimalField {
            objectName: "cashBookBalance"
            measure: "amount"
            Layout.fillWidth: true
            label: "Anfangsbestand"
            suffix: "€"
            value: dialog.balance
            onEdited: v => dialog.balance = v
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Qt.alpha(AppTheme.theme.onSurface, 0.75)
            text: "Der Anfangsbestand kann nach der Eröffnung nicht mehr geändert werden. Er sollte dem tatsächlich gezählten Bargeld entsprechen."
        }
    }
    footer: DialogButtonBox {
        Button {
            text: "Abbrechen"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        FilledButton {
            objectName: "cashBookOpen"
            text: "Eröffnen"
            onClicked: {
                dialog.taken = true;
                dialog.close();
            }
        }
    }
}
