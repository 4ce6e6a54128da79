import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The review of an imported time sheet: one checkable row per line of the
// file; rows without employee cannot be taken over.
PlainDialog {
    id: dialog
    property TimeImportModel importer: null
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(800, Overlay.overlay ? Overlay.overlay.width - 32 : 800)
    closePolicy: Popup.CloseOnEscape
    title: importer ? importer.title : ""

    Connections {
        target: dialog.importer
        function onFinished() {
            dialog.close();
        }
    }
    onRejected: if (importer)
        importer.cancel()

    ListView {
        id: rows
        objectName: "importRows"
        implicitWidth: 760
        implicitHeight: 480
        width: dialog.availableWidth
        clip: true
        model: dialog.importer ? dialog.importer.rows : []
        ScrollBar.vertical: ScrollBar {}
        delegate: CheckDelegate {
            id: row
            required property var modelData
            required property int index
            objectName: "importRow:" + index
            width: ListView.view.width
            checked: modelData.checked
            enabled: modelData.enabled
            onToggled: dialog.importer.setChecked(index, checked)
            contentItem: ColumnLayout {
                spacing: 0
                Label {
                    Layout.fillWidth: true
                    text: row.modelData.title
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "importRowSubtitle"
                    Layout.fillWidth: true
                    text: row.modelData.subtitle
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    opacity: 0.75
                }
            }
        }
    }

    footer: StaffDialogButtons {
        Button {
            objectName: "importCancel"
            text: "Abbrechen"
            flat: true
            onClicked: dialog.reject()
        }
        FilledButton {
            objectName: "importConfirm"
            text: dialog.importer ? dialog.importer.confirmLabel : ""
            enabled: dialog.importer && dialog.importer.selectedCount > 0
            onClicked: dialog.importer.confirm()
        }
    }
}
