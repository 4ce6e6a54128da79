import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// The head of the card "Positionen": adding lines, and the warning of
// doubled position numbers.
Item {
    id: header
    property DocPageModel editor
    property var line: null
    readonly property var info: editor.linesCard
    implicitHeight: column.implicitHeight + 22
    Rectangle {
        x: 16
        y: 6
        width: header.width - 32
        height: header.height - 6
        radius: 12
        color: Material.backgroundColor
        border.width: 1
        border.color: Qt.alpha(AppTheme.theme.onSurface, 0.12)
    }
    ColumnLayout {
        id: column
        x: 32
        y: 22
        width: header.width - 64
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            Label {
                text: "Positionen"
                font.pixelSize: 16
                font.weight: Font.Medium
                Layout.fillWidth: true
            }
            Button {
                objectName: "addArticle"
                visible: header.info.editable === true
                text: "Artikel"
                icon.name: "inventory_2"
                onClicked: header.editor.pickArticle()
            }
            Button {
                objectName: "addItem"
                visible: header.info.editable === true
                text: "Position"
                icon.name: "add"
                onClicked: header.editor.addItem()
            }
            Button {
                objectName: "addTextLine"
                visible: header.info.editable === true
                flat: true
                text: "Textzeile"
                icon.name: "title"
                onClicked: header.editor.addTextLine()
            }
        }
        RowLayout {
            visible: (header.info.warning || "") !== ""
            Layout.fillWidth: true
            Icon {
                name: "error"
                color: AppTheme.theme.error
            }
            Label {
                objectName: "duplicateWarning"
                Layout.fillWidth: true
                text: header.info.warning || ""
                color: AppTheme.theme.error
                wrapMode: Text.Wrap
            }
        }
    }
}
