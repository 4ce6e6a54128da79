import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// The project page's tab "Stunden und Kalkulation": the post-calculation,
// then the hours with their rates, import, entry and invoice. Only the rows
// in sight exist, so a project of thousands of entries opens at once.
Item {
    id: tab
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property StoreContext storeContext: null
    property string projectId: ""
    readonly property alias hours: hoursModel
    readonly property alias entryDialog: entryDialog
    readonly property alias fileDialog: fileDialog
    readonly property alias choiceDialog: choiceDialog
    implicitWidth: 900
    implicitHeight: 600

    ProjectHoursModel {
        id: hoursModel
        storeContext: tab.storeContext
        projectId: tab.projectId
        page: tab
        onChooseProjects: choiceDialog.open()
    }
    TimeEntryDialog {
        id: entryDialog
        objectName: "timeEntryDialog"
        parent: Overlay.overlay
        storeContext: tab.storeContext
        projectId: tab.projectId
    }
    OpenFileDialog {
        id: fileDialog
        objectName: "timeSheetFileDialog"
        title: "Stundenzettel (Excel-Export der Zeiterfassung oder CSV)"
        fileMode: OpenFileDialog.OpenFile
        nameFilters: ["Stundenzettel (*.xlsx *.csv *.txt)"]
        onAccepted: hoursModel.importFile(selectedFile)
    }
    PlainDialog {
        id: choiceDialog
        objectName: "timeSheetProjects"
        parent: Overlay.overlay
        modal: true
        anchors.centerIn: Overlay.overlay
        width: Math.min(520, Overlay.overlay ? Overlay.overlay.width - 32 : 520)
        closePolicy: Popup.CloseOnEscape
        title: "Welche Projekte aus dem Stundenzettel?"
        onRejected: hoursModel.cancelChoice()
        ColumnLayout {
            width: choiceDialog.availableWidth
            Repeater {
                model: hoursModel.choices
                delegate: CheckBox {
                    required property var modelData
                    required property int index
                    objectName: "sheetProject:" + modelData.name
                    text: modelData.label
                    checked: modelData.ticked
                    onToggled: hoursModel.setChoice(index, checked)
                }
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "sheetProjectsCancel"
                text: "Abbrechen"
                flat: true
                onClicked: choiceDialog.reject()
            }
            FilledButton {
                objectName: "sheetProjectsTake"
                text: "Übernehmen"
                onClicked: {
                    choiceDialog.close();
                    hoursModel.takeChosen();
                }
            }
        }
    }

    ListView {
        id: list
        objectName: "hoursList"
        anchors.fill: parent
        anchors.margins: 16
        clip: true
        spacing: 6
        model: hoursModel.entries
        ScrollBar.vertical: ScrollBar {}
        header: ColumnLayout {
            width: list.width
            spacing: 8
            SectionCard {
                Layout.fillWidth: true
                title: "Nachkalkulation"
                CalcSummary {
                    Layout.fillWidth: true
                    blocks: hoursModel.calc
                    expenseLine: hoursModel.expenseLine
                    rateHint: hoursModel.rateHint
                }
            }
            SectionCard {
                id: hoursCard
                objectName: "hoursCard"
                Layout.fillWidth: true
                title: hoursModel.hoursTitle
                trailing: Row {
                    spacing: 8
                    Button {
                        objectName: "hoursImport"
                        text: "Stundenzettel importieren"
                        icon.name: "upload"
                        enabled: hoursModel.canWrite && !hoursModel.importing
                        onClicked: fileDialog.open()
                    }
                    Button {
                        objectName: "hoursAdd"
                        text: "Erfassen"
                        icon.name: "add"
                        enabled: hoursModel.canWrite
                        onClicked: entryDialog.openEditor()
                    }
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: 16
                    DecimalField {
                        objectName: "hourlyCost"
                        measure: "price"
                        width: 240
                        label: "Interner Stundensatz (Kosten)"
                        suffix: "€"
                        value: hoursModel.hourlyCost
                        fieldEnabled: hoursModel.canWrite
                        onEdited: v => hoursModel.setHourlyCost(v)
                    }
                    DecimalField {
                        objectName: "hourlyRate"
                        measure: "price"
                        width: 240
                        label: "Verrechnungssatz (Regie)"
                        suffix: "€"
                        value: hoursModel.hourlyRate
                        fieldEnabled: hoursModel.canWrite
                        onEdited: v => hoursModel.setHourlyRate(v)
                    }
                    FilledButton {
                        objectName: "hoursInvoice"
                        text: "Rechnungsentwurf aus offenen Stunden"
                        icon.name: "receipt"
                        enabled: hoursModel.canInvoice
                        onClicked: hoursModel.createInvoice()
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: "Excel-Monatsexport der Zeiterfassung oder CSV mit den Spalten Datum, Stunden, optional Projekt, Tätigkeit, Mitarbeiter. Doppelte Zeilen werden beim erneuten Import übersprungen."
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                    color: AppTheme.theme.onSurfaceVariant
                }
                Rectangle {
                    Layout.fillWidth: true
                    height: 1
                    color: AppTheme.theme.outlineVariant
                }
                Label {
                    objectName: "noHours"
                    visible: hoursModel.entries.length === 0
                    text: "Noch keine Stunden erfasst."
                }
            }
        }
        delegate: RowLayout {
            id: entryRow
            required property var modelData
            objectName: "entry:" + modelData.id
            width: list.width - 32
            x: 16
            spacing: 12
            Label {
                text: entryRow.modelData.date
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label {
                    Layout.fillWidth: true
                    text: entryRow.modelData.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                }
                Label {
                    Layout.fillWidth: true
                    visible: entryRow.modelData.subtitle.length > 0
                    text: entryRow.modelData.subtitle
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: AppTheme.theme.onSurfaceVariant
                    elide: Text.ElideRight
                }
            }
            Label {
                text: entryRow.modelData.hours
            }
            ToolButton {
                objectName: "entryRemove"
                enabled: hoursModel.canWrite && entryRow.modelData.canDelete
                contentItem: Icon {
                    name: "delete"
                    size: 20
                    opacity: parent.enabled ? 1 : 0.38
                }
                ToolTip.text: "Entfernen"
                ToolTip.visible: hovered
                onClicked: hoursModel.removeEntry(entryRow.modelData.id)
            }
        }
    }
}
