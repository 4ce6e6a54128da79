import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// "Ausgaben": incoming invoices and receipts with filters and search, the
// upload and drop of receipt files, the receipt inbox and the transfers.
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
    readonly property alias expenses: expensesModel
    readonly property alias questions: questions
    readonly property alias uploadDialog: uploadDialog
    readonly property alias folderDialog: folderDialog
    readonly property bool narrow: width < 600

    ExpensesPageModel {
        id: expensesModel
        storeContext: page.storeContext
        onAsk: (id, kind, content) => questions.show(id, kind, content)
    }
    FinanceQuestions {
        id: questions
        storeContext: page.storeContext
        onAnswered: (id, ok, values) => expensesModel.answer(id, ok, values)
    }
    // A search hit on an expense opens its editor here.
    Connections {
        target: page.model
        function onRecordRequested(kind, id) {
            if (kind === 3)
                expensesModel.openExpense(id);
        }
    }
    OpenFileDialog {
        id: uploadDialog
        objectName: "receiptUploadDialog"
        title: "Belege wählen (PDF, E-Rechnung XML, Bild)"
        fileMode: OpenFileDialog.OpenFiles
        nameFilters: ["Belege (*.pdf *.xml *.png *.jpg *.jpeg)"]
        onAccepted: expensesModel.uploadFiles(selectedFiles.length > 0 ? selectedFiles : [selectedFile])
    }
    OpenFileDialog {
        id: folderDialog
        objectName: "inboxFolderDialog"
        folderMode: true
        title: "Eingangsordner für Belege (z. B. Scanner- oder Cloud-Ordner)"
        onAccepted: expensesModel.chooseInbox(selectedFolder)
    }
    function openTransfers() {
        if (ShellScope.shell)
            ShellScope.shell.push(transferPage, {
                    "storeContext": page.storeContext
                });
    }
    Component {
        id: transferPage
        TransferPage {
        }
    }

    component PageActions: RowLayout {
        spacing: 4
        Button {
            objectName: "uploadReceipts"
            flat: true
            text: "Belege hochladen"
            icon.name: expensesModel.busy ? "" : "upload"
            enabled: !expensesModel.busy
            onClicked: uploadDialog.open()
            BusyIndicator {
                visible: expensesModel.busy
                running: visible
                width: 20
                height: 20
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        ToolButton {
            objectName: "prepareTransfers"
            contentItem: Icon {
                name: "payments"
            }
            ToolTip.text: "Zahlungen vorbereiten (Sammelüberweisung als SEPA-Datei)"
            ToolTip.visible: hovered
            onClicked: page.openTransfers()
        }
        ToolButton {
            objectName: "chooseInbox"
            contentItem: Icon {
                name: "folder_open"
            }
            ToolTip.text: expensesModel.inboxTooltip
            ToolTip.visible: hovered
            onClicked: folderDialog.open()
        }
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
                text: "Ausgaben"
                font.pixelSize: 30
                font.weight: 800
                Layout.fillWidth: true
                color: page.theme ? page.theme.onSurface : AppTheme.theme.onSurface
            }
            PageActions {
                visible: expensesModel.canWrite && !page.narrow
            }
        }
        PageActions {
            visible: expensesModel.canWrite && page.narrow
        }

        Rectangle {
            objectName: "dropHint"
            visible: expensesModel.canWrite
            Layout.fillWidth: true
            implicitHeight: hintRow.implicitHeight + 16
            radius: 8
            color: expensesModel.dragging ? AppTheme.theme.primaryContainer : AppTheme.theme.surfaceContainer
            border.width: 1
            border.color: expensesModel.dragging ? AppTheme.theme.accent : AppTheme.theme.outlineVariant
            RowLayout {
                id: hintRow
                anchors.fill: parent
                anchors.margins: 8
                spacing: 8
                Icon {
                    name: "file_upload"
                    color: expensesModel.dragging ? AppTheme.theme.onPrimaryContainer : Qt.alpha(AppTheme.theme.onSurface, 0.75)
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: expensesModel.dragging ? AppTheme.theme.onPrimaryContainer : AppTheme.theme.onSurface
                    text: "Rechnungen, Kassenbons und Fotos hierher ziehen (PDF, Scan, Foto, XRechnung, ZUGFeRD). Lieferant, Belegnummer, Datum, Beträge, IBAN und Verwendungszweck werden erkannt, Sie prüfen und speichern."
                }
            }
        }

        Rectangle {
            objectName: "inboxBanner"
            visible: expensesModel.canWrite && expensesModel.pendingCount > 0
            Layout.fillWidth: true
            implicitHeight: bannerRow.implicitHeight + 16
            radius: 8
            color: AppTheme.theme.secondaryContainer
            RowLayout {
                id: bannerRow
                anchors.fill: parent
                anchors.margins: 8
                Icon {
                    name: "inbox"
                    color: AppTheme.theme.onSecondaryContainer
                }
                Label {
                    objectName: "inboxText"
                    Layout.fillWidth: true
                    text: expensesModel.bannerText
                    color: AppTheme.theme.onSecondaryContainer
                }
                Button {
                    objectName: "processInbox"
                    flat: true
                    enabled: !expensesModel.busy
                    text: "Jetzt prüfen"
                    onClicked: expensesModel.processInbox()
                }
            }
        }

        SearchHeader {
            objectName: "expensesSearch"
            Layout.fillWidth: true
            Layout.leftMargin: -16
            Layout.rightMargin: -16
            hint: "Lieferant, Belegnummer"
            onSearched: text => expensesModel.query = text
            FilterChip {
                objectName: "onlyOpen"
                text: "nur offene"
                selected: expensesModel.onlyOpen
                onClicked: expensesModel.onlyOpen = !expensesModel.onlyOpen
            }
            FilterChip {
                objectName: "withoutReceipt"
                text: expensesModel.withoutReceiptLabel
                selected: expensesModel.withoutReceipt
                onClicked: expensesModel.withoutReceipt = !expensesModel.withoutReceipt
            }
        }

        ListView {
            id: list
            objectName: "pageFlick"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: expensesModel.rows
            delegate: ItemDelegate {
                id: item
                required property string key
                required property var row
                objectName: "expenseRow:" + key
                width: ListView.view.width
                onClicked: expensesModel.openExpense(item.key)
                contentItem: RowLayout {
                    spacing: 12
                    Icon {
                        name: item.row.attached ? "attach_file" : "receipt"
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            Layout.fillWidth: true
                            text: item.row.title || ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                        }
                        Label {
                            Layout.fillWidth: true
                            text: item.row.subtitle || ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 12
                            color: Qt.alpha(AppTheme.theme.onSurface, 0.75)
                        }
                    }
                    ColumnLayout {
                        spacing: 0
                        Label {
                            Layout.alignment: Qt.AlignRight
                            text: item.row.gross || ""
                        }
                        Label {
                            Layout.alignment: Qt.AlignRight
                            text: item.row.open || ""
                            font.pixelSize: 12
                            color: Qt.alpha(AppTheme.theme.onSurface, 0.75)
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
                height: 88
            }
            EmptyState {
                anchors.fill: parent
                visible: expensesModel.count === 0
                icon: "receipt"
                text: "Noch keine Ausgaben erfasst."
            }
        }
    }

    FilledButton {
        objectName: "newExpense"
        visible: expensesModel.canWrite
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        text: "Ausgabe erfassen"
        icon.name: "add"
        onClicked: expensesModel.newExpense()
    }

    DropArea {
        objectName: "receiptDrop"
        anchors.fill: parent
        enabled: expensesModel.canWrite && !expensesModel.busy
        onEntered: drag => {
            if (drag.hasUrls)
                expensesModel.dragging = true;
        }
        onExited: expensesModel.dragging = false
        onDropped: drop => {
            expensesModel.dragging = false;
            if (drop.hasUrls)
                expensesModel.dropFiles(drop.urls);
        }
    }
    Rectangle {
        objectName: "dropOverlay"
        visible: expensesModel.dragging
        anchors.fill: parent
        color: AppTheme.theme.surface
        ColumnLayout {
            anchors.centerIn: parent
            Icon {
                Layout.alignment: Qt.AlignHCenter
                name: "download"
                size: 72
                color: AppTheme.theme.accent
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Belege hier ablegen"
                font.pixelSize: 24
                font.weight: Font.Bold
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Lieferant, Belegnummer, Datum, Beträge, IBAN und Verwendungszweck werden erkannt"
                color: AppTheme.theme.onSurface
            }
        }
    }
}
