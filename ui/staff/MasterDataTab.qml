import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The tab "Stammdaten": the master data as short texts, and the notes.
Flickable {
    id: tab
    property MasterDataTabModel master: null
    property bool canWrite: false
    signal edit
    signal remove
    clip: true
    contentHeight: column.implicitHeight + 40
    ColumnLayout {
        id: column
        x: 24
        y: 16
        width: tab.width - 48
        spacing: 0
        SectionCard {
            Layout.fillWidth: true
            title: "Stammdaten"
            trailing: RowLayout {
                visible: tab.canWrite
                spacing: 4
                Button {
                    objectName: "editMaster"
                    flat: true
                    text: "Bearbeiten"
                    icon.name: "edit"
                    onClicked: tab.edit()
                }
                Button {
                    objectName: "deleteEmployee"
                    flat: true
                    text: "Löschen"
                    icon.name: "delete"
                    onClicked: tab.remove()
                }
            }
            Flow {
                Layout.fillWidth: true
                spacing: 16
                Repeater {
                    model: tab.master ? tab.master.facts : []
                    delegate: Label {
                        required property string modelData
                        text: modelData
                    }
                }
            }
        }
        SectionCard {
            visible: tab.master && tab.master.notes !== ""
            Layout.fillWidth: true
            title: "Notizen"
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: tab.master ? tab.master.notes : ""
            }
        }
    }
}
