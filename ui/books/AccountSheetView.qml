import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The postings of one account in the period with the running balance.
ColumnLayout {
    id: view
    required property LedgerPageState ledger
    signal saveFile(string fileName, var bytes)
    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        ColumnLayout {
            spacing: 2
            Layout.preferredWidth: 380
            Label {
                text: "Konto"
                font.pixelSize: 12
            }
            TextField {
                id: accountField
                objectName: "sheetAccount"
                Layout.fillWidth: true
                leftPadding: 36
                placeholderText: "Nummer oder Bezeichnung"
                onTextEdited: {
                    suggestions.model = view.ledger.sheet.suggestions(text);
                    if (suggestions.model.length > 0)
                        suggestions.open();
                    else
                        suggestions.close();
                }
                onAccepted: {
                    suggestions.close();
                    view.ledger.sheet.enter(text);
                }
                Icon {
                    name: "search"
                    size: 20
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                }
                Popup {
                    id: suggestions
                    objectName: "sheetSuggestions"
                    property var model: []
                    y: accountField.height
                    width: accountField.width
                    height: Math.min(320, list.contentHeight + 8)
                    padding: 4
                    background: Rectangle {
                        color: AppTheme.theme.surfaceContainerHigh
                        radius: 4
                        border.width: 1
                        border.color: AppTheme.theme.outlineVariant
                    }
                    ListView {
                        id: list
                        anchors.fill: parent
                        clip: true
                        model: suggestions.model
                        delegate: ItemDelegate {
                            required property string modelData
                            required property int index
                            objectName: "sheetSuggestion:" + index
                            width: ListView.view.width
                            text: modelData
                            onClicked: {
                                accountField.text = modelData;
                                suggestions.close();
                                view.ledger.sheet.choose(modelData);
                            }
                        }
                    }
                }
            }
        }
        Button {
            objectName: "sheetCsv"
            Layout.alignment: Qt.AlignBottom
            visible: view.ledger.sheet.hasSheet
            flat: true
            text: "Als CSV"
            icon.name: "download"
            onClicked: view.saveFile(view.ledger.sheet.csvName(), view.ledger.sheet.csvBytes())
        }
        Item {
            Layout.fillWidth: true
        }
    }
    Label {
        objectName: "sheetHeading"
        Layout.fillWidth: true
        visible: view.ledger.sheet.hasSheet
        text: view.ledger.sheet.heading
        font.weight: Font.Medium
        wrapMode: Text.Wrap
    }
    ListView {
        objectName: "sheetList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        model: view.ledger.sheet
        delegate: BookRowDelegate {
        }
        EmptyState {
            anchors.fill: parent
            visible: !view.ledger.sheet.hasSheet
            icon: "account_balance_wallet"
            text: "Konto wählen (Nummer oder Bezeichnung)."
        }
    }
}
