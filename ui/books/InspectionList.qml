import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Wiederkehrende Prüfungen" inside the contact editor: the contact's
// inspection objects on the editor's working copy, stored by its "Speichern".
ColumnLayout {
    id: block
    property ContactEditorModel editor: null
    property StoreContext storeContext: null
    spacing: 0

    InspectionListModel {
        id: listModel
        editor: block.editor
    }

    RowLayout {
        Layout.fillWidth: true
        Label {
            Layout.fillWidth: true
            text: "Wiederkehrende Prüfungen"
            font.weight: Font.Medium
        }
        Button {
            objectName: "inspectionAdd"
            flat: true
            text: "Prüfobjekt"
            icon.name: "add"
            onClicked: itemDialog.openFor("")
        }
    }
    Repeater {
        model: listModel.rows
        delegate: ItemDelegate {
            id: row
            required property var modelData
            objectName: "inspectionRow:" + modelData.id
            Layout.fillWidth: true
            topPadding: 4
            bottomPadding: 4
            onClicked: itemDialog.openFor(modelData.id)
            contentItem: RowLayout {
                spacing: 8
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
                        objectName: "inspectionSubtitle"
                        Layout.fillWidth: true
                        text: row.modelData.subtitle
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: row.modelData.overdue ? AppTheme.theme.error : AppTheme.theme.onSurfaceVariant
                        elide: Text.ElideRight
                    }
                }
                ToolButton {
                    objectName: "inspectionRemove"
                    contentItem: Icon {
                        name: "delete"
                    }
                    ToolTip.text: "Entfernen"
                    ToolTip.visible: hovered
                    onClicked: listModel.remove(row.modelData.id)
                }
            }
        }
    }

    InspectionItemDialog {
        id: itemDialog
        objectName: "inspectionDialog"
        parent: Overlay.overlay
        editor: block.editor
    }
}
