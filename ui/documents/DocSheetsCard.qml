import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The measurement sheets billed with the document, with their amounts.
SectionCard {
    id: card
    objectName: "docSheets"
    property DocPageModel editor
    readonly property var info: editor.sheets
    readonly property var rows: info.rows || []
    title: info.title || ""
    trailing: Button {
        visible: card.info.mpel === true
        flat: true
        text: "Mengen-/Preisermittlungsliste"
        icon.name: "picture_as_pdf"
        onClicked: card.editor.showMpel()
    }
    Repeater {
        model: card.rows.length
        delegate: ItemDelegate {
            id: sheet
            required property int index
            objectName: "docSheet:" + index
            readonly property var entry: card.rows[index] || ({})
            Layout.fillWidth: true
            onClicked: card.editor.openSheet(sheet.entry.id)
            contentItem: RowLayout {
                Icon {
                    name: "straighten"
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Label {
                        objectName: "docSheetTitle"
                        text: sheet.entry.title || ""
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                    }
                    Label {
                        text: sheet.entry.subtitle || ""
                        font.pixelSize: 12
                        opacity: 0.7
                    }
                }
                Label {
                    objectName: "docSheetAmount"
                    text: sheet.entry.amount || ""
                }
            }
        }
    }
}
