import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// One inspection object on a copy: "Übernehmen" puts it into the contact's
// list; without a name the dialog stays open and says so.
PlainDialog {
    id: dialog
    property ContactEditorModel editor: null
    readonly property alias item: itemModel
    readonly property var form: itemModel.form
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(560, Overlay.overlay ? Overlay.overlay.width - 32 : 560)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: itemModel.title

    InspectionItemModel {
        id: itemModel
        editor: dialog.editor
    }

    function openFor(id: string) {
        itemModel.start(id);
        open();
    }

    Flow {
        width: dialog.availableWidth
        spacing: 12
        TextIn {
            objectName: "inspectionName"
            width: dialog.availableWidth
            label: "Bezeichnung *"
            hint: "z. B. Hauptverteilung, ortsveränderliche Geräte"
            value: dialog.form.name
            error: dialog.form.error
            onEdited: t => itemModel.set("name", t)
        }
        TextIn {
            objectName: "inspectionLocation"
            width: 250
            label: "Ort / Gebäude"
            value: dialog.form.location
            onEdited: t => itemModel.set("location", t)
        }
        TextIn {
            objectName: "inspectionBasis"
            width: 250
            label: "Prüfgrundlage"
            value: dialog.form.basis
            onEdited: t => itemModel.set("basis", t)
        }
        TextIn {
            objectName: "inspectionInterval"
            width: 150
            label: "Intervall (Monate)"
            value: dialog.form.interval
            onEdited: t => itemModel.set("interval", t)
        }
        DateField {
            objectName: "inspectionLastDate"
            width: 200
            label: "Letzte Prüfung"
            value: dialog.form.lastDate
            hasValue: dialog.form.hasLastDate === true
            clearable: true
            onPicked: d => itemModel.setLastDate(d)
            onCleared: itemModel.clearLastDate()
        }
        ColumnLayout {
            width: dialog.availableWidth
            spacing: 2
            Label {
                text: "Artikel für das Angebot"
                font.pixelSize: 12
            }
            DropDown {
                objectName: "inspectionArticle"
                Layout.fillWidth: true
                model: itemModel.articles
                currentIndex: dialog.form.article
                onChosen: i => itemModel.setArticle(i)
            }
        }
        DecimalField {
            objectName: "inspectionQuantity"
            measure: "quantity"
            width: 150
            label: "Menge"
            value: dialog.form.quantity
            onEdited: v => itemModel.set("quantity", v)
        }
        Label {
            width: dialog.availableWidth
            text: "Das Intervall legt der Betreiber fest (Gefährdungsbeurteilung, DGUV Vorschrift 3 mit den Richtwerten der DGUV-Regeln). Korvane rechnet nur die Fälligkeit aus."
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: AppTheme.theme.onSurfaceVariant
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "inspectionCancel"
            text: "Abbrechen"
            flat: true
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "inspectionApply"
            text: "Übernehmen"
            onClicked: if (itemModel.apply())
                dialog.close()
        }
    }
}
