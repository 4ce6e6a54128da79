import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Korvane.Shell

// "Hauptbuch": the journal, account sheet, trial balance, manual bookings,
// consultant comparison, VAT view and closing of the chosen period. The
// state lives as long as the page; only the tab on screen computes.
Page {
    id: page
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property StoreContext storeContext: null
    readonly property alias ledger: ledgerState
    readonly property alias bookingDialog: bookingDialog
    readonly property alias saveDialog: saveDialog
    readonly property alias fileDialog: fileDialog
    implicitWidth: 1000
    implicitHeight: 700

    LedgerPageState {
        id: ledgerState
        storeContext: page.storeContext
        onAsk: (id, kind, content) => {
            confirm.questionId = id;
            confirm.title = content.title;
            confirm.message = content.message;
            confirm.ok = content.ok;
            confirm.danger = content.danger === true;
            confirm.ask();
        }
        onChooseFile: purpose => {
            fileDialog.purpose = purpose;
            fileDialog.title = purpose === "opening" ? "Summen- und Saldenliste der Kanzlei (Vorjahr)" : "Saldenliste der Kanzlei";
            fileDialog.open();
        }
    }

    function saveFile(fileName, bytes) {
        saveDialog.offer(fileName, bytes);
    }

    ConfirmDialog {
        id: confirm
        property int questionId: 0
        objectName: "ledgerConfirm"
        parent: Overlay.overlay
        onFinished: ok => ledgerState.answer(questionId, ok)
    }
    OpenFileDialog {
        id: fileDialog
        objectName: "ledgerFileDialog"
        property string purpose
        fileMode: FileDialog.OpenFile
        nameFilters: ["CSV-Dateien (*.csv *.txt)"]
        onAccepted: ledgerState.fileChosen(purpose, selectedFile)
    }
    BooksSaveDialog {
        id: saveDialog
        objectName: "ledgerSaveDialog"
        storeContext: page.storeContext
    }
    ManualBookingDialog {
        id: bookingDialog
        objectName: "bookingDialog"
        parent: Overlay.overlay
        storeContext: page.storeContext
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
                text: "Hauptbuch"
                font.pixelSize: 18
                font.weight: Font.Medium
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 8

        TabBar {
            id: tabs
            objectName: "ledgerTabs"
            Layout.fillWidth: true
            currentIndex: ledgerState.tab
            onCurrentIndexChanged: ledgerState.tab = currentIndex
            Repeater {
                model: ["Journal", "Kontoblatt", "Summen- und Saldenliste", "Freie Buchungen", "Abgleich Kanzlei", "Umsatzsteuer", "Abschluss"]
                delegate: TabButton {
                    id: tabButton
                    required property string modelData
                    required property int index
                    objectName: "ledgerTab:" + index
                    text: modelData
                    width: implicitWidth
                    // The tab's text in the text colours; the accent marks it below.
                    contentItem: Label {
                        text: tabButton.text
                        font.weight: tabButton.checked ? Font.DemiBold : Font.Normal
                        color: tabButton.checked ? AppTheme.theme.onSurface : AppTheme.theme.onSurfaceVariant
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
        }

        Flow {
            Layout.fillWidth: true
            spacing: 12
            DropDown {
                objectName: "yearChoice"
                width: 110
                model: ledgerState.years
                currentIndex: Math.max(0, ledgerState.years.indexOf(ledgerState.year))
                onChosen: (index, year) => ledgerState.year = year
            }
            DropDown {
                objectName: "monthChoice"
                width: 240
                model: ledgerState.months
                currentIndex: ledgerState.month
                onChosen: index => ledgerState.month = index
            }
            FilterChip {
                objectName: "onlyFixed"
                y: 10
                text: "nur festgeschrieben"
                selected: ledgerState.onlyFixed
                onClicked: ledgerState.onlyFixed = !ledgerState.onlyFixed
            }
            Label {
                objectName: "periodText"
                y: 16
                text: ledgerState.periodText
                font.pixelSize: 12
                color: AppTheme.theme.onSurfaceVariant
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: ledgerState.tab
            JournalView {
                ledger: ledgerState
            }
            AccountSheetView {
                ledger: ledgerState
                onSaveFile: (name, bytes) => page.saveFile(name, bytes)
            }
            TrialBalanceView {
                ledger: ledgerState
                onSaveFile: (name, bytes) => page.saveFile(name, bytes)
            }
            ManualBookingsView {
                ledger: ledgerState
                onEditBooking: id => bookingDialog.openFor(id)
            }
            ComparisonView {
                ledger: ledgerState
                onSaveFile: (name, bytes) => page.saveFile(name, bytes)
            }
            VatView {
                ledger: ledgerState
            }
            ClosingView {
                ledger: ledgerState
                onSaveFile: (name, bytes) => page.saveFile(name, bytes)
            }
        }
    }
}
