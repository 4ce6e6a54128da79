import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Kontakt wählen" or "Artikel einfügen": a search field over the offered
// records, which fill the dialog. Typing filters, the arrows move the
// selection, Enter or a click on a row picks, Escape closes.
PlainDialog {
    id: dialog
    property int questionId: 0
    property string kind: "contacts"
    property StoreContext storeContext: null
    property string chosen: ""
    readonly property alias picker: pickerModel
    signal answered(int id, bool confirmed, var values)
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(560, Overlay.overlay ? Overlay.overlay.width - 48 : 560)
    height: Math.min(640, Overlay.overlay ? Overlay.overlay.height - 48 : 640)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    initialFocus: field

    PickerModel {
        id: pickerModel
        storeContext: dialog.storeContext
        kind: dialog.kind
    }

    function begin(id) {
        questionId = id;
        chosen = "";
        field.text = "";
        pickerModel.reset();
        list.currentIndex = pickerModel.count > 0 ? 0 : -1;
        open();
    }
    function choose(recordId) {
        if (recordId === "")
            return;
        chosen = recordId;
        close();
    }
    // Enter: the selected row.
    function pressDefault() {
        choose(pickerModel.idAt(list.currentIndex));
    }
    onClosed: answered(questionId, chosen !== "", {
            "id": chosen
        })

    ColumnLayout {
        anchors.fill: parent
        TextField {
            id: field
            objectName: "pickerSearch"
            Layout.fillWidth: true
            placeholderText: "Suchen"
            leftPadding: 36
            onTextEdited: {
                pickerModel.query = text;
                list.currentIndex = pickerModel.count > 0 ? 0 : -1;
            }
            Keys.onUpPressed: list.decrementCurrentIndex()
            Keys.onDownPressed: list.incrementCurrentIndex()
            Keys.onPressed: e => {
                if (e.key === Qt.Key_PageDown || e.key === Qt.Key_PageUp) {
                    const rows = Math.max(1, Math.floor(list.height / 52) - 1);
                    const step = e.key === Qt.Key_PageDown ? rows : -rows;
                    list.currentIndex = Math.max(0, Math.min(pickerModel.count - 1, list.currentIndex + step));
                    e.accepted = true;
                }
            }
            Icon {
                name: "search"
                size: 20
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        ListView {
            id: list
            objectName: "pickerList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            // Rows are made as they come into view, none ahead in the background:
            // a filter that resets the list meanwhile makes Qt warn about the row.
            cacheBuffer: 0
            model: pickerModel
            keyNavigationEnabled: false
            highlightMoveDuration: 0
            ScrollBar.vertical: ScrollBar {}
            delegate: ItemDelegate {
                id: entry
                required property int index
                required property string recordId
                required property string title
                required property string subtitle
                required property string trailing
                objectName: "pickerRow:" + title
                width: ListView.view.width
                height: 52
                focusPolicy: Qt.NoFocus
                highlighted: ListView.isCurrentItem
                onClicked: dialog.choose(recordId)
                contentItem: RowLayout {
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            text: entry.title
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                        }
                        Label {
                            text: entry.subtitle
                            font.pixelSize: 12
                            opacity: 0.7
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                        }
                    }
                    Label {
                        visible: entry.trailing !== ""
                        text: entry.trailing
                    }
                }
            }
            Label {
                anchors.centerIn: parent
                visible: pickerModel.count === 0
                text: pickerModel.emptyText
                opacity: 0.7
            }
        }
    }
}
