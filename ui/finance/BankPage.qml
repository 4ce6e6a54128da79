import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Korvane.Shell

// "Bank": the firm's bank transactions, newest first, with the import of
// statement files, the automatic allocation, the proposals of the rows on
// screen and each row's menu.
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
    readonly property alias bank: bankModel
    readonly property alias questions: questions
    readonly property alias importDialog: importDialog
    readonly property bool narrow: width < 600

    BankPageModel {
        id: bankModel
        storeContext: page.storeContext
        onAsk: (id, kind, content) => questions.show(id, kind, content)
    }

    component PageActions: Flow {
        spacing: 8
        Button {
            objectName: "rulesButton"
            flat: true
            text: bankModel.rulesLabel
            icon.name: "rule"
            onClicked: page.openRules()
        }
        Button {
            objectName: "ruleSuggestionsButton"
            visible: bankModel.suggestionsLabel !== ""
            flat: true
            text: bankModel.suggestionsLabel
            icon.name: "lightbulb"
            onClicked: page.openRules()
        }
        FilledButton {
            objectName: "fetchButton"
            visible: bankModel.canFetch && bankModel.canWrite
            text: "Umsätze abrufen"
            onClicked: bankModel.fetch(page)
        }
        TonalButton {
            objectName: "importButton"
            visible: bankModel.canWrite
            enabled: !bankModel.importing
            text: "Kontoauszug importieren"
            onClicked: importDialog.open()
        }
    }

    function openRules() {
        if (ShellScope.shell)
            ShellScope.shell.push(rulesPage, {
                    "storeContext": page.storeContext
                });
    }
    Component {
        id: rulesPage
        BankRulesPage {
        }
    }

    OpenFileDialog {
        id: importDialog
        objectName: "bankImportDialog"
        title: "Kontoauszug wählen (CAMT.053 XML, MT940 oder CSV der Bank)"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Kontoauszüge (*.xml *.csv *.txt *.sta *.mt940 *.mt9)"]
        onAccepted: bankModel.importFile(selectedFile)
    }

    FinanceQuestions {
        id: questions
        storeContext: page.storeContext
        onAnswered: (id, ok, values) => bankModel.answer(id, ok, values)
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
                text: "Bank"
                font.pixelSize: 30
                font.weight: 800
                Layout.fillWidth: true
                color: page.theme ? page.theme.onSurface : AppTheme.theme.onSurface
            }
            PageActions {
                visible: !page.narrow
            }
        }
        PageActions {
            visible: page.narrow
            Layout.fillWidth: true
        }

        Flow {
            Layout.fillWidth: true
            spacing: 12
            FilterChip {
                objectName: "onlyOpenChip"
                text: "nur nicht zugeordnete"
                selected: bankModel.onlyOpen
                onClicked: bankModel.onlyOpen = !bankModel.onlyOpen
            }
            FilledButton {
                objectName: "autoAllocate"
                visible: bankModel.canWrite && bankModel.autoLabel !== ""
                text: bankModel.autoLabel
                ToolTip.visible: hovered
                ToolTip.delay: 500
                ToolTip.text: "Betrag stimmt genau und Rechnungsnummer, Belegnummer oder Lieferant passt eindeutig; Cent-Reste bis zur Rundungsgrenze; Zahlung und Rückbuchung derselben Gegenseite gleichen sich aus. Rückgängig über „Zuordnung aufheben“."
                onClicked: bankModel.autoAllocate()
            }
            Label {
                objectName: "bankTotal"
                text: bankModel.totalText
                height: 36
                verticalAlignment: Text.AlignVCenter
            }
        }

        ListView {
            id: list
            objectName: "pageFlick"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: bankModel.rows
            delegate: BankRow {
                width: ListView.view.width
                narrow: page.narrow
                canWrite: bankModel.canWrite
                onMenuChosen: (txId, choice) => bankModel.rowAction(txId, choice)
                onQuickChosen: (txId, kind) => bankModel.quick(txId, kind)
                onUnallocateChosen: txId => bankModel.unallocate(txId)
            }
            footer: Item {
                height: 24
            }
            EmptyState {
                anchors.fill: parent
                visible: bankModel.count === 0
                icon: "account_balance"
                text: "Keine Umsätze. Mit „Umsätze abrufen“ direkt von der Bank laden (Bankverbindung in den Einstellungen) oder einen Kontoauszug als CAMT.053 (XML) bzw. CSV importieren.\nZahlungseingänge werden offenen Rechnungen automatisch vorgeschlagen."
            }
        }
    }
}
