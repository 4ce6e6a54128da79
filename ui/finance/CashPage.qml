import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// "Kasse": the firm's cash books, one shown with its entries and running
// balance, bookings, cash count, reversal and the CSV export.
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
    readonly property alias cash: cashModel
    readonly property alias questions: questions
    readonly property alias saveDialog: saveDialog

    CashPageModel {
        id: cashModel
        storeContext: page.storeContext
        onAsk: (id, kind, content) => questions.show(id, kind, content)
    }
    FinanceQuestions {
        id: questions
        storeContext: page.storeContext
        onAnswered: (id, ok, values) => cashModel.answer(id, ok, values)
        Component.onCompleted: questions.cashCount.cash = cashModel
    }
    SaveBytesDialog {
        id: saveDialog
        objectName: "cashSaveDialog"
        notice: ShellScope.shell ? ShellScope.shell.notice : null
    }
    function exportCsv() {
        const file = cashModel.csv();
        if (!file.fileName)
            return;
        saveDialog.fileName = file.fileName;
        saveDialog.bytes = file.bytes;
        saveDialog.open();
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
                text: cashModel.title
                font.pixelSize: 30
                font.weight: 800
                Layout.fillWidth: true
                elide: Text.ElideRight
                color: page.theme ? page.theme.onSurface : AppTheme.theme.onSurface
            }
            FinanceDropdown {
                objectName: "bookChoice"
                visible: cashModel.books.length > 1
                Layout.preferredWidth: 220
                model: cashModel.books
                textRole: "name"
                valueRole: "id"
                value: cashModel.bookId
                onActivated: v => cashModel.choose(v)
            }
            ToolButton {
                objectName: "cashMenuButton"
                visible: cashModel.hasBook
                contentItem: Icon {
                    name: "more_vert"
                }
                onClicked: cashMenu.open()
                FitMenu {
                    id: cashMenu
                    objectName: "cashMenu"
                    MenuItem {
                        objectName: "exportCsv"
                        text: "Kassenbuch als CSV exportieren"
                        onTriggered: page.exportCsv()
                    }
                    MenuItem {
                        objectName: "openAnother"
                        text: "Weitere Kasse eröffnen"
                        onTriggered: cashModel.openBook()
                    }
                }
            }
        }

        EmptyState {
            objectName: "noCashBook"
            visible: !cashModel.hasBook
            Layout.fillWidth: true
            Layout.fillHeight: true
            icon: "point_of_sale"
            text: "Noch keine Kasse eröffnet.\nFür Bareinnahmen und -ausgaben ein Kassenbuch mit dem gezählten Anfangsbestand anlegen."
            actionText: cashModel.canWrite ? "Kasse eröffnen" : ""
            onAction: cashModel.openBook()
        }

        Flow {
            visible: cashModel.hasBook
            Layout.fillWidth: true
            spacing: 12
            Label {
                objectName: "cashBalance"
                text: cashModel.balanceText
                font.pixelSize: 26
                font.weight: Font.Bold
                height: 40
                verticalAlignment: Text.AlignVCenter
            }
            Button {
                objectName: "cashIncome"
                visible: cashModel.canWrite
                flat: true
                icon.name: "add"
                text: "Einnahme"
                onClicked: cashModel.enter(true)
            }
            Button {
                objectName: "cashExpense"
                visible: cashModel.canWrite
                flat: true
                icon.name: "remove"
                text: "Ausgabe"
                onClicked: cashModel.enter(false)
            }
            Button {
                objectName: "cashCount"
                visible: cashModel.canWrite
                flat: true
                icon.name: "calculate"
                text: "Kassensturz"
                onClicked: cashModel.count()
            }
        }
        Label {
            visible: cashModel.hasBook
            text: cashModel.openedText
            font.pixelSize: 12
            color: Qt.alpha(AppTheme.theme.onSurface, 0.75)
        }

        ListView {
            id: list
            objectName: "pageFlick"
            visible: cashModel.hasBook
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: cashModel.entries
            delegate: ItemDelegate {
                id: entry
                required property string key
                required property var row
                objectName: "cashEntry:" + (row.number || "")
                width: ListView.view.width
                contentItem: RowLayout {
                    spacing: 12
                    Rectangle {
                        implicitWidth: 32
                        implicitHeight: 32
                        radius: 16
                        color: AppTheme.theme.secondaryContainer
                        Label {
                            anchors.centerIn: parent
                            text: entry.row.number || ""
                            font.pixelSize: 12
                            color: AppTheme.theme.onSecondaryContainer
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            Layout.fillWidth: true
                            text: entry.row.title || ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: entry.row.grey ? Qt.alpha(AppTheme.theme.onSurface, 0.75) : AppTheme.theme.onSurface
                        }
                        Label {
                            Layout.fillWidth: true
                            text: entry.row.subtitle || ""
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
                            text: entry.row.amount || ""
                            color: entry.row.negative ? AppTheme.theme.error : AppTheme.theme.success
                        }
                        Label {
                            Layout.alignment: Qt.AlignRight
                            text: entry.row.balance || ""
                            font.pixelSize: 12
                            color: Qt.alpha(AppTheme.theme.onSurface, 0.75)
                        }
                    }
                    ToolButton {
                        objectName: "reverseEntry"
                        visible: cashModel.canWrite && entry.row.canReverse === true
                        contentItem: Icon {
                            name: "undo"
                        }
                        ToolTip.text: "Stornieren"
                        ToolTip.visible: hovered
                        onClicked: cashModel.reverse(entry.key)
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
            EmptyState {
                anchors.fill: parent
                visible: list.count === 0
                icon: "point_of_sale"
                text: "Noch keine Buchungen."
            }
        }
    }
}
