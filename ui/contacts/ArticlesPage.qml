import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The firm's catalogue of articles and services: search, the rows sorted by
// name, the article editor and the CSV import.
Item {
    id: page
    property int destination: -1
    property string title
    property ShellModel model: null
    property KachelTheme theme: null
    property StoreContext storeContext: null
    readonly property alias list: articles
    readonly property alias editor: articleDialog
    // Below this width the import moves under the title.
    readonly property bool narrow: width < 600

    ArticlesPageModel {
        id: articles
        storeContext: page.storeContext
    }

    OpenFileDialog {
        id: importDialog
        objectName: "articlesImportDialog"
        title: "Artikel-CSV"
        fileMode: OpenFileDialog.OpenFile
        nameFilters: ["CSV-Dateien (*.csv *.txt)"]
        onAccepted: articles.importFile(selectedFile)
    }
    ArticleDialog {
        id: articleDialog
        objectName: "articlesPageDialog"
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
                text: "Artikel und Leistungen"
                font.pixelSize: 30
                font.weight: 800
                Layout.fillWidth: true
                elide: Text.ElideRight
                color: page.theme ? page.theme.onSurface : "black"
            }
            Button {
                visible: !page.narrow
                flat: true
                text: "CSV importieren"
                icon.name: "upload"
                onClicked: importDialog.open()
            }
        }
        Button {
            visible: page.narrow
            flat: true
            text: "CSV importieren"
            icon.name: "upload"
            onClicked: importDialog.open()
        }

        SearchHeader {
            objectName: "articlesSearch"
            Layout.fillWidth: true
            Layout.leftMargin: -16
            Layout.rightMargin: -16
            hint: "Nummer, Bezeichnung"
            onSearched: text => articles.searchText = text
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
            model: articles
            delegate: ItemDelegate {
                id: row
                required property string articleId
                required property string title
                required property string subtitle
                required property string price
                required property bool isService
                width: ListView.view.width
                onClicked: articleDialog.openFor(articleId)
                contentItem: RowLayout {
                    spacing: 16
                    Icon {
                        name: row.isService ? "construction" : "inventory_2"
                        color: AppTheme.theme.onSurfaceVariant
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
                        text: row.price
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
                visible: articles.count === 0
                icon: "inventory"
                text: "Noch keine Artikel. Artikel lassen sich in Belegen per Auswahl einfügen."
            }
        }
    }

    FilledButton {
        objectName: "newArticle"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        visible: page.model ? !page.model.readOnly : true
        text: "Artikel"
        icon.name: "add"
        onClicked: articleDialog.openFor("")
    }
}
