import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Kontakt wählen" or "Artikel einfügen": a search field over the offered
// records; a tap on a row closes the dialog with it.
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
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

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
        open();
    }
    function choose(recordId) {
        chosen = recordId;
        close();
    }
    onOpened: field.forceActiveFocus()
    onClosed: answered(questionId, chosen !== "", {
            "id": chosen
        })

    ColumnLayout {
        anchors.fill: parent
        implicitWidth: 480
        implicitHeight: 420
        TextField {
            id: field
            objectName: "pickerSearch"
            Layout.fillWidth: true
            placeholderText: "Suchen"
            leftPadding: 36
            onTextEdited: pickerModel.query = text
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
            model: pickerModel
            delegate: ItemDelegate {
                id: entry
                required property string recordId
                required property string title
                required property string subtitle
                required property string trailing
                width: ListView.view.width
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
