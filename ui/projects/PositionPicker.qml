import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// "Position aus dem Leistungsverzeichnis": a search over the positions with
// what each has measured and billed; a tap chooses one.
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
    onOpened: search.forceActiveFocus()
    onClosed: {
        if (model)
            model.finish(-1);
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
            }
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
            objectName: "pickerList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            // Rows are made as they come into view, none ahead in the background:
            // a filter that resets the list meanwhile makes Qt warn about the row.
            cacheBuffer: 0
            model: dialog.picker
            delegate: ItemDelegate {
                id: pick
                required property int index
                required property string oz
                required property string title
                required property string subtitle
                required property bool warning
                objectName: "pick:" + oz
                width: ListView.view.width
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
            objectName: "pickerCancel"
            text: "Abbrechen"
            flat: true
            onClicked: dialog.model.finish(0)
        }
    }
}
