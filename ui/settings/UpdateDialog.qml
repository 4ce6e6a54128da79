import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// "Korvane <version>": the release notes, then download, check, backup and install.
PlainDialog {
    id: dialog
    property UpdateDialogModel model: null
    modal: true
    closePolicy: Popup.NoAutoClose
    parent: Overlay.overlay
    anchors.centerIn: Overlay.overlay
    width: 520 + leftPadding + rightPadding
    height: Math.min(implicitHeight, Overlay.overlay ? Overlay.overlay.height - 48 : 600)
    title: model ? model.title : ""

    Connections {
        target: dialog.model
        function onCloseRequested() {
            dialog.close();
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: 520
        implicitHeight: body.implicitHeight
        ColumnLayout {
            id: body
            width: 520
            spacing: 8
            Label {
                objectName: "updateIntro"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: dialog.model ? dialog.model.intro : ""
            }
            Repeater {
                model: dialog.model ? dialog.model.notes : []
                delegate: ColumnLayout {
                    id: note
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        text: note.modelData.heading
                    }
                    Repeater {
                        model: note.modelData.items
                        delegate: Label {
                            required property string modelData
                            Layout.fillWidth: true
                            Layout.leftMargin: 8
                            wrapMode: Text.Wrap
                            text: modelData
                        }
                    }
                }
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: AppTheme.theme.onSurfaceVariant
                text: "Vor der Installation sichert Korvane die Datenbank. Die Daten bleiben beim Update erhalten."
            }
            ProgressBar {
                objectName: "updateProgress"
                visible: dialog.model !== null && dialog.model.busy
                Layout.fillWidth: true
                indeterminate: dialog.model !== null && dialog.model.progress < 0
                value: dialog.model && dialog.model.progress >= 0 ? dialog.model.progress : 0
            }
            Label {
                objectName: "updateStatus"
                visible: dialog.model !== null && dialog.model.busy
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: dialog.model ? dialog.model.statusLine : ""
            }
            Label {
                objectName: "updateError"
                visible: dialog.model !== null && dialog.model.error.length > 0
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: AppTheme.theme.error
                text: dialog.model ? dialog.model.error : ""
            }
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "updateSkip"
            flat: true
            enabled: dialog.model !== null && !dialog.model.busy
            text: "Diese Version überspringen"
            onClicked: dialog.model.skip()
        }
        Button {
            objectName: "updateLater"
            flat: true
            enabled: dialog.model !== null && !dialog.model.busy
            text: "Später"
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "updateDownload"
            enabled: dialog.model !== null && !dialog.model.busy
            text: "Herunterladen und installieren"
            onClicked: dialog.model.install()
        }
    }
}
