import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// Takes over the key of another device from its printed code. `entered(text)` carries the
// code exactly as typed; `cancelled()` for "Abbrechen".
PlainDialog {
    id: dialog
    property string currentKeyId
    signal entered(string code)
    signal cancelled
    modal: true
    anchors.centerIn: Overlay.overlay
    width: 560 + leftPadding + rightPadding
    title: "Schlüssel eines anderen Geräts übernehmen"
    onOpened: input.forceActiveFocus()

    RecoveryModel {
        id: model
        currentKeyId: dialog.currentKeyId
    }

    ColumnLayout {
        width: 560
        spacing: 12
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "Den Wiederherstellungsschlüssel vom Ausdruck des anderen Geräts eingeben. Die Datenbank dieses Geräts wird mit diesem Schlüssel neu geschrieben und geprüft, danach gilt ein Ausdruck für beide Geräte. Die bisherige Datei bleibt als Kopie liegen. Korvane wird anschließend beendet."
        }
        Label {
            text: "Wiederherstellungsschlüssel"
            font.pixelSize: 12
        }
        TextArea {
            id: input
            objectName: "codeInput"
            Layout.fillWidth: true
            Layout.preferredHeight: font.pixelSize * 2 * 1.5 + topPadding + bottomPadding
            font.letterSpacing: 1
            wrapMode: TextEdit.WrapAnywhere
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
    footer: DialogButtonBox {
        Button {
            text: "Abbrechen"
            flat: true
            onClicked: {
                dialog.close();
                dialog.cancelled();
            }
        }
        FilledButton {
            text: "Übernehmen"
            onClicked: if (model.acceptOtherDeviceCode(input.text)) {
                dialog.close();
                dialog.entered(input.text);
            }
        }
    }
}
