import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// One measured line of a position on a sheet: dimensions or a formula, the
// position's running figures and the warnings of an excess.
PlainDialog {
    id: dialog
    property LineDialogModel model: null
    readonly property var inputs: model ? model.inputs : ({})
    objectName: "lineDialog"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(680, Overlay.overlay ? Overlay.overlay.width - 32 : 680)
    height: Math.min(implicitHeight, Overlay.overlay ? Overlay.overlay.height - 32 : implicitHeight)
    closePolicy: Popup.CloseOnEscape
    title: model ? model.title : ""
    onClosed: {
        if (model)
            model.finish(-1);
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        ColumnLayout {
            width: scroll.availableWidth
            spacing: 8
            Label {
                objectName: "linePosition"
                Layout.fillWidth: true
                text: dialog.model ? dialog.model.positionText : ""
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: [["count", "Stück", ""], ["length", "Länge", "m"], ["width", "Breite", "m"], ["height", "Höhe / Tiefe", "m"]]
                    delegate: SavingTextField {
                        required property var modelData
                        objectName: "line:" + modelData[0]
                        width: 140
                        label: modelData[1]
                        suffix: modelData[2]
                        value: dialog.inputs[modelData[0]] || ""
                        onEdited: t => dialog.model.setDimension(modelData[0], t)
                    }
                }
            }
            SavingTextField {
                objectName: "line:formula"
                Layout.fillWidth: true
                label: "Rechenansatz"
                hint: "z. B. 2 * 3,5 * 1,2 - 0,8 oder eine Menge"
                value: dialog.inputs.formula || ""
                suffix: dialog.model ? dialog.model.suffix : ""
                onEdited: t => dialog.model.setFormula(t)
                onSubmitted: dialog.model.accept()
            }
            Label {
                text: "Entsteht aus den Maßen. Für Abzüge und Summen frei eintragen."
                font.pixelSize: 12
                color: AppTheme.theme.onSurfaceVariant
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                SavingTextField {
                    objectName: "line:location"
                    width: 220
                    label: "Ort / Bauteil"
                    hint: "z. B. Achse 3, EG Flur"
                    value: dialog.inputs.location || ""
                    onEdited: t => dialog.model.setText("location", t)
                }
                DateField {
                    objectName: "line:date"
                    width: 150
                    label: "Datum"
                    hasValue: true
                    value: dialog.model ? dialog.model.date : new Date()
                    onPicked: d => dialog.model.setDate(d)
                }
                SavingTextField {
                    objectName: "line:note"
                    width: 220
                    label: "Bemerkung"
                    value: dialog.inputs.note || ""
                    onEdited: t => dialog.model.setText("note", t)
                }
            }
            Rectangle {
                objectName: "lineFigures"
                Layout.fillWidth: true
                radius: 8
                color: dialog.model && dialog.model.over ? AppTheme.theme.errorContainer : AppTheme.theme.surfaceContainerHigh
                implicitHeight: figures.implicitHeight + 16
                Label {
                    id: figures
                    anchors.fill: parent
                    anchors.margins: 8
                    wrapMode: Text.Wrap
                    text: dialog.model ? dialog.model.figures : ""
                    color: dialog.model && dialog.model.over ? AppTheme.theme.onErrorContainer : AppTheme.theme.onSurface
                }
            }
            Label {
                objectName: "lineOver"
                visible: text !== ""
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: AppTheme.theme.error
                text: dialog.model ? dialog.model.overText : ""
            }
            Label {
                objectName: "lineBelow"
                visible: text !== ""
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: AppTheme.theme.error
                text: dialog.model ? dialog.model.belowText : ""
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "lineCancel"
            text: "Abbrechen"
            flat: true
            onClicked: dialog.model.finish(0)
        }
        FilledButton {
            objectName: "lineAccept"
            text: dialog.model ? dialog.model.acceptLabel : ""
            onClicked: dialog.model.accept()
        }
    }
}
