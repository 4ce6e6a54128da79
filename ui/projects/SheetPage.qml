import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// One measurement sheet: its state, header data, location, positions with
// their lines and its history; its PDF and D11 file.
Page {
    id: page
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property StoreContext storeContext: null
    property string projectId: ""
    property string sheetId: ""
    readonly property alias sheet: pageModel
    readonly property alias files: filesModel
    readonly property alias d11Dialog: d11Dialog
    implicitWidth: 1000
    implicitHeight: 700

    SheetPageModel {
        id: pageModel
        storeContext: page.storeContext
        projectId: page.projectId
        sheetId: page.sheetId
        page: page
        onClosed: {
            if (ShellScope.shell)
                ShellScope.shell.closePage(page);
        }
    }
    Component.onDestruction: pageModel.commitEdits()
    SheetFilesModel {
        id: filesModel
        sheetPage: pageModel
    }

    ConfirmDialog {
        id: confirm
        property string action: ""
        objectName: "sheetConfirm"
        parent: Overlay.overlay
        onFinished: ok => {
            if (!ok)
                return;
            if (action === "release")
                pageModel.release();
            else if (action === "delete")
                pageModel.deleteSheet();
        }
        function show(what, content) {
            action = what;
            title = content.title;
            message = content.message;
            ok = content.ok;
            danger = content.danger === true;
            ask();
        }
    }

    PlainDialog {
        id: problems
        objectName: "releaseProblems"
        property string text: ""
        parent: Overlay.overlay
        title: "Freigabe nicht möglich"
        standardButtons: Dialog.Ok
        Label {
            text: problems.text
            wrapMode: Text.Wrap
        }
    }

    PlainDialog {
        id: reopenDialog
        objectName: "reopenDialog"
        parent: Overlay.overlay
        title: "Freigabe von " + pageModel.header.number + " zurücknehmen?"
        standardButtons: Dialog.Cancel | Dialog.Ok
        onAccepted: pageModel.reopen(reason.text)
        ColumnLayout {
            Label {
                text: "Das Blatt wird wieder zum Entwurf und zählt nicht mehr zur Abrechnung. Der Vorgang steht im Verlauf."
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            TextField {
                id: reason
                objectName: "reopenReason"
                placeholderText: "Grund"
                Layout.fillWidth: true
            }
        }
    }

    SaveBytesDialog {
        id: d11Dialog
        objectName: "sheetD11Dialog"
        notice: ShellScope.shell ? ShellScope.shell.notice : null
        onFinished: saved => pageModel.d11Saved(saved)
    }

    function saveD11() {
        const file = pageModel.d11();
        if (!file.fileName)
            return;
        d11Dialog.fileName = file.fileName;
        d11Dialog.bytes = file.bytes;
        d11Dialog.open();
    }

    header: ToolBar {
        Material.foreground: AppTheme.theme.onSurface
        background: Rectangle {
            implicitHeight: 56
            color: AppTheme.theme.surfaceContainer
        }
        RowLayout {
            anchors.fill: parent
            spacing: 4
            BackButton {
                objectName: "sheetBack"
                page: page
            }
            Label {
                objectName: "sheetTitle"
                Layout.leftMargin: 12
                text: pageModel.title
                font.pixelSize: 18
                font.weight: Font.Medium
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            SheetStateChip {
                objectName: "sheetState"
                visible: pageModel.found
                sheetState: pageModel.state
                text: pageModel.stateText
            }
            ToolButton {
                objectName: "sheetPdf"
                visible: pageModel.found
                contentItem: Icon {
                    name: "picture_as_pdf"
                }
                ToolTip.visible: hovered
                ToolTip.text: "Aufmaßblatt als PDF"
                onClicked: pageModel.showPdf()
            }
            ToolButton {
                objectName: "sheetMore"
                visible: pageModel.found
                contentItem: Icon {
                    name: "more_vert"
                }
                ToolTip.text: "Weitere Aktionen"
                ToolTip.visible: hovered
                onClicked: sheetMenu.open()
                FitMenu {
                    id: sheetMenu
                    objectName: "sheetMenu"
                    MenuItem {
                        objectName: "sheetD11"
                        text: "Als D11 speichern (REB-VB 23.003)"
                        enabled: pageModel.canD11
                        onTriggered: page.saveD11()
                    }
                    MenuItem {
                        objectName: "sheetDelete"
                        visible: pageModel.editable
                        height: visible ? implicitHeight : 0
                        text: "Aufmaßblatt löschen"
                        onTriggered: confirm.show("delete", pageModel.deleteQuestion())
                    }
                }
            }
        }
    }

    Label {
        objectName: "sheetMissing"
        anchors.centerIn: parent
        visible: !pageModel.found
        text: "Aufmaßblatt nicht gefunden"
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        visible: pageModel.found
        contentWidth: availableWidth

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 12

            SectionCard {
                objectName: "sheetStand"
                title: "Stand"
                Layout.fillWidth: true
                Flow {
                    Layout.fillWidth: true
                    spacing: 24
                    Repeater {
                        model: pageModel.facts
                        delegate: ProjectFact {
                            required property var modelData
                            label: modelData.label
                            value: modelData.value
                        }
                    }
                }
                Label {
                    objectName: "sheetLock"
                    visible: text !== ""
                    text: pageModel.lockText
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                RowLayout {
                    spacing: 8
                    Button {
                        objectName: "sheetRelease"
                        visible: pageModel.showRelease
                        text: "Prüfen und freigeben"
                        onClicked: {
                            const q = pageModel.releaseQuestion();
                            if (q.problems) {
                                problems.text = q.problems.join("\n");
                                problems.open();
                            } else {
                                confirm.show("release", q);
                            }
                        }
                    }
                    Label {
                        objectName: "sheetReleaseHint"
                        visible: text !== ""
                        text: pageModel.releaseHint
                    }
                    Button {
                        objectName: "sheetInvoice"
                        visible: pageModel.showInvoice
                        text: "Rechnung erstellen"
                        onClicked: pageModel.invoice()
                    }
                    Button {
                        objectName: "sheetReopen"
                        visible: pageModel.showReopen
                        flat: true
                        text: "Freigabe zurücknehmen"
                        onClicked: {
                            reason.text = "";
                            reopenDialog.open();
                        }
                    }
                }
                DocTile {
                    objectName: "sheetInvoiceTile"
                    readonly property var row: pageModel.invoiceTile
                    visible: row.docId !== undefined
                    Layout.fillWidth: true
                    docId: row.docId || ""
                    title: row.title || ""
                    subtitle: row.subtitle || ""
                    status: row.status || "draft"
                    overdue: row.overdue === true
                    expired: row.expired === true
                    amount: row.amount || ""
                    openText: row.openText || ""
                }
            }

            SectionCard {
                objectName: "sheetHeader"
                title: "Kopfdaten"
                Layout.fillWidth: true
                Repeater {
                    model: [["number", "Nummer", ""], ["title", "Bezeichnung", "z. B. Kabeltrasse Achse 3"], ["location", "Ort / Bauteil", ""], ["measuredBy", "Aufgemessen von", ""], ["clientRep", "Für den Auftraggeber", "Vertreter beim gemeinsamen Aufmaß"], ["note", "Bemerkung", ""]]
                    delegate: TextIn {
                        id: field
                        required property var modelData
                        objectName: "sheetField:" + modelData[0]
                        Layout.fillWidth: true
                        label: modelData[1]
                        hint: modelData[2]
                        lines: modelData[0] === "note" ? 4 : 1
                        value: pageModel.header[field.modelData[0]] || ""
                        fieldEnabled: pageModel.editable
                        onEdited: t => pageModel.setText(field.modelData[0], t)
                    }
                }
                DateField {
                    objectName: "sheetDate"
                    label: "Aufmaß vom"
                    value: pageModel.date
                    hasValue: pageModel.found
                    fieldEnabled: pageModel.editable
                    onPicked: d => pageModel.setDate(d)
                }
            }

            GeoSection {
                objectName: "sheetGeo"
                Layout.fillWidth: true
                storeContext: page.storeContext
                point: pageModel.geo
                editable: pageModel.editable
                onEdited: p => pageModel.setGeo(p)
            }

            SectionCard {
                objectName: "sheetPositions"
                title: "Positionen und Aufmaßzeilen"
                Layout.fillWidth: true
                trailing: Button {
                    objectName: "addPosition"
                    visible: pageModel.editable
                    flat: true
                    text: "Position aus LV"
                    icon.name: "add"
                    onClicked: pageModel.addPosition()
                }
                Label {
                    visible: text !== ""
                    text: pageModel.positionsText
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                Repeater {
                    model: pageModel.positions
                    delegate: ColumnLayout {
                        id: block
                        required property var modelData
                        objectName: "positionBlock:" + modelData.oz
                        Layout.fillWidth: true
                        Label {
                            text: block.modelData.heading
                            font.weight: Font.DemiBold
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 16
                            Repeater {
                                model: block.modelData.figures
                                delegate: ColumnLayout {
                                    required property var modelData
                                    spacing: 2
                                    Label {
                                        text: modelData.label
                                        font.pixelSize: 12
                                        color: AppTheme.theme.onSurfaceVariant
                                    }
                                    Label {
                                        objectName: "figure:" + modelData.label
                                        text: modelData.value
                                        font.pixelSize: 15
                                        font.weight: Font.DemiBold
                                        color: modelData.alert ? AppTheme.theme.error : AppTheme.theme.onSurface
                                    }
                                }
                            }
                        }
                        Repeater {
                            model: block.modelData.warnings
                            delegate: Label {
                                required property var modelData
                                text: modelData.text
                                color: modelData.warning ? AppTheme.theme.error : AppTheme.theme.onSurfaceVariant
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                        }
                        Repeater {
                            model: block.modelData.lines
                            delegate: RowLayout {
                                id: line
                                required property var modelData
                                Layout.fillWidth: true
                                TapHandler {
                                    enabled: pageModel.editable
                                    onTapped: pageModel.editLine(block.modelData.oz, line.modelData.id)
                                }
                                Label {
                                    text: String(line.modelData.number)
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    Label {
                                        text: line.modelData.title
                                    }
                                    Label {
                                        text: line.modelData.subtitle
                                        font.pixelSize: 12
                                        color: AppTheme.theme.onSurfaceVariant
                                    }
                                }
                                ToolButton {
                                    visible: pageModel.editable
                                    icon.name: "delete"
                                    ToolTip.visible: hovered
                                    ToolTip.text: "Zeile löschen"
                                    onClicked: pageModel.deleteLine(line.modelData.id)
                                }
                            }
                        }
                        Button {
                            objectName: "addLine:" + block.modelData.oz
                            visible: pageModel.editable
                            flat: true
                            text: "Zeile hinzufügen"
                            onClicked: pageModel.editLine(block.modelData.oz, "")
                        }
                    }
                }
            }

            SheetPhotos {
                Layout.fillWidth: true
                files: filesModel
                storeContext: page.storeContext
            }

            SheetPlans {
                Layout.fillWidth: true
                files: filesModel
                onOpenPlan: (id, pg) => pageModel.openPlan(id, pg)
            }

            SectionCard {
                objectName: "sheetHistory"
                title: "Verlauf"
                Layout.fillWidth: true
                Repeater {
                    model: pageModel.history
                    delegate: Label {
                        required property string modelData
                        text: modelData
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
                Label {
                    text: "Jede einzelne Änderung steht zusätzlich im Änderungsprotokoll des Projekts."
                    font.pixelSize: 12
                    color: AppTheme.theme.onSurfaceVariant
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }
    }
}
