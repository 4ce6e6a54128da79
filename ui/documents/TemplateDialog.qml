import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// One text template: name, kind, default flag, document types and text.
PlainDialog {
    id: dialog
    property TemplateEdit edit
    signal applied
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(720, Overlay.overlay ? Overlay.overlay.width - 32 : 720)
    height: Math.min(620, Overlay.overlay ? Overlay.overlay.height - 32 : 620)
    title: edit ? edit.title : ""
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    ScrollView {
        id: scroll
        anchors.fill: parent
        clip: true
        contentWidth: availableWidth
        ColumnLayout {
            width: scroll.availableWidth
            spacing: 10
            Flow {
                Layout.fillWidth: true
                spacing: 8
                TextIn {
                    objectName: "templateName"
                    width: 300
                    label: "Name"
                    value: dialog.edit ? dialog.edit.name : ""
                    error: dialog.edit ? dialog.edit.nameError : ""
                    onEdited: t => dialog.edit.name = t
                }
                ColumnLayout {
                    width: 180
                    spacing: 2
                    Label {
                        text: "Art"
                        font.pixelSize: 12
                    }
                    DropDown {
                        objectName: "templateKind"
                        Layout.fillWidth: true
                        model: dialog.edit ? dialog.edit.kinds : []
                        textRole: "label"
                        valueRole: "name"
                        currentIndex: dialog.edit ? Math.max(0, entryOf(dialog.edit.kind)) : 0
                        onChosen: (index, value) => dialog.edit.kind = value
                    }
                }
                CheckBox {
                    text: "Standard für neue Belege"
                    checked: dialog.edit ? dialog.edit.isDefault : false
                    onToggled: dialog.edit.isDefault = checked
                }
            }
            Label {
                text: "Belegarten (keine Auswahl = alle)"
                font.pixelSize: 12
            }
            Flow {
                Layout.fillWidth: true
                spacing: 6
                Repeater {
                    model: dialog.edit ? dialog.edit.types : []
                    delegate: FilterChip {
                        required property var modelData
                        selected: modelData.selected
                        text: modelData.label
                        onClicked: dialog.edit.toggleType(modelData.name)
                    }
                }
            }
            TextIn {
                objectName: "templateText"
                Layout.fillWidth: true
                label: "Text"
                lines: 10
                value: dialog.edit ? dialog.edit.text : ""
                error: dialog.edit ? dialog.edit.textError : ""
                onEdited: t => dialog.edit.text = t
            }
            Label {
                Layout.fillWidth: true
                text: dialog.edit ? dialog.edit.placeholders : ""
                wrapMode: Text.Wrap
                font.pixelSize: 12
                opacity: 0.7
            }
        }
    }
    footer: DialogButtonBox {
        Button {
            text: "Abbrechen"
            flat: true
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "templateApply"
            text: "Übernehmen"
            onClicked: {
                if (!dialog.edit.check())
                    return;
                dialog.close();
                dialog.applied();
            }
        }
    }
}
