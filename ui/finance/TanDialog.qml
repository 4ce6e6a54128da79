import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// A TAN for the bank, or the wait for the approval in the bank's app. The
// bank's texts are shown as plain text.
PlainDialog {
    id: dialog
    property TanDialogModel model: null
    objectName: "tanDialog"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(460, Overlay.overlay ? Overlay.overlay.width - 32 : 460)
    height: Math.min(implicitHeight, Overlay.overlay ? Overlay.overlay.height - 32 : implicitHeight)
    closePolicy: Popup.CloseOnEscape
    title: model ? model.title : ""
    initialFocus: tanField.visible ? tanField : null
    onClosed: {
        tanField.clear();
        if (model)
            model.finish(-1);
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        ColumnLayout {
            width: scroll.availableWidth
            spacing: 8
            Label {
                objectName: "tanHeading"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.Medium
                text: dialog.model ? dialog.model.heading : ""
            }
            Label {
                objectName: "tanChallenge"
                visible: text.length > 0
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: dialog.model ? dialog.model.challenge : ""
            }
            Image {
                visible: source != ""
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 260
                Layout.preferredHeight: sourceSize.width > 0 ? 260 * sourceSize.height / sourceSize.width : 0
                fillMode: Image.PreserveAspectFit
                source: dialog.model ? dialog.model.image : ""
            }
            Label {
                visible: tanField.visible
                text: "TAN"
                font.pixelSize: 12
            }
            TextField {
                id: tanField
                objectName: "tanField"
                visible: dialog.model ? !dialog.model.decoupled : true
                Layout.fillWidth: true
                maximumLength: dialog.model ? dialog.model.maxLength : 32767
                validator: RegularExpressionValidator {
                    regularExpression: dialog.model && dialog.model.numeric ? /[0-9]*/ : /.*/
                }
                inputMethodHints: dialog.model && dialog.model.numeric ? Qt.ImhDigitsOnly : Qt.ImhNoPredictiveText
            }
            RowLayout {
                visible: dialog.model ? dialog.model.decoupled : false
                spacing: 8
                BusyIndicator {
                    running: parent.visible
                    implicitWidth: 24
                    implicitHeight: 24
                }
                Label {
                    text: "Warte auf die Freigabe in der App der Bank …"
                }
            }
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "tanCancel"
            text: "Abbrechen"
            flat: true
            onClicked: dialog.model.finish(0)
        }
        Button {
            objectName: "tanApproved"
            visible: dialog.model ? dialog.model.decoupled && dialog.model.manualConfirm : false
            text: "Freigegeben"
            flat: true
            onClicked: dialog.model.approve()
        }
        FilledButton {
            objectName: "tanOk"
            visible: dialog.model ? !dialog.model.decoupled : false
            text: "Bestätigen"
            onClicked: {
                const typed = tanField.text;
                tanField.clear();
                dialog.model.confirm(typed);
            }
        }
    }
}
