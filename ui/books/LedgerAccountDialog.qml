import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Sachkonto anlegen" and "Sachkonto <Nr.>" on a working copy; the
// repository's refusal keeps the dialog open with its entries.
PlainDialog {
    id: dialog
    property StoreContext storeContext: null
    readonly property alias editor: editorModel
    readonly property var form: editorModel.form
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(520, Overlay.overlay ? Overlay.overlay.width - 32 : 520)
    height: Math.min(520, Overlay.overlay ? Overlay.overlay.height - 32 : 520)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: editorModel.title

    LedgerAccountDialogModel {
        id: editorModel
        storeContext: dialog.storeContext
        onFinished: dialog.close()
    }

    function openFor(number) {
        editorModel.start(number);
        open();
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        clip: true
        contentWidth: availableWidth
        Flow {
            width: Math.min(460, scroll.availableWidth)
            spacing: 12
            TextIn {
                objectName: "accountNumber"
                visible: editorModel.isNew
                width: 140
                label: "Kontonummer *"
                value: dialog.form.number
                onEdited: text => editorModel.setNumber(text)
            }
            TextIn {
                objectName: "accountName"
                width: Math.min(420, parent.width)
                label: "Bezeichnung *"
                value: dialog.form.name
                onEdited: text => editorModel.setName(text)
            }
            ColumnLayout {
                width: 200
                spacing: 2
                Label {
                    text: "Kontenart"
                    font.pixelSize: 12
                }
                DropDown {
                    objectName: "accountKind"
                    Layout.fillWidth: true
                    model: editorModel.kinds
                    textRole: "label"
                    valueRole: "value"
                    currentIndex: Math.max(0, entryOf(dialog.form.kind))
                    onChosen: (index, value) => editorModel.setKind(value)
                }
            }
            ColumnLayout {
                width: 240
                spacing: 2
                Label {
                    text: "Funktion"
                    font.pixelSize: 12
                }
                DropDown {
                    objectName: "accountFunction"
                    Layout.fillWidth: true
                    model: editorModel.functions
                    textRole: "label"
                    valueRole: "value"
                    currentIndex: Math.max(0, entryOf(dialog.form.function))
                    onChosen: (index, value) => editorModel.setFunction(value)
                }
            }
            DecimalField {
                objectName: "accountRate"
                measure: "percent"
                visible: dialog.form.showRate === true
                width: 180
                label: "Steuerautomatik (%)"
                suffix: "%"
                // No minus: a negative rate would book negative VAT.
                negativeAllowed: false
                value: dialog.form.rate
                onEdited: v => editorModel.setRate(v)
            }
            FilterChip {
                objectName: "accountActive"
                text: "aktiv"
                selected: dialog.form.active === true
                onClicked: editorModel.setActive(!selected)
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
            objectName: "accountSave"
            text: "Speichern"
            onClicked: editorModel.save()
        }
    }
}
