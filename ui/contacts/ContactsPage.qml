import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The firm's customers and suppliers: search, role and category chips, the
// rows with their open amounts, the contact editor, the vCard export of the
// listed contacts and the CSV import.
Item {
    id: page
    property int destination: -1
    property string title
    property ShellModel model: null
    property KachelTheme theme: null
    property StoreContext storeContext: null
    readonly property alias list: contacts
    readonly property alias editor: contactDialog
    // Below this width the actions move under the title.
    readonly property bool narrow: width < 600

    component PageActions: RowLayout {
        spacing: 8
        Button {
            objectName: "contactsImport"
            flat: true
            text: "CSV importieren"
            icon.name: "upload"
            onClicked: importDialog.open()
        }
        Button {
            objectName: "vcardExport"
            flat: true
            text: contacts.vcardLabel
            icon.name: "contact_page"
            enabled: contacts.count > 0
            onClicked: page.exportVcard()
        }
    }

    ContactsPageModel {
        id: contacts
        storeContext: page.storeContext
    }

    function exportVcard() {
        saveDialog.fileName = contacts.vcardFileName();
        saveDialog.bytes = contacts.vcardBytes();
        saveDialog.open();
    }

    OpenFileDialog {
        id: importDialog
        objectName: "contactsImportDialog"
        title: "Kontakte-CSV (Export aus einem anderen Programm)"
        fileMode: OpenFileDialog.OpenFile
        nameFilters: ["CSV-Dateien (*.csv *.txt)"]
        onAccepted: contacts.importFile(selectedFile)
    }
    SaveBytesDialog {
        id: saveDialog
        objectName: "vcardSaveDialog"
        notice: ShellScope.shell ? ShellScope.shell.notice : null
    }
    ContactDialog {
        id: contactDialog
        objectName: "contactsPageDialog"
        parent: Overlay.overlay
        storeContext: page.storeContext
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 20
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            MenuButton {
                objectName: "menuButton"
            }
            Label {
                objectName: "pageTitle"
                text: "Kontakte"
                font.pixelSize: 30
                font.weight: 800
                Layout.fillWidth: true
                elide: Text.ElideRight
                color: page.theme ? page.theme.onSurface : "black"
            }
            PageActions {
                visible: !page.narrow
            }
        }
        PageActions {
            visible: page.narrow
        }

        SearchHeader {
            objectName: "contactsSearch"
            Layout.fillWidth: true
            Layout.leftMargin: -16
            Layout.rightMargin: -16
            hint: "Name, Nummer, Ort, E-Mail"
            onSearched: text => contacts.searchText = text
        }

        Flow {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: [["", "Alle"], ["customer", "Kunden"], ["supplier", "Lieferanten"]]
                delegate: FilterChip {
                    required property var modelData
                    objectName: "role:" + modelData[0]
                    selected: contacts.roleFilter === modelData[0]
                    text: modelData[1]
                    onClicked: contacts.roleFilter = modelData[0]
                }
            }
            Repeater {
                model: contacts.categories
                delegate: FilterChip {
                    required property var modelData
                    objectName: "tag:" + modelData.tag
                    selected: modelData.selected
                    text: modelData.tag
                    onClicked: contacts.category = modelData.selected ? "" : modelData.tag
                }
            }
        }

        ListView {
            id: rows
            objectName: "pageFlick"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            // Rows are made as they come into view, none ahead in the background:
            // a filter that resets the list meanwhile makes Qt warn about the row.
            cacheBuffer: 0
            model: contacts
            delegate: ItemDelegate {
                id: row
                objectName: "contactRow"
                required property string contactId
                required property string title
                required property string subtitle
                required property bool isCompany
                required property string openText
                width: ListView.view.width
                onClicked: contactDialog.openFor(contactId)
                contentItem: RowLayout {
                    spacing: 12
                    Rectangle {
                        implicitWidth: 40
                        implicitHeight: 40
                        radius: 20
                        color: AppTheme.theme.secondaryContainer
                        Icon {
                            anchors.centerIn: parent
                            name: row.isCompany ? "business" : "person"
                            size: 20
                            color: AppTheme.theme.onSecondaryContainer
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            Layout.fillWidth: true
                            text: row.title
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        Label {
                            Layout.fillWidth: true
                            text: row.subtitle
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 12
                            opacity: 0.75
                        }
                    }
                    Label {
                        visible: row.openText !== ""
                        text: row.openText
                    }
                }
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 1
                    color: AppTheme.theme.outlineVariant
                }
            }
            footer: Item {
                height: 88
            }
            EmptyState {
                anchors.fill: parent
                visible: contacts.count === 0
                icon: "contacts"
                text: "Noch keine Kontakte."
            }
        }
    }

    FilledButton {
        objectName: "newContact"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        visible: page.model ? !page.model.readOnly : true
        text: "Kontakt"
        icon.name: "person_add"
        onClicked: contactDialog.openFor("")
    }
}
