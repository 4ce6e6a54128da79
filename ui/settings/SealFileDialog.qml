import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// "Datei versiegeln": the recipient's key; `chosen(text)` for "Datei wählen".
PlainDialog {
    id: dialog
    signal chosen(string text)
    modal: true
    anchors.centerIn: Overlay.overlay
    width: 560 + leftPadding + rightPadding
    title: "Datei versiegeln"
    function openWith(key: string) {
        input.text = key;
        open();
    }

    ColumnLayout {
        width: 560
        spacing: 8
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "Schlüssel des Empfängers einfügen (KORVANE-SCHLUESSEL-1:…). Er bekommt ihn in Korvane über „Eigenen Schlüssel kopieren“."
        }
        Label {
            text: "Schlüssel des Empfängers"
            font.pixelSize: 12
        }
        TextArea {
            id: input
            objectName: "recipientKey"
            Layout.fillWidth: true
            Layout.preferredHeight: font.pixelSize * 3 * 1.5 + topPadding + bottomPadding
            wrapMode: TextEdit.WrapAnywhere
        }
    }
    footer: DialogButtonBox {
        Button {
            text: "Abbrechen"
            flat: true
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "chooseFileButton"
            text: "Datei wählen"
            onClicked: {
                dialog.close();
                dialog.chosen(input.text);
            }
        }
    }
}
