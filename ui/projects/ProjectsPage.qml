import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Korvane.Shell

// "LV-Projekte": every project of the firm, newest first, with its contract
// total and what has been billed; the GAEB import and the empty project.
Item {
    id: page
    // The theme's accent in its controls, also where no window sets it.
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property int destination: -1
    property string title
    property ShellModel model: null
    property KachelTheme theme: null
    property StoreContext storeContext: null
    readonly property alias list: projects
    readonly property alias importDialog: importDialog

    ProjectsPageModel {
        id: projects
        storeContext: page.storeContext
    }

    // The project page over the window; the shell closes it with its back arrow.
    function openProject(id) {
        if (id !== "" && ShellScope.shell)
            ShellScope.shell.push("qrc:/Korvane/Shell/ProjectPage.qml", {
                    "storeContext": page.storeContext,
                    "projectId": id
                });
    }

    // A search hit of a project.
    Connections {
        target: page.model
        function onRecordRequested(kind: int, id: string) {
            if (kind === 2)
                page.openProject(id);
        }
    }

    OpenFileDialog {
        id: importDialog
        objectName: "gaebImportDialog"
        title: "GAEB-LV auswählen (XML X8x, GAEB 2000 P8x, GAEB 90 D8x)"
        fileMode: FileDialog.OpenFile
        nameFilters: ["GAEB-Dateien (*.x81 *.x82 *.x83 *.x84 *.x85 *.x86 *.p81 *.p82 *.p83 *.p84 *.p85 *.p86 *.d81 *.d82 *.d83 *.d84 *.d85 *.d86)"]
        onAccepted: page.openProject(projects.importGaeb(selectedFile))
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
                text: "LV-Projekte"
                font.pixelSize: 30
                font.weight: 800
                Layout.fillWidth: true
                elide: Text.ElideRight
                color: page.theme ? page.theme.onSurface : "black"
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
            model: projects
            delegate: ItemDelegate {
                id: row
                required property string projectId
                required property string title
                required property string subtitle
                required property string contract
                required property string billed
                objectName: "project:" + projectId
                width: ListView.view.width
                onClicked: page.openProject(projectId)
                contentItem: RowLayout {
                    spacing: 12
                    Icon {
                        name: "table_chart"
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
                    ColumnLayout {
                        spacing: 0
                        Label {
                            objectName: "contract"
                            Layout.alignment: Qt.AlignRight
                            text: row.contract
                        }
                        Label {
                            objectName: "billed"
                            Layout.alignment: Qt.AlignRight
                            text: row.billed
                            font.pixelSize: 11
                            opacity: 0.8
                        }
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
                height: 140
            }
            EmptyState {
                objectName: "projectsEmpty"
                anchors.fill: parent
                visible: projects.count === 0
                icon: "table_chart"
                text: "Noch keine Projekte.\nGAEB-Datei (X83 Ausschreibung, X86 Auftrag) importieren, bepreisen, Angebot abgeben, aufmessen und abrechnen."
            }
        }
    }

    ColumnLayout {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        spacing: 12
        visible: projects.canWrite
        FilledButton {
            objectName: "importGaeb"
            Layout.alignment: Qt.AlignRight
            text: "GAEB-LV importieren"
            icon.name: "upload"
            onClicked: importDialog.open()
        }
        FilledButton {
            objectName: "newProject"
            Layout.alignment: Qt.AlignRight
            text: "+"
            ToolTip.text: "Leeres Projekt"
            ToolTip.visible: hovered
            onClicked: page.openProject(projects.createEmpty())
        }
    }
}
