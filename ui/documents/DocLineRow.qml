import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// One line of the card "Positionen": an item with number, texts, quantity,
// unit, price, discount, tax and total, or a heading; its menu moves,
// duplicates, marks optional and deletes.
Item {
    id: row
    objectName: "lineRow:" + (line.id || "")
    property DocPageModel editor
    property var line: ({})
    readonly property bool item: line.kind === "item"
    readonly property bool editable: line.editable === true
    implicitHeight: content.implicitHeight + 16
    // The card's sides through all its rows.
    Rectangle {
        x: 16
        width: row.width - 32
        height: row.height
        color: Material.backgroundColor
        border.width: 1
        border.color: Qt.alpha(AppTheme.theme.onSurface, 0.12)
    }
    Rectangle {
        x: 17
        width: row.width - 34
        height: row.height
        color: Material.backgroundColor
    }
    Rectangle {
        x: 32
        width: row.width - 64
        height: 1
        color: Qt.alpha(AppTheme.theme.onSurface, 0.08)
    }

    RowLayout {
        id: content
        x: 32
        y: 8
        width: row.width - 64
        spacing: 8

        // Position number: typed into a draft without project, else shown.
        Item {
            Layout.preferredWidth: 100
            Layout.alignment: Qt.AlignTop
            implicitHeight: Math.max(number.implicitHeight, numberLabel.implicitHeight)
            visible: row.item
            TextIn {
                id: number
                objectName: "lineNumber"
                width: 100
                visible: row.editable && row.line.numberEditable === true
                label: "Pos."
                hint: row.line.number || ""
                error: row.line.duplicate === true ? "doppelt" : ""
                value: row.line.oz || ""
                onEdited: t => row.editor.setLineText(row.line.id, "oz", t)
                ToolTip.text: "Positionsnummer. Leer lassen für fortlaufende Zählung, oder selbst vergeben, z. B. 2.1 für eine Unterposition oder N1 für einen Nachtrag."
                ToolTip.visible: hover.hovered
                HoverHandler {
                    id: hover
                }
            }
            Label {
                id: numberLabel
                visible: !number.visible
                text: row.line.number || ""
                color: row.line.duplicate === true ? AppTheme.theme.error : AppTheme.theme.onSurface
                font.bold: row.line.duplicate === true
                font.pixelSize: 12
            }
        }
        Icon {
            visible: !row.item
            name: "title"
            Layout.alignment: Qt.AlignTop
        }

        Flow {
            Layout.fillWidth: true
            spacing: 8
            TextIn {
                objectName: "lineHeading"
                visible: !row.item
                width: 330
                label: "Zwischenüberschrift"
                value: row.line.name || ""
                fieldEnabled: row.editable
                onEdited: t => row.editor.setLineText(row.line.id, "name", t)
            }
            TextIn {
                objectName: "lineName"
                visible: row.item
                width: 330
                label: "Bezeichnung"
                value: row.line.name || ""
                fieldEnabled: row.editable
                onEdited: t => row.editor.setLineText(row.line.id, "name", t)
            }
            DecimalField {
                objectName: "lineQuantity"
                visible: row.item
                width: 90
                label: "Menge"
                measure: "quantity"
                negativeAllowed: true
                value: row.line.quantity || ""
                fieldEnabled: row.editable
                onEdited: v => row.editor.setLineDecimal(row.line.id, "quantity", v)
            }
            UnitField {
                visible: row.item
                width: 95
                value: row.line.unitCode || "C62"
                fieldEnabled: row.editable
                onChosen: code => row.editor.setLineUnit(row.line.id, code)
            }
            DecimalField {
                objectName: "linePrice"
                visible: row.item
                width: 120
                label: "Einzelpreis"
                measure: "price"
                suffix: "€"
                negativeAllowed: true
                value: row.line.price || ""
                fieldEnabled: row.editable
                onEdited: v => row.editor.setLineDecimal(row.line.id, "price", v)
            }
            DecimalField {
                visible: row.item
                width: 85
                label: "Rabatt"
                measure: "percent"
                suffix: "%"
                value: row.line.discount || ""
                fieldEnabled: row.editable
                onEdited: v => row.editor.setLineDecimal(row.line.id, "discount", v)
            }
            TaxKeyField {
                visible: row.item && row.line.smallBusiness !== true
                width: 210
                value: row.line.taxKey || "standard19"
                fieldEnabled: row.editable
                onChosen: key => row.editor.setLineTaxKey(row.line.id, key)
            }
            Label {
                objectName: "lineTotal"
                visible: row.item
                width: 120
                height: 56
                horizontalAlignment: Text.AlignRight
                verticalAlignment: Text.AlignVCenter
                text: row.line.total || ""
            }
            Rectangle {
                visible: row.item && row.line.optional === true
                width: optionalText.implicitWidth + 16
                height: 24
                radius: 12
                color: AppTheme.theme.surfaceContainerHighest
                Label {
                    id: optionalText
                    anchors.centerIn: parent
                    text: "optional"
                    font.pixelSize: 12
                }
            }
            TextIn {
                objectName: "lineDescription"
                visible: row.item
                width: Math.min(660, parent ? parent.width : 660)
                label: "Beschreibung"
                lines: 4
                value: row.line.description || ""
                fieldEnabled: row.editable
                onEdited: t => row.editor.setLineText(row.line.id, "description", t)
            }
        }

        ToolButton {
            objectName: "lineMenu"
            Layout.alignment: Qt.AlignTop
            enabled: row.editable
            opacity: row.editable ? 1 : 0
            contentItem: Icon {
                name: "more_vert"
            }
            onClicked: menu.open()
            FitMenu {
                id: menu
                Repeater {
                    model: row.line.menu || []
                    delegate: MenuItem {
                        required property var modelData
                        text: modelData.label
                        onTriggered: row.editor.lineAction(row.line.id, modelData.value)
                    }
                }
            }
        }
    }
}
