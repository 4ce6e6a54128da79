import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// "Mit Firmenschlüssel freischalten": `entered(text)` with the text as typed, also empty.
PlainDialog {
    id: dialog
    signal entered(string code)
    modal: true
    anchors.centerIn: Overlay.overlay
    width: 520 + leftPadding + rightPadding
    title: "Mit Firmenschlüssel freischalten"
    function openFresh() {
        input.text = "";
        open();
    }
    onOpened: input.forceActiveFocus()

    ColumnLayout {
        width: 520
        spacing: 4
        Label {
            text: "Firmenschlüssel (14 Gruppen zu je 4 Zeichen)"
            font.pixelSize: 12
        }
        TextArea {
            id: input
            objectName: "e2eCodeInput"
            Layout.fillWidth: true
            Layout.preferredHeight: font.pixelSize * 2 * 1.5 + topPadding + bottomPadding
            font.family: AppTheme.textFamily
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
            objectName: "e2eCodeConfirm"
            text: "Freischalten"
            onClicked: {
                dialog.close();
                dialog.entered(input.text);
            }
        }
    }
}
