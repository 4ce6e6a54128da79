import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// "Rechnung aus Aufmaßblättern": which released sheets go into the invoice,
// partial or final, and what is attached to the draft.
PlainDialog {
    id: dialog
    property SheetInvoiceDialogModel model: null
    objectName: "sheetInvoiceDialog"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(640, Overlay.overlay ? Overlay.overlay.width - 32 : 640)
    height: Math.min(implicitHeight, Overlay.overlay ? Overlay.overlay.height - 32 : implicitHeight)
    closePolicy: Popup.CloseOnEscape
    title: "Rechnung aus Aufmaßblättern"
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
            Repeater {
                model: dialog.model ? dialog.model.rows : []
                delegate: RowLayout {
                    id: sheetRow
                    required property var modelData
                    Layout.fillWidth: true
                    CheckBox {
                        objectName: "invoiceSheet:" + sheetRow.modelData.id
                        checked: sheetRow.modelData.selected
                        onClicked: dialog.model.toggle(sheetRow.modelData.id)
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            text: sheetRow.modelData.title
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                        }
                        Label {
                            text: sheetRow.modelData.subtitle
                            font.pixelSize: 12
                            color: AppTheme.theme.onSurfaceVariant
                        }
                    }
                    Label {
                        text: sheetRow.modelData.amount
                    }
                }
            }
            MenuSeparator {
                Layout.fillWidth: true
            }
            SumRow {
                objectName: "invoiceSum"
                Layout.fillWidth: true
                label: "Leistung der gewählten Blätter netto (vor Nachlässen)"
                amount: dialog.model ? dialog.model.sum : ""
                bold: true
            }
            RowLayout {
                spacing: 8
                FilterChip {
                    objectName: "invoicePartial"
                    text: "Abschlagsrechnung"
                    selected: dialog.model !== null && !dialog.model.isFinal
                    onClicked: dialog.model.isFinal = false
                }
                FilterChip {
                    objectName: "invoiceFinal"
                    text: "Schlussrechnung"
                    selected: dialog.model !== null && dialog.model.isFinal
                    onClicked: dialog.model.isFinal = true
                }
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.pixelSize: 12
                text: "Die Rechnung wird kumuliert aufgestellt: gesamter Leistungsstand einschließlich der gewählten Blätter, abzüglich der bisherigen Abschlagsrechnungen (§ 16 Abs. 1 VOB/B)."
            }
            Label {
                objectName: "invoiceWarning"
                visible: text !== ""
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: AppTheme.theme.error
                text: dialog.model ? dialog.model.warning : ""
            }
            RowLayout {
                Layout.fillWidth: true
                CheckBox {
                    objectName: "attachSheets"
                    checked: dialog.model !== null && dialog.model.attachSheets
                    onClicked: dialog.model.attachSheets = checked
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Label {
                        text: "Aufmaßblätter als PDF an die Rechnung hängen"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                    }
                    Label {
                        text: "Mengenberechnung als Nachweis zur prüfbaren Abrechnung (§ 14 Abs. 1 VOB/B)"
                        font.pixelSize: 12
                        color: AppTheme.theme.onSurfaceVariant
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                CheckBox {
                    objectName: "attachMpel"
                    checked: dialog.model !== null && dialog.model.attachMpel
                    onClicked: dialog.model.attachMpel = checked
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Label {
                        text: "Mengen-/Preisermittlungsliste als PDF anhängen"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                    }
                    Label {
                        text: "Menge und Betrag bis zur vorigen Abrechnung, bis zu dieser und der Zuwachs je Position"
                        font.pixelSize: 12
                        color: AppTheme.theme.onSurfaceVariant
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "invoiceCancel"
            text: "Abbrechen"
            flat: true
            onClicked: dialog.model.finish(0)
        }
        FilledButton {
            objectName: "invoiceCreate"
            text: "Rechnungsentwurf erstellen"
            enabled: dialog.model !== null && dialog.model.canCreate
            onClicked: dialog.model.finish(1)
        }
    }
}
