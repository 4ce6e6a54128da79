import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// A recurring expense on a working copy: "Speichern" checks name, supplier
// and amount first and keeps the dialog with its entries after a refusal.
PlainDialog {
    id: dialog
    property StoreContext storeContext: null
    readonly property alias editor: editorModel
    readonly property var form: editorModel.form
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(560, Overlay.overlay ? Overlay.overlay.width - 32 : 560)
    height: Math.min(680, Overlay.overlay ? Overlay.overlay.height - 32 : 680)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: editorModel.title

    RecurringExpenseModel {
        id: editorModel
        storeContext: dialog.storeContext
        onFinished: dialog.close()
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        clip: true
        contentWidth: availableWidth
        ColumnLayout {
            width: scroll.availableWidth
            spacing: 12
            TextIn {
                objectName: "recurringName"
                Layout.fillWidth: true
                label: "Bezeichnung (z. B. Büromiete)"
                value: dialog.form.name
                onEdited: text => editorModel.setName(text)
            }
            SupplierField {
                Layout.fillWidth: true
                editor: editorModel
                value: dialog.form.supplier
            }
            ColumnLayout {
                spacing: 2
                Label {
                    text: "Kategorie"
                    font.pixelSize: 12
                }
                DropDown {
                    objectName: "recurringCategory"
                    Layout.preferredWidth: 320
                    model: editorModel.categories
                    textRole: "label"
                    valueRole: "value"
                    currentIndex: Math.max(0, editorModel.categories.findIndex(c => c.value === dialog.form.category))
                    onChosen: (index, value) => editorModel.setCategory(value)
                }
            }
            RowLayout {
                spacing: 12
                DecimalField {
                    objectName: "recurringNet"
                    measure: "amount"
                    Layout.preferredWidth: 180
                    label: "Netto"
                    suffix: "€"
                    value: dialog.form.net
                    onEdited: v => editorModel.setNet(v)
                }
                ColumnLayout {
                    spacing: 2
                    Label {
                        text: "USt"
                        font.pixelSize: 12
                    }
                    DropDown {
                        objectName: "recurringRate"
                        Layout.preferredWidth: 120
                        model: [{
                                "value": 19,
                                "label": "19 %"
                            }, {
                                "value": 7,
                                "label": "7 %"
                            }, {
                                "value": 0,
                                "label": "0 %"
                            }]
                        textRole: "label"
                        valueRole: "value"
                        currentIndex: dialog.form.rate === 7 ? 1 : dialog.form.rate === 0 ? 2 : 0
                        onChosen: (index, value) => editorModel.setRate(value)
                    }
                }
            }
            ColumnLayout {
                spacing: 2
                Label {
                    text: "Intervall"
                    font.pixelSize: 12
                }
                DropDown {
                    objectName: "recurringInterval"
                    Layout.preferredWidth: 220
                    model: [{
                            "value": 1,
                            "label": "monatlich"
                        }, {
                            "value": 3,
                            "label": "vierteljährlich"
                        }, {
                            "value": 6,
                            "label": "halbjährlich"
                        }, {
                            "value": 12,
                            "label": "jährlich"
                        }]
                    textRole: "label"
                    valueRole: "value"
                    currentIndex: [1, 3, 6, 12].indexOf(dialog.form.interval)
                    onChosen: (index, value) => editorModel.setInterval(value)
                }
            }
            RowLayout {
                spacing: 12
                DateField {
                    objectName: "recurringNext"
                    Layout.preferredWidth: 200
                    label: "Nächster Termin"
                    value: dialog.form.nextDate
                    hasValue: true
                    onPicked: d => editorModel.setNextDate(d)
                }
                DateField {
                    objectName: "recurringEnd"
                    Layout.preferredWidth: 200
                    label: "Ende (optional)"
                    value: dialog.form.endDate
                    hasValue: dialog.form.hasEnd === true
                    clearable: true
                    onPicked: d => editorModel.setEndDate(d)
                    onCleared: editorModel.clearEndDate()
                }
            }
            Switch {
                objectName: "recurringActive"
                text: "Aktiv"
                checked: dialog.form.active === true
                onToggled: editorModel.setActive(checked)
            }
            Label {
                objectName: "recurringGross"
                Layout.fillWidth: true
                text: dialog.form.gross
                font.pixelSize: 12
                color: AppTheme.theme.onSurfaceVariant
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "recurringDelete"
            visible: !editorModel.isNew
            text: "Löschen"
            flat: true
            onClicked: editorModel.remove()
        }
        Button {
            text: "Abbrechen"
            flat: true
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "recurringSave"
            text: "Speichern"
            onClicked: editorModel.save()
        }
    }
}
