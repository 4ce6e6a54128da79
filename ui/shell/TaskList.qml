import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// The open tasks of one document or contact, or with `allOpen` every open
// task, and the button that adds one.
ColumnLayout {
    id: list
    // The theme's accent in its controls, also where no window sets it.
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property StoreContext storeContext: null
    property string docId: ""
    property string contactId: ""
    property bool allOpen: false
    readonly property TaskListModel tasks: listModel
    readonly property TaskDialog dialog: taskDialog
    spacing: 0

    TaskListModel {
        id: listModel
        storeContext: list.storeContext
        docId: list.docId
        contactId: list.contactId
        allOpen: list.allOpen
    }

    TaskDialog {
        id: taskDialog
        storeContext: list.storeContext
    }

    Repeater {
        model: listModel.tasks
        delegate: RowLayout {
            id: row
            required property var modelData
            Layout.fillWidth: true
            spacing: 0
            CheckBox {
                enabled: listModel.canEdit
                checked: false
                onToggled: {
                    checked = false;
                    listModel.tick(row.modelData.id);
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label {
                    Layout.fillWidth: true
                    text: row.modelData.title
                    elide: Text.ElideRight
                }
                Label {
                    Layout.fillWidth: true
                    visible: row.modelData.subtitle.length > 0
                    text: row.modelData.subtitle
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    color: AppTheme.theme.onSurfaceVariant
                }
            }
            ToolButton {
                objectName: "editTask"
                visible: listModel.canEdit
                contentItem: Icon {
                    name: "edit"
                    size: 18
                }
                onClicked: taskDialog.openFor(row.modelData.id, "", "")
            }
        }
    }

    Button {
        objectName: "addTask"
        visible: listModel.canEdit
        flat: true
        text: "Aufgabe anlegen"
        contentItem: RowLayout {
            spacing: 6
            Icon {
                name: "add_task"
                size: 18
            }
            Label {
                text: "Aufgabe anlegen"
            }
        }
        onClicked: taskDialog.openFor("", list.docId, list.contactId)
    }
}
