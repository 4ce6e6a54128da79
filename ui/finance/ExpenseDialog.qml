import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Korvane.Shell

// The expense editor: supplier, receipt number and dates, lines by tax rate
// and category, receipt file, payment, construction withholding and payment
// details of one expense, on a copy that only "Speichern" stores.
PlainDialog {
    id: dialog
    property int questionId: 0
    property ExpenseEditorModel editor: null
    readonly property var form: editor ? editor.form : ({})
    readonly property var banner: editor ? editor.banner : ({})
    signal answered(int id, bool confirmed, var values)
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(860, Overlay.overlay ? Overlay.overlay.width - 48 : 860)
    height: Math.min(760, Overlay.overlay ? Overlay.overlay.height - 48 : 760)
    closePolicy: Popup.CloseOnEscape
    title: editor ? editor.title : ""

    function begin(id, model) {
        questionId = id;
        editor = model;
        open();
    }
    onClosed: {
        if (editor)
            editor.close();
        answered(questionId, editor ? editor.saved : false, {});
    }
    Connections {
        target: dialog.editor
        function onFinished() {
            dialog.close();
        }
        function onAsk(id, kind, content) {
            confirm.questionId = id;
            confirm.title = content.title;
            confirm.message = content.message || "";
            confirm.ok = content.ok || "OK";
            confirm.danger = content.danger === true;
            confirm.ask();
        }
    }
    ConfirmDialog {
        id: confirm
        objectName: "expenseConfirm"
        property int questionId: 0
        parent: Overlay.overlay
        onFinished: ok => dialog.editor.answer(questionId, ok, {})
    }
    OpenFileDialog {
        id: attachDialog
        objectName: "expenseAttachDialog"
        title: "Beleg anhängen"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Belege (*.pdf *.png *.jpg *.jpeg *.xml)"]
        onAccepted: dialog.editor.attach(selectedFile)
    }
    SaveBytesDialog {
        id: downloadDialog
        objectName: "expenseDownloadDialog"
        notice: ShellScope.shell ? ShellScope.shell.notice : null
    }

    Flickable {
        id: flick
        objectName: "expenseFlick"
        anchors.fill: parent
        contentHeight: body.implicitHeight + 16
        clip: true
        ColumnLayout {
            id: body
            width: flick.width
            spacing: 10

            Rectangle {
                objectName: "sourceBanner"
                visible: dialog.banner.firstLine !== undefined
                Layout.fillWidth: true
                implicitHeight: bannerColumn.implicitHeight + 16
                radius: 8
                color: dialog.banner.structured ? AppTheme.theme.primaryContainer : AppTheme.theme.surfaceContainerHigh
                ColumnLayout {
                    id: bannerColumn
                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        objectName: "sourceBannerFirstLine"
                        text: dialog.banner.firstLine || ""
                        wrapMode: Text.Wrap
                        color: dialog.banner.structured ? AppTheme.theme.onPrimaryContainer : AppTheme.theme.onSurface
                    }
                    Label {
                        visible: text !== ""
                        text: dialog.banner.fileName || ""
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: dialog.banner.structured ? AppTheme.theme.onPrimaryContainer : Qt.alpha(AppTheme.theme.onSurface, 0.75)
                    }
                    Repeater {
                        model: dialog.banner.notes || []
                        delegate: Label {
                            required property string modelData
                            Layout.fillWidth: true
                            text: modelData
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 12
                            color: dialog.banner.structured ? AppTheme.theme.onPrimaryContainer : Qt.alpha(AppTheme.theme.onSurface, 0.75)
                        }
                    }
                    Label {
                        objectName: "eInvoiceDifference"
                        visible: text !== ""
                        Layout.fillWidth: true
                        text: dialog.editor ? dialog.editor.eInvoiceDifference : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.bold: true
                        color: dialog.banner.structured ? AppTheme.theme.onPrimaryContainer : AppTheme.theme.onSurface
                    }
                }
            }
            Rectangle {
                objectName: "duplicateWarning"
                visible: dialog.editor ? dialog.editor.duplicateText !== "" : false
                Layout.fillWidth: true
                implicitHeight: duplicate.implicitHeight + 16
                radius: 8
                color: AppTheme.theme.errorContainer
                Label {
                    id: duplicate
                    anchors.fill: parent
                    anchors.margins: 8
                    text: dialog.editor ? dialog.editor.duplicateText : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: AppTheme.theme.onErrorContainer
                }
            }

            GridLayout {
                Layout.fillWidth: true
                columns: dialog.width < 640 ? 1 : 2
                columnSpacing: 12
                SupplierField {
                    objectName: "expenseSupplier"
                    Layout.fillWidth: true
                    editor: dialog.editor
                    value: dialog.form.supplierName || ""
                }
                TextIn {
                    objectName: "expenseNumber"
                    Layout.fillWidth: true
                    label: "Belegnummer"
                    value: dialog.form.documentNumber || ""
                    onEdited: text => dialog.editor.setText("documentNumber", text)
                }
                DateField {
                    objectName: "expenseDate"
                    Layout.fillWidth: true
                    label: "Belegdatum"
                    value: dialog.form.date || new Date()
                    hasValue: true
                    onPicked: d => dialog.editor.setDate(d)
                }
                DateField {
                    objectName: "expenseDue"
                    Layout.fillWidth: true
                    label: "Fällig am"
                    value: dialog.form.hasDueDate ? dialog.form.dueDate : new Date()
                    hasValue: dialog.form.hasDueDate === true
                    clearable: true
                    onPicked: d => dialog.editor.setDueDate(d)
                    onCleared: dialog.editor.clearDueDate()
                }
                FinanceDropdown {
                    objectName: "expenseCostCenter"
                    visible: dialog.editor ? dialog.editor.costCenters.length > 0 : false
                    Layout.fillWidth: true
                    label: "Kostenstelle (KOST2)"
                    model: dialog.editor ? dialog.editor.costCenters : []
                    valueRole: "number"
                    value: dialog.form.costCenter || ""
                    onActivated: v => dialog.editor.setCostCenter(v)
                }
            }

            Repeater {
                model: dialog.editor ? dialog.editor.lines : null
                delegate: RowLayout {
                    id: line
                    required property int index
                    required property var row
                    objectName: "expenseLine:" + index
                    Layout.fillWidth: true
                    spacing: 8
                    DecimalField {
                        objectName: "lineNet"
                        Layout.preferredWidth: 130
                        label: "Netto"
                        measure: "amount"
                        suffix: "€"
                        negativeAllowed: true
                        value: line.row.net || ""
                        onEdited: v => dialog.editor.setLineNet(line.index, v)
                    }
                    FinanceDropdown {
                        objectName: "lineRate"
                        Layout.preferredWidth: 100
                        label: "USt"
                        model: [{
                                "name": "19",
                                "label": "19 %"
                            }, {
                                "name": "7",
                                "label": "7 %"
                            }, {
                                "name": "0",
                                "label": "0 %"
                            }]
                        value: line.row.taxRate
                        fallbackText: (line.row.taxRate || "") + " %"
                        onActivated: v => dialog.editor.setLineRate(line.index, v)
                    }
                    FinanceDropdown {
                        objectName: "lineCategory"
                        Layout.fillWidth: true
                        label: "Kategorie"
                        model: dialog.editor ? dialog.editor.categories : []
                        value: line.row.category
                        onActivated: v => dialog.editor.setLineCategory(line.index, v)
                    }
                    FilterChip {
                        objectName: "lineReverseCharge"
                        Layout.alignment: Qt.AlignBottom
                        Layout.bottomMargin: 6
                        text: "§ 13b (Bauleistung bezogen)"
                        selected: line.row.reverseCharge === true
                        onClicked: dialog.editor.setLineReverseCharge(line.index, !selected)
                    }
                    Label {
                        objectName: "lineGross"
                        Layout.alignment: Qt.AlignBottom
                        Layout.bottomMargin: 12
                        Layout.preferredWidth: 110
                        horizontalAlignment: Text.AlignRight
                        text: line.row.grossText || ""
                    }
                    ToolButton {
                        objectName: "lineDelete"
                        visible: line.row.canDelete === true
                        Layout.alignment: Qt.AlignBottom
                        contentItem: Icon {
                            name: "delete"
                        }
                        ToolTip.text: "Zeile entfernen"
                        ToolTip.visible: hovered
                        onClicked: dialog.editor.removeLine(line.index)
                    }
                }
            }
            Button {
                objectName: "addLine"
                flat: true
                icon.name: "add"
                text: "Weitere Zeile (anderer Steuersatz/Kategorie)"
                onClicked: dialog.editor.addLine()
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 24
                Label {
                    objectName: "totalNet"
                    text: dialog.editor ? dialog.editor.totals.net : ""
                }
                Label {
                    objectName: "totalTax"
                    text: dialog.editor ? dialog.editor.totals.tax : ""
                }
                Label {
                    objectName: "totalGross"
                    text: dialog.editor ? dialog.editor.totals.gross : ""
                    font.weight: Font.DemiBold
                }
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                Button {
                    objectName: "attachReceipt"
                    flat: true
                    icon.name: "attach_file"
                    text: dialog.form.receiptLabel || ""
                    onClicked: attachDialog.open()
                }
                Button {
                    objectName: "downloadReceipt"
                    visible: dialog.form.canDownload === true
                    flat: true
                    text: "Beleg herunterladen"
                    onClicked: {
                        const file = dialog.editor.storedReceipt();
                        if (!file.fileName)
                            return;
                        downloadDialog.fileName = file.fileName;
                        downloadDialog.bytes = file.bytes;
                        downloadDialog.open();
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Label {
                    objectName: "openText"
                    text: dialog.form.openText || ""
                }
                Button {
                    objectName: "markPaid"
                    visible: dialog.form.canMarkPaid === true
                    flat: true
                    text: "als bezahlt markieren"
                    onClicked: dialog.editor.markPaid()
                }
            }
            ConstructionTaxBox {
                objectName: "constructionTaxBox"
                Layout.fillWidth: true
                check: dialog.editor ? dialog.editor.taxBox : ({})
                onToggled: on => dialog.editor.setConstructionService(on)
                onWithhold: dialog.editor.withhold()
            }
            GridLayout {
                Layout.fillWidth: true
                columns: dialog.width < 640 ? 1 : 3
                columnSpacing: 12
                TextIn {
                    objectName: "expenseIban"
                    Layout.fillWidth: true
                    label: "IBAN Lieferant"
                    value: dialog.form.iban || ""
                    onEdited: text => dialog.editor.setText("iban", text)
                }
                TextIn {
                    objectName: "expenseBic"
                    Layout.fillWidth: true
                    label: "BIC"
                    value: dialog.form.bic || ""
                    onEdited: text => dialog.editor.setText("bic", text)
                }
                TextIn {
                    objectName: "expenseReference"
                    Layout.fillWidth: true
                    label: "Verwendungszweck"
                    value: dialog.form.paymentReference || ""
                    onEdited: text => dialog.editor.setText("paymentReference", text)
                }
            }
            TextIn {
                objectName: "expenseNote"
                Layout.fillWidth: true
                label: "Notiz"
                lines: 2
                value: dialog.form.note || ""
                onEdited: text => dialog.editor.setText("note", text)
            }
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "expenseAsset"
            visible: dialog.editor ? dialog.editor.canAsset : false
            flat: true
            text: "Als Anlage erfassen"
            onClicked: dialog.editor.asAsset(dialog.parent)
        }
        Button {
            objectName: "expenseDelete"
            visible: dialog.form.canDelete === true
            flat: true
            text: "Löschen"
            onClicked: dialog.editor.remove()
        }
        Button {
            objectName: "expenseCancel"
            flat: true
            text: dialog.form.cancelText || "Abbrechen"
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "expenseSave"
            visible: dialog.editor ? dialog.editor.canWrite : false
            text: "Speichern"
            onClicked: dialog.editor.save()
        }
    }
}
