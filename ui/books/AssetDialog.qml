import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Anlage erfassen" and "Anlage <Nr.>" on a working copy. "Speichern"
// checks first: a missing designation or cost, or a refusal of the
// repository, keeps the dialog with everything typed.
PlainDialog {
    id: dialog
    property StoreContext storeContext: null
    readonly property alias editor: editorModel
    readonly property var form: editorModel.form
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(560, Overlay.overlay ? Overlay.overlay.width - 32 : 560)
    height: Math.min(640, Overlay.overlay ? Overlay.overlay.height - 32 : 640)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: editorModel.title

    AssetDialogModel {
        id: editorModel
        storeContext: dialog.storeContext
        onFinished: dialog.close()
        onAsk: (id, kind, content) => {
            confirm.questionId = id;
            confirm.title = content.title;
            confirm.message = content.message;
            confirm.ok = content.ok;
            confirm.danger = content.danger === true;
            confirm.ask();
        }
    }

    function openFor(assetId) {
        editorModel.start(assetId);
        open();
    }

    ConfirmDialog {
        id: confirm
        property int questionId: 0
        objectName: "assetConfirm"
        onFinished: ok => editorModel.answer(questionId, ok)
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        clip: true
        contentWidth: availableWidth
        ColumnLayout {
            width: scroll.availableWidth
            spacing: 12
            TextIn {
                objectName: "assetNumber"
                Layout.preferredWidth: 160
                label: "Nr."
                value: dialog.form.number
                onEdited: text => editorModel.set("number", text)
            }
            TextIn {
                objectName: "assetName"
                Layout.fillWidth: true
                label: "Bezeichnung"
                value: dialog.form.name
                onEdited: text => editorModel.set("name", text)
            }
            RowLayout {
                spacing: 12
                DateField {
                    objectName: "assetAcquired"
                    Layout.preferredWidth: 170
                    label: "Anschaffung"
                    value: dialog.form.acquired
                    hasValue: true
                    onPicked: d => editorModel.setAcquired(d)
                }
                DecimalField {
                    objectName: "assetCost"
                    measure: "amount"
                    Layout.preferredWidth: 180
                    label: "Kosten netto"
                    suffix: "€"
                    value: dialog.form.cost
                    onEdited: v => editorModel.setCost(v)
                }
            }
            ColumnLayout {
                spacing: 2
                Label {
                    text: "Abschreibung"
                    font.pixelSize: 12
                }
                DropDown {
                    objectName: "assetMethod"
                    Layout.preferredWidth: 360
                    model: editorModel.methods
                    textRole: "label"
                    valueRole: "value"
                    currentIndex: Math.max(0, entryOf(dialog.form.method))
                    onChosen: (index, value) => editorModel.setMethod(value)
                }
            }
            TextIn {
                objectName: "assetLife"
                visible: dialog.form.linear === true
                Layout.preferredWidth: 200
                label: "Nutzungsdauer (Monate)"
                value: dialog.form.usefulLife
                onEdited: text => editorModel.setUsefulLife(text)
            }
            TextIn {
                objectName: "assetAccount"
                Layout.preferredWidth: 200
                label: "Bestandskonto (optional)"
                value: dialog.form.account
                onEdited: text => editorModel.set("account", text)
            }
            DateField {
                objectName: "assetDisposed"
                Layout.preferredWidth: 170
                label: "Abgang"
                value: dialog.form.disposed
                hasValue: dialog.form.hasDisposed === true
                clearable: true
                onPicked: d => editorModel.setDisposed(d)
                onCleared: editorModel.clearDisposed()
            }
            TextIn {
                objectName: "assetNote"
                Layout.fillWidth: true
                label: "Notiz"
                lines: 2
                value: dialog.form.note
                onEdited: text => editorModel.set("note", text)
            }
            Label {
                objectName: "assetHint"
                Layout.fillWidth: true
                text: editorModel.hint
                font.pixelSize: 12
                color: AppTheme.theme.onSurfaceVariant
                wrapMode: Text.Wrap
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "assetDelete"
            visible: !editorModel.isNew
            text: "Löschen"
            flat: true
            onClicked: editorModel.remove()
        }
        Button {
            text: "Abbrechen"
            flat: true
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "assetSave"
            text: "Speichern"
            onClicked: editorModel.save()
        }
    }
}
