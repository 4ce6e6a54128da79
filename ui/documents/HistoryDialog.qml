import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Änderungsprotokoll": the audit entries of the document, oldest first.
PlainDialog {
    id: dialog
    property int questionId: 0
    property var entries: []
    signal answered(int id, bool confirmed, var values)
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(560, Overlay.overlay ? Overlay.overlay.width - 48 : 560)
    height: Math.min(520, Overlay.overlay ? Overlay.overlay.height - 48 : 520)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    function begin(id, content) {
        questionId = id;
        title = content.title;
        entries = content.entries || [];
        open();
    }
    onClosed: answered(questionId, false, {})

    ListView {
        anchors.fill: parent
        clip: true
        model: dialog.entries
        delegate: RowLayout {
            required property var modelData
            width: ListView.view.width
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label {
                    text: modelData.action
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                }
                Label {
                    text: modelData.detail
                    font.pixelSize: 12
                    opacity: 0.7
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                }
            }
            Label {
                text: modelData.at
                font.pixelSize: 12
            }
        }
    }
    footer: DialogButtonBox {
        Button {
            text: "Schließen"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
