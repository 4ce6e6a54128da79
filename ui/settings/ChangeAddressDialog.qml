import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// "Server-Adresse ändern": the same server under a new address.
PlainDialog {
    id: dialog
    signal confirmed(string address)
    modal: true
    anchors.centerIn: Overlay.overlay
    width: 460 + leftPadding + rightPadding
    title: "Server-Adresse ändern"
    function openWith(address: string) {
        input.text = address;
        open();
    }

    ColumnLayout {
        width: 460
        spacing: 8
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "Nur für denselben Server unter einer neuen Adresse. Anmeldung und Abgleich bleiben erhalten, es wird nichts erneut hochgeladen. Die App prüft vorher, ob es derselbe Server ist."
        }
        Label {
            text: "Neue Adresse"
            font.pixelSize: 12
        }
        TextField {
            id: input
            objectName: "newAddress"
            Layout.preferredWidth: 420
            placeholderText: "https://sync.meine-firma.de"
        }
    }
    footer: DialogButtonBox {
        Button {
            text: "Abbrechen"
            flat: true
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "newAddressConfirm"
            text: "Prüfen und übernehmen"
            onClicked: {
                dialog.close();
                dialog.confirmed(input.text.trim());
            }
        }
    }
}
