import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The plan of a recurring invoice on a working copy: "Speichern" checks
// the name first and keeps the dialog with its entries after a refusal.
PlainDialog {
    id: dialog
    property StoreContext storeContext: null
    // The shell whose page stack shows the template's preview.
    property Item shell: null
    readonly property alias editor: editorModel
    readonly property var form: editorModel.form
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(560, Overlay.overlay ? Overlay.overlay.width - 32 : 560)
    height: Math.min(680, Overlay.overlay ? Overlay.overlay.height - 32 : 680)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: editorModel.title

    PlanDialogModel {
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

    function openFor(planId) {
        editorModel.start(planId);
        open();
    }

    ConfirmDialog {
        id: confirm
        property int questionId: 0
        objectName: "planConfirm"
        onFinished: ok => editorModel.answer(questionId, ok)
    }

    // A switch with its line of explanation below.
    component SwitchRow: ColumnLayout {
        id: row
        property alias text: toggle.text
        property alias checked: toggle.checked
        property alias switchEnabled: toggle.enabled
        property string subtitle
        property string switchName
        signal toggled(bool on)
        Layout.fillWidth: true
        spacing: 0
        Switch {
            id: toggle
            objectName: row.switchName
            onToggled: row.toggled(checked)
        }
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            visible: row.subtitle.length > 0
            text: row.subtitle
            font.pixelSize: 12
            color: AppTheme.theme.onSurfaceVariant
            wrapMode: Text.Wrap
        }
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
                objectName: "planName"
                Layout.fillWidth: true
                label: "Bezeichnung (z. B. Wartungsvertrag Sicherheitsbeleuchtung)"
                value: dialog.form.name
                onEdited: text => editorModel.setName(text)
            }
            ColumnLayout {
                spacing: 2
                Label {
                    text: "Intervall"
                    font.pixelSize: 12
                }
                DropDown {
                    objectName: "planInterval"
                    Layout.preferredWidth: 240
                    model: editorModel.intervals
                    textRole: "label"
                    valueRole: "value"
                    currentIndex: Math.max(0, entryOf(dialog.form.code))
                    onChosen: (index, value) => editorModel.setCode(value)
                }
            }
            RowLayout {
                spacing: 12
                DateField {
                    objectName: "planNextDate"
                    Layout.preferredWidth: 200
                    label: "Nächste Rechnung am"
                    value: dialog.form.nextDate
                    hasValue: true
                    onPicked: d => editorModel.setNextDate(d)
                }
                DateField {
                    objectName: "planEndDate"
                    Layout.preferredWidth: 200
                    label: "Endet am (optional)"
                    value: dialog.form.endDate
                    hasValue: dialog.form.hasEnd === true
                    clearable: true
                    onPicked: d => editorModel.setEndDate(d)
                    onCleared: editorModel.clearEndDate()
                }
            }
            SwitchRow {
                switchName: "planAdvance"
                text: "Vorschüssig"
                checked: dialog.form.periodInAdvance === true
                subtitle: dialog.form.advanceText
                onToggled: on => editorModel.setSwitch("periodInAdvance", on)
            }
            SwitchRow {
                switchName: "planFinalize"
                text: "Sofort abschließen"
                checked: dialog.form.autoFinalize === true
                subtitle: "Aus: Rechnung entsteht als Entwurf zum Prüfen"
                onToggled: on => editorModel.setSwitch("autoFinalize", on)
            }
            SwitchRow {
                switchName: "planSend"
                text: "Automatisch per E-Mail senden"
                checked: dialog.form.autoSend === true
                switchEnabled: dialog.form.autoFinalize === true
                subtitle: dialog.form.sendText
                onToggled: on => editorModel.setSwitch("autoSend", on)
            }
            SwitchRow {
                switchName: "planActive"
                visible: !editorModel.isNew
                text: "Aktiv"
                checked: dialog.form.active === true
                onToggled: on => editorModel.setSwitch("active", on)
            }
            Label {
                Layout.fillWidth: true
                text: "Im Betreff sind Platzhalter wie {Zeitraum}, {Monat} oder {Quartal} möglich. Positionen und Empfänger stammen aus der Vorlagenrechnung."
                font.pixelSize: 12
                color: AppTheme.theme.onSurfaceVariant
                wrapMode: Text.Wrap
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "planDelete"
            visible: !editorModel.isNew
            text: "Löschen"
            flat: true
            onClicked: editorModel.remove()
        }
        Button {
            objectName: "planTemplate"
            visible: !editorModel.isNew
            text: "Vorlage ansehen"
            flat: true
            onClicked: {
                const bytes = editorModel.templatePdf();
                if (bytes.byteLength > 0 && dialog.shell)
                    dialog.shell.showPdf(editorModel.previewTitle(), bytes);
            }
        }
        Button {
            text: "Abbrechen"
            flat: true
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "planSave"
            text: "Speichern"
            onClicked: editorModel.save()
        }
    }
}
