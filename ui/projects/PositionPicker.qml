import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// "Position aus dem Leistungsverzeichnis": a search over the positions with
// what each has measured and billed; a tap chooses one. The keyboard picks
// as the mouse does: Down moves the highlight from the search into the list,
// Tab moves the keyboard there, the arrows move on, and Enter picks the
// highlighted row (without one, the only row the search left).
PlainDialog {
    id: dialog
    property DialogModel model: null
    property PositionPickerModel picker: null
    objectName: "positionPicker"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(760, Overlay.overlay ? Overlay.overlay.width - 32 : 760)
    height: Math.min(560, Overlay.overlay ? Overlay.overlay.height - 32 : 560)
    closePolicy: Popup.CloseOnEscape
    title: "Position aus dem Leistungsverzeichnis"
    onOpened: {
        list.currentIndex = -1;
        search.forceActiveFocus();
    }
    onClosed: {
        if (model)
            model.finish(-1);
    }
    // Enter: the highlighted row, else the one row the search left; on the
    // cancel button, the cancel.
    function pressDefault() {
        if (cancel.activeFocus) {
            cancel.clicked();
            return;
        }
        const row = list.currentIndex >= 0 ? list.currentIndex : (picker && picker.count === 1 ? 0 : -1);
        if (picker && row >= 0)
            picker.choose(row);
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8
        TextField {
            id: search
            objectName: "pickerSearch"
            Layout.fillWidth: true
            placeholderText: "OZ oder Text"
            leftPadding: 36
            onTextEdited: {
                if (dialog.picker)
                    dialog.picker.search = text;
                list.currentIndex = -1;
            }
            Keys.onDownPressed: list.incrementCurrentIndex()
            Keys.onUpPressed: list.currentIndex = Math.max(-1, list.currentIndex - 1)
            background: Rectangle {
                radius: 4
                color: "transparent"
                border.width: search.activeFocus ? 2 : 1
                border.color: search.activeFocus ? search.Material.accentColor : AppTheme.theme.outline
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
            model: dialog.picker
            currentIndex: -1
            highlightMoveDuration: 0
            // Reached by Tab, its first row is highlighted; the arrows move on.
            activeFocusOnTab: true
            onActiveFocusChanged: {
                if (activeFocus && currentIndex < 0 && count > 0)
                    currentIndex = 0;
            }
            delegate: ItemDelegate {
                id: pick
                required property int index
                required property string oz
                required property string title
                required property string subtitle
                required property bool warning
                objectName: "pick:" + oz
                width: ListView.view.width
                highlighted: ListView.isCurrentItem
                onClicked: dialog.picker.choose(index)
                contentItem: RowLayout {
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            text: pick.title
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        Label {
                            text: pick.subtitle
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            font.pixelSize: 12
                            color: AppTheme.theme.onSurfaceVariant
                        }
                    }
                    Icon {
                        visible: pick.warning
                        name: "warning"
                        color: AppTheme.theme.error
                    }
                }
            }
            Label {
                objectName: "pickerEmpty"
                anchors.centerIn: parent
                visible: dialog.picker !== null && dialog.picker.count === 0
                text: "Keine Position gefunden."
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            id: cancel
            objectName: "pickerCancel"
            text: "Abbrechen"
            flat: true
            onClicked: dialog.model.finish(0)
        }
    }
}
