import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// One plan page of a measurement sheet with its marks: zoom and pan, set
// pins and texts, draw lines, areas and freehand strokes. Every change is
// saved at once.
Page {
    id: editorPage
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property StoreContext storeContext: null
    property string projectId: ""
    property string sheetId: ""
    property string attachmentId: ""
    property int planPage: 1
    readonly property alias editor: editorModel
    readonly property Item box: area.box
    readonly property alias markDialog: markDialog
    readonly property alias textDialog: textDialog
    implicitWidth: 1000
    implicitHeight: 700

    PlanEditorModel {
        id: editorModel
        storeContext: editorPage.storeContext
        projectId: editorPage.projectId
        sheetId: editorPage.sheetId
        attachmentId: editorPage.attachmentId
        page: editorPage.planPage
    }

    function resetView() {
        area.resetView();
    }
    // A tap in the plan box, in its own coordinates.
    function tapAt(x, y) {
        const r = editorModel.tap(x, y, box.width, box.height, box.scale);
        if (r.ask === "text") {
            textDialog.at = Qt.point(x, y);
            textDialog.field.text = r.initial;
            textDialog.open();
        } else if (r.edit !== undefined) {
            markDialog.show(r.edit);
        }
    }
    function choosePage(p) {
        const q = editorModel.pageQuestion(p);
        if (q.none)
            return;
        if (q.title) {
            pageConfirm.target = p;
            pageConfirm.title = q.title;
            pageConfirm.message = q.message;
            pageConfirm.ok = q.ok;
            pageConfirm.ask();
        } else {
            editorModel.changePage(p);
        }
    }

    ConfirmDialog {
        id: pageConfirm
        property int target: 1
        objectName: "pageConfirm"
        parent: Overlay.overlay
        onFinished: ok => {
            if (ok)
                editorModel.changePage(target);
        }
    }

    PlainDialog {
        id: textDialog
        objectName: "planTextDialog"
        property point at
        readonly property alias field: textField
        parent: Overlay.overlay
        modal: true
        anchors.centerIn: Overlay.overlay
        title: "Text im Plan"
        standardButtons: Dialog.Cancel | Dialog.Ok
        onAccepted: editorModel.addText(textField.text, at.x, at.y, box.width, box.height)
        TextField {
            id: textField
            objectName: "planText"
            width: 360
            placeholderText: "Beschriftung"
        }
    }

    PlainDialog {
        id: markDialog
        objectName: "markDialog"
        property int index: -1
        property real markColor: 0
        readonly property alias label: markLabel
        readonly property alias ozField: markOz
        parent: Overlay.overlay
        modal: true
        anchors.centerIn: Overlay.overlay
        function show(i) {
            const m = editorModel.mark(i);
            index = i;
            title = m.title;
            markLabel.text = m.label;
            markOz.oz = m.oz;
            markColor = m.color;
            open();
        }
        ColumnLayout {
            width: 420
            TextField {
                id: markLabel
                objectName: "markLabel"
                Layout.fillWidth: true
                placeholderText: "Beschriftung"
                enabled: editorModel.editable
            }
            OzField {
                id: markOz
                objectName: "markOz"
                Layout.fillWidth: true
                ozList: editorModel.ozList
                fieldEnabled: editorModel.editable
            }
            ColorRow {
                objectName: "markColors"
                visible: editorModel.editable
                current: markDialog.markColor
                onSelected: c => markDialog.markColor = c
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "markDelete"
                visible: editorModel.editable
                flat: true
                text: "Löschen"
                onClicked: {
                    markDialog.close();
                    editorModel.deleteMark(markDialog.index);
                }
            }
            Button {
                flat: true
                text: editorModel.editable ? "Abbrechen" : "Schließen"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            FilledButton {
                objectName: "markAccept"
                visible: editorModel.editable
                text: "Übernehmen"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: editorModel.editMark(index, markLabel.text, markOz.oz, markColor)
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
                objectName: "planBack"
                page: editorPage
            }
            Label {
                objectName: "planTitle"
                Layout.leftMargin: 12
                text: editorModel.title
                font.pixelSize: 18
                font.weight: Font.Medium
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "planPages"
                visible: editorModel.pageCount > 1 && editorModel.editable
                contentItem: Icon {
                    name: "filter_none"
                }
                ToolTip.visible: hovered
                ToolTip.text: "Seite wählen"
                onClicked: pageMenu.open()
                FitMenu {
                    id: pageMenu
                    Repeater {
                        model: editorModel.pageCount
                        delegate: MenuItem {
                            required property int index
                            objectName: "planPage:" + (index + 1)
                            text: "Seite " + (index + 1)
                            onTriggered: editorPage.choosePage(index + 1)
                        }
                    }
                }
            }
            ToolButton {
                objectName: "planResetView"
                contentItem: Icon {
                    name: "fit_screen"
                }
                ToolTip.visible: hovered
                ToolTip.text: "Ansicht zurücksetzen"
                onClicked: editorPage.resetView()
            }
        }
    }

    Label {
        objectName: "planMissing"
        anchors.centerIn: parent
        visible: !editorModel.found
        text: "Plan nicht gefunden"
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8
        visible: editorModel.found
        spacing: 6

        Flow {
            objectName: "planTools"
            visible: editorModel.editable
            Layout.fillWidth: true
            spacing: 8
            Row {
                spacing: 2
                Repeater {
                    model: [["move", "Ansicht", "pan_tool"], ["pin", "Pin", "place"], ["line", "Linie", "timeline"], ["area", "Fläche", "pentagon"], ["freehand", "Freihand", "gesture"], ["text", "Text", "title"]]
                    delegate: Button {
                        required property var modelData
                        objectName: "tool:" + modelData[0]
                        text: modelData[1]
                        icon.name: modelData[2]
                        checkable: true
                        checked: editorModel.tool === modelData[0]
                        flat: !checked
                        onClicked: editorModel.tool = modelData[0]
                    }
                }
            }
            ColorRow {
                objectName: "planColors"
                current: editorModel.color
                onSelected: c => editorModel.color = c
            }
            OzField {
                objectName: "planOz"
                width: 260
                ozList: editorModel.ozList
                oz: editorModel.oz
                onPicked: o => editorModel.oz = o
            }
            FilledButton {
                objectName: "planFinish"
                visible: editorModel.drawing
                text: editorModel.finishLabel
                onClicked: editorModel.finish()
            }
            Button {
                objectName: "planDiscard"
                visible: editorModel.drawing
                flat: true
                text: "Verwerfen"
                onClicked: editorModel.discard()
            }
            Button {
                objectName: "planRemoveLast"
                visible: !editorModel.drawing && editorModel.markCount > 0
                flat: true
                text: "Letzte entfernen"
                onClicked: editorModel.removeLast()
            }
        }
        Label {
            visible: !editorModel.editable
            text: "Nur Ansicht: Markierung antippen für Details."
            font.pixelSize: 12
        }
        Label {
            objectName: "planHint"
            text: editorModel.hint
            font.pixelSize: 12
            color: AppTheme.theme.onSurfaceVariant
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            EmptyState {
                anchors.centerIn: parent
                visible: editorModel.loadError !== ""
                icon: "broken_image"
                text: editorModel.loadError
            }
            BusyIndicator {
                anchors.centerIn: parent
                visible: editorModel.loadError === "" && !editorModel.loaded
                running: visible
            }

            ZoomArea {
                id: area
                objectName: "planArea"
                anchors.fill: parent
                boxName: "planBox"
                boxVisible: editorModel.loaded
                sourceWidth: editorModel.loaded ? editorModel.imageWidth : width
                sourceHeight: editorModel.loaded ? editorModel.imageHeight : height
                panEnabled: !draw.enabled

                PlanPicture {
                    anchors.fill: parent
                    editor: editorModel
                }
                PlanMarksPainter {
                    objectName: "planMarks"
                    anchors.fill: parent
                    editor: editorModel
                }
                TapHandler {
                    onTapped: eventPoint => editorPage.tapAt(eventPoint.position.x, eventPoint.position.y)
                }
                DragHandler {
                    id: draw
                    target: null
                    enabled: editorModel.editable && editorModel.tool === "freehand"
                    onActiveChanged: {
                        if (active)
                            editorModel.dragStart(centroid.pressPosition.x, centroid.pressPosition.y, box.width, box.height);
                        else
                            editorModel.dragEnd();
                    }
                    onCentroidChanged: {
                        if (active)
                            editorModel.dragMove(centroid.position.x, centroid.position.y, box.width, box.height);
                    }
                }
            }
        }
    }
}
