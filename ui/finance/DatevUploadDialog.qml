import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// "Belege an DATEV übertragen (…)": the period's receipts by DATEV Upload
// Mail, directly or as drafts. While a transfer runs the dialog stays open.
PlainDialog {
    id: dialog
    property StoreContext storeContext: null
    readonly property alias upload: upload
    objectName: "datevUploadDialog"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(820, Overlay.overlay ? Overlay.overlay.width - 32 : 820)
    closePolicy: upload.busy ? Popup.NoAutoClose : Popup.CloseOnEscape
    title: upload.title

    function openFor(start: string, end: string, label: string) {
        upload.load(start, end, label);
        open();
    }

    DatevUploadModel {
        id: upload
        storeContext: dialog.storeContext
    }

    ScrollView {
        id: scroll
        implicitWidth: 720
        implicitHeight: 520
        anchors.fill: parent
        contentWidth: availableWidth
        ColumnLayout {
            width: scroll.availableWidth
            spacing: 8
            BusyIndicator {
                visible: !upload.loaded
                running: visible
                Layout.alignment: Qt.AlignHCenter
            }
            Label {
                Layout.fillWidth: true
                text: upload.senderText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: AppTheme.theme.onSurfaceVariant
            }
            Label {
                objectName: "uploadMissing"
                visible: text !== ""
                Layout.fillWidth: true
                text: upload.missingText
                wrapMode: Text.Wrap
                color: AppTheme.theme.error
            }
            Label {
                visible: text !== ""
                Layout.fillWidth: true
                text: upload.leftOutText
                wrapMode: Text.Wrap
                font.pixelSize: 12
            }
            Repeater {
                model: upload.sections
                delegate: ColumnLayout {
                    id: section
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: 0
                    CheckBox {
                        objectName: "uploadSection:" + section.modelData.kind
                        text: section.modelData.header
                        tristate: true
                        checkState: section.modelData.state
                        enabled: !upload.busy
                        nextCheckState: () => checkState
                        onClicked: upload.toggleSection(section.modelData.kind)
                    }
                    Repeater {
                        model: section.modelData.rows
                        delegate: RowLayout {
                            id: row
                            required property var modelData
                            Layout.fillWidth: true
                            Layout.leftMargin: 24
                            CheckBox {
                                objectName: "uploadRow:" + row.modelData.key
                                checked: row.modelData.selected
                                enabled: !upload.busy
                                onClicked: upload.toggle(row.modelData.key)
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                Label {
                                    Layout.fillWidth: true
                                    text: row.modelData.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                }
                                Label {
                                    visible: text !== ""
                                    Layout.fillWidth: true
                                    text: row.modelData.note
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.pixelSize: 12
                                    color: AppTheme.theme.onSurfaceVariant
                                }
                            }
                            Label {
                                text: row.modelData.amount
                            }
                        }
                    }
                }
            }
            Repeater {
                model: upload.problems
                delegate: Label {
                    required property string modelData
                    Layout.fillWidth: true
                    text: modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: AppTheme.theme.error
                }
            }
        }
    }

    footer: ColumnLayout {
        spacing: 4
        Label {
            objectName: "uploadStatus"
            visible: text !== ""
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            text: upload.status
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 8
            SegmentedChoice {
                name: "uploadMode"
                visible: upload.canDirect
                enabled: !upload.busy
                options: ["Direkt senden", "Entwurf im Mailprogramm"]
                current: upload.direct ? 0 : 1
                onPicked: index => upload.direct = index === 0
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "uploadTest"
                flat: true
                text: "Testbeleg senden"
                enabled: upload.canTest
                onClicked: upload.sendTest()
            }
            Button {
                objectName: "uploadClose"
                flat: true
                text: "Schließen"
                enabled: !upload.busy
                onClicked: dialog.close()
            }
            BusyIndicator {
                visible: upload.busy
                running: visible
                implicitWidth: 32
                implicitHeight: 32
            }
            FilledButton {
                objectName: "uploadSend"
                text: Controls.counted(upload.selectedCount, "Beleg", "Belege") + " übertragen"
                enabled: !upload.busy && upload.loaded && upload.selectedCount > 0
                onClicked: upload.transfer()
            }
        }
    }

    Connections {
        target: upload
        function onChanged() {
            if (upload.draftQuestion !== "" && !draftsQuestion.visible)
                draftsQuestion.open();
        }
    }

    // The drafts were made: were they sent from the mail program?
    PlainDialog {
        id: draftsQuestion
        objectName: "uploadDraftsQuestion"
        modal: true
        anchors.centerIn: Overlay.overlay
        width: Math.min(480, Overlay.overlay ? Overlay.overlay.width - 48 : 480)
        closePolicy: Popup.CloseOnEscape
        title: "Entwürfe im Mailprogramm senden"
        property bool sent: false
        onAboutToShow: sent = false
        onClosed: upload.answerDrafts(sent)
        Label {
            width: draftsQuestion.availableWidth
            text: upload.draftQuestion
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "uploadDraftsLater"
                text: "Noch nicht"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            FilledButton {
                objectName: "uploadDraftsSent"
                text: "Gesendet, vermerken"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: sent = true
    }
}
