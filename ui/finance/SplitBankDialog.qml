import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Umsatz aufteilen": the open amount of one bank transaction over several
// shares, booked in one step.
PlainDialog {
    id: dialog
    property int questionId: 0
    property SplitBankModel split: null
    property bool booked: false
    signal answered(int id, bool confirmed, var values)
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(920, Overlay.overlay ? Overlay.overlay.width - 48 : 920)
    height: Math.min(implicitHeight, Overlay.overlay ? Overlay.overlay.height - 48 : implicitHeight)
    closePolicy: Popup.CloseOnEscape
    title: split ? split.title : ""

    function begin(id, model) {
        questionId = id;
        booked = false;
        split = model;
        open();
    }
    onClosed: answered(questionId, booked, {})

    Flickable {
        anchors.fill: parent
        contentHeight: body.implicitHeight
        clip: true
        implicitHeight: body.implicitHeight
        implicitWidth: 860
        ColumnLayout {
            id: body
            width: parent.width
            spacing: 8
            Label {
                Layout.fillWidth: true
                text: dialog.split ? dialog.split.info : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            Label {
                visible: text !== ""
                Layout.fillWidth: true
                text: dialog.split ? dialog.split.already : ""
            }
            Repeater {
                model: dialog.split ? dialog.split.rows : null
                delegate: RowLayout {
                    id: line
                    required property int index
                    required property var row
                    objectName: "splitRow:" + index
                    Layout.fillWidth: true
                    spacing: 8
                    FinanceDropdown {
                        objectName: "splitKind"
                        Layout.preferredWidth: 220
                        label: line.row.label || ""
                        model: dialog.split ? dialog.split.kinds : []
                        value: line.row.kind
                        onActivated: v => dialog.split.setKind(line.index, v)
                    }
                    FinanceDropdown {
                        objectName: "splitDoc"
                        visible: line.row.showDoc === true
                        Layout.fillWidth: true
                        label: "Rechnung"
                        model: dialog.split ? dialog.split.invoices : []
                        textRole: "text"
                        valueRole: "id"
                        value: line.row.docId
                        onActivated: v => dialog.split.setDoc(line.index, v)
                    }
                    FinanceDropdown {
                        objectName: "splitExpense"
                        visible: line.row.showExpense === true
                        Layout.fillWidth: true
                        label: "Ausgabe"
                        model: dialog.split ? dialog.split.expenses : []
                        textRole: "text"
                        valueRole: "id"
                        value: line.row.expenseId
                        onActivated: v => dialog.split.setExpense(line.index, v)
                    }
                    TextIn {
                        objectName: "splitAccount"
                        visible: line.row.showAccount === true
                        Layout.preferredWidth: 140
                        label: "Konto (SKR)"
                        value: line.row.account || ""
                        onEdited: text => dialog.split.setAccount(line.index, text)
                    }
                    TextIn {
                        objectName: "splitNote"
                        visible: line.row.showNote === true
                        Layout.fillWidth: true
                        label: "Notiz"
                        value: line.row.note || ""
                        onEdited: text => dialog.split.setNote(line.index, text)
                    }
                    DecimalField {
                        objectName: "splitAmount"
                        measure: "amount"
                        Layout.preferredWidth: 140
                        label: "Betrag"
                        suffix: "€"
                        negativeAllowed: true
                        value: line.row.amount || ""
                        onEdited: v => dialog.split.setAmount(line.index, v)
                    }
                    ToolButton {
                        objectName: "splitDelete"
                        visible: dialog.split ? dialog.split.canDelete : false
                        contentItem: Icon {
                            name: "delete"
                        }
                        ToolTip.text: "Anteil entfernen"
                        ToolTip.visible: hovered
                        onClicked: dialog.split.removeRow(line.index)
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Button {
                    objectName: "splitAdd"
                    flat: true
                    text: "Weiterer Anteil"
                    icon.name: "add"
                    onClicked: dialog.split.addRow()
                }
                Item {
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "splitRest"
                    text: dialog.split ? dialog.split.restText : ""
                }
            }
            Label {
                Layout.fillWidth: true
                text: "Kontenvorgaben (Privat, Geldtransit, Finanzamt, Gebühren) mit der Steuerberatung abstimmen."
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Qt.alpha(AppTheme.theme.onSurface, 0.75)
            }
            Repeater {
                model: dialog.split ? dialog.split.errors : []
                delegate: Label {
                    required property string modelData
                    Layout.fillWidth: true
                    text: modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: AppTheme.theme.error
                }
            }
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "splitCancel"
            text: "Abbrechen"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        FilledButton {
            objectName: "splitSave"
            text: "Zuordnen"
            onClicked: {
                if (dialog.split.save()) {
                    dialog.booked = true;
                    dialog.close();
                }
            }
        }
    }
}
