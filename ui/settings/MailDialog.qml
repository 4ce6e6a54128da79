import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "<Belegart> <Nummer> per E-Mail": recipients, text, signature, payment
// status and attachments; sending, the draft and the .eml file.
PlainDialog {
    id: dialog
    objectName: "mailDialog"
    property MailDialogModel model: null
    property StoreContext storeContext: null
    modal: true
    title: model ? model.title : ""
    anchors.centerIn: parent
    width: Math.min(720, parent ? parent.width - 48 : 720)
    height: Math.min(implicitHeight, parent ? parent.height - 48 : implicitHeight)
    closePolicy: dialog.model && dialog.model.busy ? Popup.NoAutoClose : Popup.CloseOnEscape

    Connections {
        target: dialog.model
        function onFinished() {
            dialog.close();
        }
        function onSaveFile(fileName, bytes) {
            saveDialog.fileName = fileName;
            saveDialog.bytes = bytes;
            saveDialog.open();
        }
    }

    SaveBytesDialog {
        id: saveDialog
        notice: note
    }
    Notice {
        id: note
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            width: scroller.availableWidth
            spacing: 8
            Label {
                objectName: "mailDraftNote"
                visible: dialog.model && dialog.model.draft
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: AppTheme.theme.error
                text: "Der Beleg ist ein Entwurf (PDF mit Vermerk ENTWURF). Senden geht erst nach dem Abschließen."
            }
            Label {
                text: dialog.model ? dialog.model.fromLine : ""
                font.pixelSize: 12
            }
            MailRecipientField {
                objectName: "mailTo"
                Layout.fillWidth: true
                label: "An (mehrere mit Komma)"
                text: dialog.model ? dialog.model.to : ""
                errorText: dialog.model ? dialog.model.toError : ""
                suggestions: dialog.model ? dialog.model.suggestions : null
                fieldEnabled: dialog.model && !dialog.model.busy
                onEdited: t => dialog.model.to = t
            }
            MailRecipientField {
                objectName: "mailCc"
                Layout.fillWidth: true
                label: "Kopie (CC)"
                text: dialog.model ? dialog.model.cc : ""
                errorText: dialog.model ? dialog.model.ccError : ""
                suggestions: dialog.model ? dialog.model.suggestions : null
                fieldEnabled: dialog.model && !dialog.model.busy
                onEdited: t => dialog.model.cc = t
            }
            TextIn {
                Layout.fillWidth: true
                label: "Betreff"
                value: dialog.model ? dialog.model.subject : ""
                onEdited: t => dialog.model.subject = t
            }
            TextIn {
                objectName: "mailBody"
                Layout.fillWidth: true
                label: "Text"
                lines: 8
                value: dialog.model ? dialog.model.body : ""
                onEdited: t => dialog.model.body = t
            }
            CheckBox {
                objectName: "mailSignature"
                Layout.fillWidth: true
                enabled: dialog.model && !dialog.model.busy
                checked: dialog.model && dialog.model.signatureOn
                text: dialog.model ? dialog.model.signatureTitle : ""
                onToggled: dialog.model.signatureOn = checked
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 40
                visible: text.length > 0
                text: dialog.model ? dialog.model.signatureSubtitle : ""
                elide: Text.ElideRight
                font.pixelSize: 12
                color: AppTheme.theme.onSurfaceVariant
            }
            Switch {
                objectName: "mailStatus"
                visible: dialog.model && dialog.model.statusPossible
                enabled: dialog.model && !dialog.model.busy
                checked: dialog.model && dialog.model.statusShown
                text: "Zahlungsstand im PDF zeigen"
                onToggled: dialog.model.switchStatus(checked)
            }
            Label {
                Layout.fillWidth: true
                visible: dialog.model && dialog.model.statusPossible
                wrapMode: Text.Wrap
                text: dialog.model ? dialog.model.statusSubtitle : ""
                font.pixelSize: 12
                color: AppTheme.theme.onSurfaceVariant
            }
            Label {
                text: "Anhänge"
                font.weight: Font.Medium
            }
            Repeater {
                model: dialog.model ? dialog.model.attachments : []
                delegate: CheckBox {
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    text: modelData.title
                    checked: modelData.checked
                    enabled: !dialog.model.busy
                    onToggled: dialog.model.setChecked(index, checked)
                }
            }
            Label {
                objectName: "mailSmtpHint"
                visible: text.length > 0
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.pixelSize: 12
                text: dialog.model ? dialog.model.smtpHint : ""
            }
        }
    }

    // Right-aligned and wrapping: the four actions are wider than a narrow window.
    footer: Pane {
        background: null
        ColumnLayout {
            width: parent.width
            spacing: 8
            // Beside the buttons that failed, not at the end of the scrolled text.
            Label {
                objectName: "mailError"
                visible: text.length > 0
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                wrapMode: Text.Wrap
                color: AppTheme.theme.error
                text: dialog.model ? dialog.model.error : ""
            }
            Flow {
                Layout.fillWidth: true
                layoutDirection: Qt.RightToLeft
                spacing: 0
                FilledButton {
                    objectName: "mailSendButton"
                    text: "Senden"
                    enabled: dialog.model && dialog.model.canSend
                    leftPadding: busy.visible ? 36 : 16
                    onClicked: dialog.model.send()
                    BusyIndicator {
                        id: busy
                        anchors.left: parent.left
                        anchors.leftMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        height: 20
                        running: dialog.model && dialog.model.busy
                        visible: running
                    }
                }
                Button {
                    objectName: "mailDraftButton"
                    flat: true
                    leftPadding: 10
                    rightPadding: 10
                    text: dialog.model ? dialog.model.draftLabel : ""
                    enabled: dialog.model && !dialog.model.busy
                    onClicked: dialog.model.openDraft()
                }
                Button {
                    objectName: "mailSaveEml"
                    flat: true
                    leftPadding: 10
                    rightPadding: 10
                    text: "Als .eml speichern"
                    enabled: dialog.model && !dialog.model.busy
                    onClicked: dialog.model.saveEml()
                }
                Button {
                    flat: true
                    leftPadding: 10
                    rightPadding: 10
                    text: "Abbrechen"
                    enabled: dialog.model && !dialog.model.busy
                    onClicked: dialog.close()
                }
            }
        }
    }
}
