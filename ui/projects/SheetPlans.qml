import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Pläne und Markierungen": the sheet's plans, each a PDF page or a picture.
SectionCard {
    id: card
    property SheetFilesModel files: null
    readonly property alias picker: picker
    // A plan to mark or view: its attachment and page.
    signal openPlan(string attachmentId, int page)
    objectName: "sheetPlans"
    title: files ? files.plansTitle : "Pläne und Markierungen"
    trailing: Button {
        objectName: "addPlan"
        visible: card.files !== null && card.files.editable
        enabled: !card.files.busy
        flat: true
        text: "Plan hinzufügen"
        icon.name: "add"
        onClicked: picker.open()
    }

    OpenFileDialog {
        id: picker
        objectName: "planPicker"
        title: "Plan auswählen (PDF oder Bild)"
        fileMode: OpenFileDialog.OpenFiles
        nameFilters: ["Pläne (*.pdf *.png *.jpg *.jpeg *.webp)"]
        onAccepted: card.files.addPlans(selectedFiles.length > 0 ? selectedFiles : [selectedFile])
    }
    ConfirmDialog {
        id: removeConfirm
        property int index: -1
        objectName: "planRemoveConfirm"
        parent: Overlay.overlay
        ok: "Entfernen"
        danger: true
        onFinished: ok => {
            if (ok)
                card.files.removePlan(index);
        }
    }

    Label {
        visible: card.files !== null && card.files.plans.length === 0
        text: "Kein Plan. PDF oder Bild hinterlegen und den Ort des Aufmaßes markieren."
        wrapMode: Text.Wrap
        color: AppTheme.theme.onSurfaceVariant
        Layout.fillWidth: true
    }
    Repeater {
        model: card.files ? card.files.plans : []
        delegate: ItemDelegate {
            id: row
            required property var modelData
            required property int index
            objectName: "planRow:" + index
            Layout.fillWidth: true
            onClicked: card.openPlan(modelData.attachmentId, modelData.page)
            contentItem: RowLayout {
                spacing: 12
                Icon {
                    name: row.modelData.pdf ? "picture_as_pdf" : "map"
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        text: row.modelData.name
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    Label {
                        objectName: "planSubtitle:" + row.index
                        text: row.modelData.subtitle
                        font.pixelSize: 12
                        color: AppTheme.theme.onSurfaceVariant
                        Layout.fillWidth: true
                    }
                }
                Button {
                    objectName: "planOpen:" + row.index
                    flat: true
                    text: card.files.editable ? "Markieren" : "Ansehen"
                    onClicked: card.openPlan(row.modelData.attachmentId, row.modelData.page)
                }
                ToolButton {
                    objectName: "planRemove:" + row.index
                    visible: card.files.editable
                    icon.name: "delete"
                    ToolTip.visible: hovered
                    ToolTip.text: "Plan entfernen"
                    onClicked: {
                        const q = card.files.removePlanQuestion(row.index);
                        removeConfirm.index = row.index;
                        removeConfirm.title = q.title;
                        removeConfirm.message = q.message;
                        removeConfirm.ask();
                    }
                }
            }
        }
    }
}
