import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// BWA, GuV or SuSa of the page's period; the card's model keeps its view
// and breakdown across period changes.
SectionCard {
    id: card
    property ResultCardModel model: null
    property StoreContext storeContext: null
    title: model ? model.title : ""
    trailing: RowLayout {
        spacing: 4
        SegmentedChoice {
            name: "resultMode"
            options: ["BWA", "GuV", "SuSa"]
            current: card.model ? ["bwa", "guv", "susa"].indexOf(card.model.mode) : 0
            onPicked: index => card.model.mode = ["bwa", "guv", "susa"][index]
        }
        ToolButton {
            objectName: "resultCsv"
            implicitWidth: 40
            implicitHeight: 40
            ToolTip.visible: hovered
            ToolTip.text: "Als CSV exportieren"
            contentItem: Icon {
                name: "download"
                size: 22
            }
            onClicked: saveDialog.offer(card.model.csvName(), card.model.csvBytes())
        }
    }

    BooksSaveDialog {
        id: saveDialog
        objectName: "resultSaveDialog"
        storeContext: card.storeContext
    }

    CompareTable {
        visible: card.model !== null && card.model.mode !== "susa"
        Layout.fillWidth: true
        rows: card.model ? card.model.rows : []
    }
    Button {
        objectName: "resultAccounts"
        visible: card.model !== null && card.model.mode !== "susa"
        flat: true
        text: card.model && card.model.showAccounts ? "Konten ausblenden" : "Nach Konten aufschlüsseln"
        onClicked: card.model.showAccounts = !card.model.showAccounts
    }
    Repeater {
        model: card.model && card.model.mode !== "susa" ? card.model.groups : []
        delegate: ColumnLayout {
            id: group
            required property var modelData
            Layout.fillWidth: true
            spacing: 2
            Label {
                text: group.modelData.label
                font.weight: Font.Medium
            }
            Repeater {
                model: group.modelData.accounts
                delegate: RowLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    Label {
                        Layout.preferredWidth: 110
                        text: modelData.number
                        font.pixelSize: 12
                    }
                    Label {
                        Layout.fillWidth: true
                        text: modelData.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 12
                    }
                    Label {
                        text: modelData.amount
                        font.pixelSize: 12
                    }
                }
            }
        }
    }

    Label {
        objectName: "susaEmpty"
        visible: card.model !== null && card.model.mode === "susa" && card.model.susaRows.length === 0
        text: "Keine Buchungen im Zeitraum."
    }
    ColumnLayout {
        objectName: "susaTable"
        visible: card.model !== null && card.model.mode === "susa" && card.model.susaRows.length > 0
        Layout.fillWidth: true
        spacing: 2
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: ["Konto", "Soll Zeitraum", "Haben Zeitraum", "Saldo"]
                delegate: Label {
                    required property int index
                    required property string modelData
                    Layout.fillWidth: index === 0
                    Layout.preferredWidth: index === 0 ? -1 : 130
                    horizontalAlignment: index === 0 ? Text.AlignLeft : Text.AlignRight
                    text: modelData
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: AppTheme.theme.onSurfaceVariant
                }
            }
        }
        Repeater {
            model: card.model && card.model.mode === "susa" ? card.model.susaRows : []
            delegate: RowLayout {
                id: susaLine
                required property var modelData
                Layout.fillWidth: true
                spacing: 8
                Label {
                    Layout.fillWidth: true
                    text: susaLine.modelData.account
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                }
                Repeater {
                    model: [susaLine.modelData.debit, susaLine.modelData.credit, susaLine.modelData.balance]
                    delegate: Label {
                        required property string modelData
                        Layout.preferredWidth: 130
                        horizontalAlignment: Text.AlignRight
                        text: modelData
                    }
                }
            }
        }
    }
    Label {
        Layout.fillWidth: true
        text: card.model ? card.model.note : ""
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: AppTheme.theme.onSurfaceVariant
    }
}
