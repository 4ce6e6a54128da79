import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// Prints the code and proves the printout by the retyped last group. Only "Später" and
// "Bestätigen" end it; `finished(true)` only when confirmed.
PlainDialog {
    id: dialog
    property string code
    property string firmName
    property Notice notice: null
    signal finished(bool confirmed)
    // The retyped group is complete: only then can it be confirmed.
    readonly property bool complete: group.text.trim().length === 4
    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: Overlay.overlay
    title: "Wiederherstellungsschlüssel ausdrucken"

    RecoveryModel {
        id: model
        code: dialog.code
        firmName: dialog.firmName
    }
    function confirm() {
        if (model.confirmLastGroup(group.text)) {
            close();
            finished(true);
        }
    }

    ScrollView {
        implicitWidth: 600
        implicitHeight: Math.min(content.implicitHeight, 480)
        contentWidth: 600
        ColumnLayout {
            id: content
            width: 600
            spacing: 12
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "Dieser Schlüssel öffnet die Datenbank und alle Sicherungen, wenn der Schlüsselbund ihn nicht mehr hat. Er ist die einzige Möglichkeit, die Daten dann noch zu lesen. Ausdrucken und getrennt vom Gerät verwahren, z. B. im Tresor."
            }
            Label {
                textFormat: Text.StyledText
                text: "Kennung: <b>" + model.keyId + "</b>"
            }
            TextEdit {
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                font.pixelSize: 18
                font.letterSpacing: 1
                color: dialog.Material.foreground
                text: dialog.code
            }
            Button {
                text: "Drucken"
                icon.name: "print"
                onClicked: if (!model.print("Wiederherstellungsschlüssel", "Datenbank", "", model.keyId) && dialog.notice)
                    dialog.notice.show("Drucken ist auf diesem Gerät nicht eingerichtet.", true, "")
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "Zur Kontrolle die letzte Gruppe (4 Zeichen) vom Ausdruck abtippen:"
            }
            TextField {
                id: group
                objectName: "lastGroup"
                Layout.preferredWidth: 200
                placeholderText: "Letzte Gruppe"
                font.pixelSize: 18
                font.letterSpacing: 1
                maximumLength: 4
                onAccepted: if (dialog.complete)
                    dialog.confirm()
            }
            Label {
                text: group.length + "/4"
                font.pixelSize: 11
            }
            Label {
                Layout.fillWidth: true
                visible: model.error.length > 0
                text: model.error
                maximumLineCount: 3
                wrapMode: Text.Wrap
                color: AppTheme.theme.error
            }
        }
    }
    footer: DialogButtonBox {
        Button {
            text: "Später"
            flat: true
            onClicked: {
                dialog.close();
                dialog.finished(false);
            }
        }
        FilledButton {
            objectName: "confirmButton"
            text: "Bestätigen"
            enabled: dialog.complete
            onClicked: dialog.confirm()
        }
    }
}
