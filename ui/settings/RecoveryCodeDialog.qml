import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// Warns, then shows, copies and prints a recovery code. `show()` starts with the warning.
Item {
    id: root
    property string code
    property string firmName
    property string keyId
    property string purpose
    property string subject: "Datenbank dieses Geräts"
    property string title: "Wiederherstellungsschlüssel"
    property Notice notice: null
    signal done

    function show() {
        warning.ask();
    }

    RecoveryModel {
        id: model
        code: root.code
        firmName: root.firmName
    }
    ConfirmDialog {
        id: warning
        objectName: "recoveryWarning"
        title: "Wiederherstellungsschlüssel anzeigen"
        message: "Wer diesen Schlüssel und eine Sicherung hat, kann alle Daten lesen. Nur anzeigen, wenn niemand mitliest."
        ok: "Anzeigen"
        onFinished: yes => {
            if (yes)
                codeDialog.open();
            else
                root.done();
        }
    }
    PlainDialog {
        id: codeDialog
        objectName: "recoveryCodeShown"
        modal: true
        anchors.centerIn: Overlay.overlay
        width: 560
        title: root.title
        onClosed: root.done()
        ColumnLayout {
            width: codeDialog.availableWidth
            spacing: 12
            Label {
                visible: root.keyId.length > 0
                textFormat: Text.StyledText
                text: "Kennung: <b>" + root.keyId + "</b>"
            }
            TextEdit {
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                font.pixelSize: 18
                font.letterSpacing: 1
                color: codeDialog.Material.foreground
                text: root.code
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "Ausdrucken und getrennt vom Gerät verwahren. Nicht als Datei auf demselben Gerät oder in derselben Cloud wie die Sicherungen ablegen."
            }
        }
        footer: DialogButtonBox {
            Button {
                text: "Kopieren"
                flat: true
                onClicked: {
                    model.copyCode();
                    if (root.notice)
                        root.notice.show("Kopiert. Zwischenablage danach leeren.", false, "");
                }
            }
            Button {
                text: "Drucken"
                flat: true
                onClicked: if (!model.print(root.title, root.subject, root.purpose, root.keyId) && root.notice)
                    root.notice.show("Drucken ist auf diesem Gerät nicht eingerichtet.", true, "")
            }
            Button {
                text: "Schließen"
                flat: true
                onClicked: codeDialog.close()
            }
        }
    }
}
