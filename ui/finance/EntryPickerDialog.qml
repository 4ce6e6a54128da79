import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Offene Rechnung wählen" and "Offene Ausgabe wählen": a list of entries;
// a tap closes the dialog with that entry.
PlainDialog {
    id: dialog
    property int questionId: 0
    property var entries: []
    property string emptyText
    property string chosen: ""
    signal answered(int id, bool confirmed, var values)
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(520, Overlay.overlay ? Overlay.overlay.width - 48 : 520)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    function begin(id, content) {
        questionId = id;
        chosen = "";
        entries = content.entries || [];
        open();
    }
    function choose(entryId) {
        chosen = entryId;
        close();
    }
    onClosed: answered(questionId, chosen !== "", {
            "id": chosen
        })

    ListView {
        id: list
        objectName: "entryList"
        implicitWidth: 480
        implicitHeight: Math.min(440, Math.max(80, contentHeight))
        width: dialog.availableWidth
        clip: true
        model: dialog.entries
        delegate: ItemDelegate {
            id: entry
            required property var modelData
            objectName: "entry:" + modelData.id
            width: ListView.view.width
            onClicked: dialog.choose(modelData.id)
            contentItem: RowLayout {
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Label {
                        text: entry.modelData.title
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                    }
                    Label {
                        text: entry.modelData.subtitle
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: Qt.alpha(AppTheme.theme.onSurface, 0.75)
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                    }
                }
                Icon {
                    visible: entry.modelData.star === true
                    name: "star"
                    size: 20
                    color: AppTheme.theme.warning
                }
            }
        }
        Label {
            anchors.centerIn: parent
            visible: dialog.entries.length === 0 && dialog.emptyText !== ""
            text: dialog.emptyText
            color: Qt.alpha(AppTheme.theme.onSurface, 0.75)
        }
    }
    footer: DialogButtonBox {
        Button {
            text: "Abbrechen"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
