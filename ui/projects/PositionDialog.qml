import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// A position of the bill of quantities, new or existing, edited on a working
// copy; "Abbrechen" leaves the position as it was.
PlainDialog {
    id: dialog
    property ProjectPageModel project: null
    readonly property alias editor: editorModel
    readonly property var values: editorModel.values
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(668, Overlay.overlay ? Overlay.overlay.width - 32 : 668)
    height: Math.min(implicitHeight, Overlay.overlay ? Overlay.overlay.height - 32 : implicitHeight)
    closePolicy: Popup.CloseOnEscape
    title: editorModel.title

    PositionDialogModel {
        id: editorModel
        project: dialog.project
    }

    function openFor(position) {
        editorModel.start(position);
        open();
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        ColumnLayout {
            width: Math.min(620, scroll.availableWidth)
            spacing: 8
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8
                TextIn {
                    objectName: "positionOz"
                    Layout.preferredWidth: 140
                    label: "OZ"
                    value: dialog.values.oz
                    onEdited: t => editorModel.set("oz", t)
                }
                TextIn {
                    objectName: "positionShortText"
                    Layout.fillWidth: true
                    Layout.maximumWidth: 430
                    label: "Kurztext"
                    value: dialog.values.shortText
                    onEdited: t => editorModel.set("shortText", t)
                }
                TextIn {
                    objectName: "positionLongText"
                    Layout.fillWidth: true
                    label: "Langtext"
                    lines: 8
                    value: dialog.values.longText
                    onEdited: t => editorModel.set("longText", t)
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: 12
                    DecimalField {
                        objectName: "positionQuantity"
                        width: 130
                        label: "LV-Menge"
                        measure: "quantity"
                        negativeAllowed: true
                        value: dialog.values.quantity
                        onEdited: v => editorModel.set("quantity", v)
                    }
                    TextIn {
                        objectName: "positionUnit"
                        width: 110
                        label: "Einheit (LV)"
                        value: dialog.values.unit
                        onEdited: t => editorModel.set("unit", t)
                    }
                    DecimalField {
                        objectName: "positionPrice"
                        width: 150
                        label: "Einheitspreis"
                        measure: "price"
                        suffix: "€"
                        negativeAllowed: true
                        value: dialog.values.unitPrice
                        onEdited: v => editorModel.set("unitPrice", v)
                    }
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: 8
                    FilterChip {
                        objectName: "positionAddendum"
                        text: "Nachtrag"
                        selected: dialog.values.isAddendum === true
                        onClicked: editorModel.set("isAddendum", !selected)
                    }
                    FilterChip {
                        objectName: "positionProvisional"
                        text: "Bedarfsposition"
                        selected: dialog.values.isProvisional === true
                        onClicked: editorModel.set("isProvisional", !selected)
                    }
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "positionDelete"
            visible: !editorModel.isNew && dialog.project !== null && dialog.project.canWrite
            text: "Löschen"
            flat: true
            Material.foreground: AppTheme.theme.error
            onClicked: {
                if (editorModel.remove())
                    dialog.close();
            }
        }
        Button {
            objectName: "positionCancel"
            text: "Abbrechen"
            flat: true
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "positionAccept"
            visible: dialog.project !== null && dialog.project.canWrite
            text: "Übernehmen"
            onClicked: {
                if (editorModel.accept())
                    dialog.close();
            }
        }
    }
}
