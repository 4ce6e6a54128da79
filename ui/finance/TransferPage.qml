import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// "Zahlungen vorbereiten": SEPA credit transfers for the open expenses,
// written into one file for the online banking.
Page {
    id: page
    // The theme's accent in its controls, also where no window sets it.
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property StoreContext storeContext: null
    readonly property alias transfers: transferModel
    readonly property alias saveDialog: saveDialog
    readonly property alias questions: questions
    title: "Zahlungen vorbereiten"

    TransferPageModel {
        id: transferModel
        storeContext: page.storeContext
        onAsk: (id, kind, content) => questions.show(id, kind, content)
    }
    FinanceQuestions {
        id: questions
        storeContext: page.storeContext
        onAnswered: (id, ok, values) => transferModel.answer(id, ok, values)
    }
    SaveBytesDialog {
        id: saveDialog
        objectName: "transferSaveDialog"
        notice: ShellScope.shell ? ShellScope.shell.notice : null
        onFinished: saved => transferModel.fileSaved(saved)
    }
    function createFile() {
        const file = transferModel.prepareFile();
        if (!file.fileName)
            return;
        saveDialog.fileName = file.fileName;
        saveDialog.bytes = file.bytes;
        saveDialog.open();
    }

    header: FinanceToolBar {
        page: page
        title: "Zahlungen vorbereiten"
        FilterChip {
            objectName: "includePrepared"
            text: "auch schon vorbereitete"
            selected: transferModel.includePrepared
            onClicked: transferModel.includePrepared = !transferModel.includePrepared
        }
        Button {
            objectName: "freeTransfer"
            flat: true
            text: "Freie Überweisung"
            onClicked: transferModel.addFree()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        Flow {
            Layout.fillWidth: true
            spacing: 16
            ColumnLayout {
                visible: transferModel.accounts.length > 0
                spacing: 2
                Label {
                    text: "Von Konto"
                    font.pixelSize: 12
                }
                DropDown {
                    objectName: "fromAccount"
                    implicitWidth: 320
                    model: transferModel.accounts
                    currentIndex: transferModel.accountIndex
                    onChosen: index => transferModel.accountIndex = index
                }
            }
            Label {
                visible: transferModel.accounts.length === 0
                text: "Keine eigene Bankverbindung in den Firmendaten."
                color: AppTheme.theme.error
                height: 56
                verticalAlignment: Text.AlignVCenter
            }
            DateField {
                objectName: "executionDate"
                width: 180
                label: "Ausführung am"
                value: transferModel.executionDate
                hasValue: true
                clearable: true
                onPicked: d => transferModel.executionDate = d
                onCleared: transferModel.executionDate = new Date(NaN)
            }
            ColumnLayout {
                spacing: 2
                Label {
                    text: "Dateiformat"
                    font.pixelSize: 12
                }
                DropDown {
                    objectName: "fileFormat"
                    // Never narrower than its longest format.
                    implicitContentWidthPolicy: ComboBox.WidestText
                    implicitWidth: Math.max(360, implicitContentWidth + leftPadding + rightPadding)
                    model: transferModel.formats
                    currentIndex: transferModel.format
                    onChosen: index => transferModel.format = index
                }
            }
            CheckBox {
                objectName: "batchBooking"
                visible: transferModel.format !== 2
                text: "Sammelbuchung"
                checked: transferModel.batchBooking
                onToggled: transferModel.batchBooking = checked
            }
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Qt.alpha(AppTheme.theme.onSurface, 0.75)
            text: "Offene Ausgaben, fällige zuerst. Vorausgewählt ist, was überfällig oder in 14 Tagen fällig ist und eine gültige IBAN hat. Beträge und Verwendungszweck lassen sich ändern (z. B. Skonto, Verrechnung mit Gutschriften). Die Datei wird im Onlinebanking hochgeladen (Qonto: Neue Überweisung > Sammelüberweisung) und dort freigegeben. Gutschriften und Lastschriften vorher abziehen bzw. abwählen."
        }

        ListView {
            id: list
            objectName: "transferList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 4
            model: transferModel.rows
            delegate: ColumnLayout {
                id: line
                required property string key
                required property var row
                objectName: "transferRow:" + key
                width: ListView.view.width
                spacing: 2
                Label {
                    objectName: "transferInfo"
                    Layout.fillWidth: true
                    text: line.row.info || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: line.row.problem ? AppTheme.theme.error : Qt.alpha(AppTheme.theme.onSurface, 0.75)
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    CheckBox {
                        objectName: "transferChosen"
                        checked: line.row.chosen === true
                        onToggled: transferModel.setChosen(line.key, checked)
                    }
                    TextIn {
                        objectName: "transferName"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 3
                        label: "Empfänger"
                        value: line.row.name || ""
                        onEdited: text => transferModel.setField(line.key, "name", text)
                    }
                    TextIn {
                        objectName: "transferIban"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 3
                        label: "IBAN"
                        value: line.row.iban || ""
                        onEdited: text => transferModel.setField(line.key, "iban", text)
                    }
                    TextIn {
                        objectName: "transferBic"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 2
                        label: "BIC (optional)"
                        value: line.row.bic || ""
                        onEdited: text => transferModel.setField(line.key, "bic", text)
                    }
                    TextIn {
                        objectName: "transferAmount"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 2
                        label: "Betrag €"
                        value: line.row.amount || ""
                        onEdited: text => transferModel.setField(line.key, "amount", text)
                    }
                    TextIn {
                        objectName: "transferReference"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 4
                        label: "Verwendungszweck"
                        value: line.row.reference || ""
                        onEdited: text => transferModel.setField(line.key, "reference", text)
                    }
                    ToolButton {
                        objectName: "transferRemove"
                        visible: line.row.free === true
                        contentItem: Icon {
                            name: "close"
                        }
                        ToolTip.text: "Zeile entfernen"
                        ToolTip.visible: hovered
                        onClicked: transferModel.removeRow(line.key)
                    }
                }
            }
            EmptyState {
                anchors.fill: parent
                visible: list.count === 0
                icon: "check"
                text: "Keine offenen Ausgaben zu überweisen."
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Label {
                objectName: "transferSum"
                Layout.fillWidth: true
                text: transferModel.sumText
                font.weight: Font.Medium
            }
            FilledButton {
                objectName: "createFile"
                visible: transferModel.canWrite
                enabled: transferModel.chosenCount > 0
                text: "Datei erzeugen"
                onClicked: page.createFile()
            }
        }
    }
}
