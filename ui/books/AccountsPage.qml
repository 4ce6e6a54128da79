import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Korvane.Shell

// "Kontenplan": the firm's chart with its general ledger, debtor and
// creditor accounts; the account dialog and the consultant's chart.
Page {
    id: page
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property StoreContext storeContext: null
    readonly property alias accounts: accountsModel
    readonly property alias editor: accountDialog
    readonly property alias importDialog: importDialog
    implicitWidth: 1000
    implicitHeight: 700

    AccountsPageModel {
        id: accountsModel
        storeContext: page.storeContext
    }
    LedgerAccountDialog {
        id: accountDialog
        objectName: "accountDialog"
        parent: Overlay.overlay
        storeContext: page.storeContext
    }
    OpenFileDialog {
        id: importDialog
        objectName: "accountsImportDialog"
        title: "Kontenplan der Kanzlei (DATEV Kontenbeschriftungen oder Konto;Bezeichnung)"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Kontenpläne (*.csv *.txt)"]
        onAccepted: accountsModel.importFile(selectedFile)
    }

    header: ToolBar {
        Material.foreground: AppTheme.theme.onSurface
        background: Rectangle {
            implicitHeight: 56
            color: AppTheme.theme.surfaceContainer
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: AppTheme.theme.outlineVariant
            }
        }
        RowLayout {
            anchors.fill: parent
            spacing: 4
            BackButton {
                objectName: "backButton"
                page: page
            }
            Label {
                objectName: "pageTitle"
                Layout.leftMargin: 12
                Layout.fillWidth: true
                text: accountsModel.title
                font.pixelSize: 18
                font.weight: Font.Medium
            }
            Button {
                objectName: "accountsImport"
                visible: accountsModel.canEdit
                flat: true
                text: "Kontenplan der Kanzlei"
                icon.name: "upload"
                onClicked: importDialog.open()
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 8
        spacing: 8

        SearchHeader {
            objectName: "accountsSearch"
            Layout.fillWidth: true
            Layout.leftMargin: -16
            Layout.rightMargin: -16
            hint: "Kontonummer, Bezeichnung"
            onSearched: text => accountsModel.query = text
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: [["general", "Sachkonten"], ["debtors", "Debitoren"], ["creditors", "Kreditoren"], ["all", "Alle"]]
                delegate: FilterChip {
                    required property var modelData
                    objectName: "filter:" + modelData[0]
                    text: modelData[1]
                    selected: accountsModel.filter === modelData[0]
                    onClicked: accountsModel.filter = modelData[0]
                }
            }
            Button {
                objectName: "assignAccounts"
                visible: accountsModel.assignLabel.length > 0
                text: accountsModel.assignLabel
                icon.name: "badge"
                onClicked: accountsModel.assignAll()
            }
        }
        Label {
            objectName: "duplicates"
            Layout.fillWidth: true
            visible: accountsModel.duplicates.length > 0
            text: accountsModel.duplicates
            color: AppTheme.theme.error
            wrapMode: Text.Wrap
        }
        BooksHint {
            text: "Vorgaben sind eine Auswahl gängiger Konten. Maßgeblich ist der Kontenplan Ihrer Kanzlei: als DATEV-Datei „Kontenbeschriftungen“ oder als Liste Konto;Bezeichnung übernehmen."
        }
        ListView {
            objectName: "accountsList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            // Rows are made as they come into view, none ahead in the background:
            // a filter that resets the list meanwhile makes Qt warn about the row.
            cacheBuffer: 0
            model: accountsModel
            delegate: BookRowDelegate {
                leadingWidth: 64
                onClicked: {
                    if (tappable)
                        accountDialog.openFor(key);
                }
            }
            footer: Item {
                height: 88
            }
            EmptyState {
                anchors.fill: parent
                visible: accountsModel.count === 0
                icon: "account_tree"
                text: "Keine Konten gefunden."
            }
        }
    }

    FilledButton {
        objectName: "newAccount"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        visible: accountsModel.canEdit
        text: "Sachkonto"
        icon.name: "add"
        onClicked: accountDialog.openFor("")
    }
}
