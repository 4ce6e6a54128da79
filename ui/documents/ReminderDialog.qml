import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The next reminder of a document: its fee and, on request, default interest.
PlainDialog {
    id: dialog
    property int questionId: 0
    property string openLine
    property string fee
    property bool interest: false
    property string baseRate: "0"
    property bool confirmed: false
    signal answered(int id, bool confirmed, var values)
    modal: true
    anchors.centerIn: Overlay.overlay
    width: 460
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    function begin(id, content) {
        questionId = id;
        title = content.title;
        openLine = content.openLine;
        fee = content.fee || "";
        interest = false;
        baseRate = "0";
        confirmed = false;
        open();
    }
    onClosed: answered(questionId, confirmed, {
            "fee": fee,
            "interest": interest,
            "baseRate": baseRate
        })

    ColumnLayout {
        width: dialog.availableWidth
        spacing: 10
        Label {
            Layout.fillWidth: true
            text: dialog.openLine
            wrapMode: Text.Wrap
        }
        DecimalField {
            measure: "amount"
            Layout.preferredWidth: 160
            label: "Mahngebühr"
            suffix: "€"
            value: dialog.fee
            onEdited: v => dialog.fee = v
        }
        CheckBox {
            text: "Verzugszinsen nach § 288 BGB berechnen"
            checked: dialog.interest
            onToggled: dialog.interest = checked
        }
        Label {
            Layout.fillWidth: true
            text: "Basiszinssatz der Bundesbank eintragen (halbjährlich aktuell)"
            font.pixelSize: 12
            opacity: 0.8
            wrapMode: Text.Wrap
        }
        DecimalField {
            measure: "percent"
            visible: dialog.interest
            Layout.preferredWidth: 160
            label: "Basiszinssatz"
            suffix: "%"
            negativeAllowed: true
            value: dialog.baseRate
            onEdited: v => dialog.baseRate = v
        }
    }
    footer: DialogButtonBox {
        Button {
            text: "Abbrechen"
            flat: true
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "reminderCreate"
            text: "Erstellen"
            onClicked: {
                dialog.confirmed = true;
                dialog.close();
            }
        }
    }
}
