import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Kostenstellen (KOST2)" on a working list: "Speichern" keeps the dialog
// with its entries when a number is missing or taken twice.
PlainDialog {
    id: dialog
    property StoreContext storeContext: null
    readonly property alias editor: centers
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(560, Overlay.overlay ? Overlay.overlay.width - 32 : 560)
    height: Math.min(560, Overlay.overlay ? Overlay.overlay.height - 32 : 560)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: "Kostenstellen (KOST2)"

    CostCentersModel {
        id: centers
        storeContext: dialog.storeContext
        onFinished: dialog.close()
    }

    function openEditor() {
        centers.start();
        open();
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        clip: true
        contentWidth: availableWidth
        ColumnLayout {
            width: scroll.availableWidth
            spacing: 8
            Repeater {
                model: centers.rows
                delegate: RowLayout {
                    id: centerRow
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    spacing: 8
                    TextIn {
                        objectName: "centerNumber:" + centerRow.index
                        Layout.preferredWidth: 110
                        label: "Nummer"
                        value: centerRow.modelData.number
                        onEdited: text => centers.setNumber(centerRow.index, text)
                    }
                    TextIn {
                        objectName: "centerName:" + centerRow.index
                        Layout.fillWidth: true
                        label: "Bezeichnung"
                        value: centerRow.modelData.name
                        onEdited: text => centers.setName(centerRow.index, text)
                    }
                    ToolButton {
                        icon.name: "delete"
                        text: "Entfernen"
                        display: AbstractButton.IconOnly
                        onClicked: centers.removeRow(centerRow.index)
                    }
                }
            }
            Button {
                objectName: "addCenter"
                flat: true
                text: "Kostenstelle"
                icon.name: "add"
                onClicked: centers.addRow()
            }
            Label {
                Layout.fillWidth: true
                text: "Vorschlag aus dem Plan, mit der Kanzlei abstimmen."
                font.pixelSize: 12
                color: AppTheme.theme.onSurfaceVariant
                wrapMode: Text.Wrap
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            text: "Abbrechen"
            flat: true
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "centersSave"
            text: "Speichern"
            onClicked: centers.save()
        }
    }
}
