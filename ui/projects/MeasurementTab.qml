import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The tab "Aufmaß": figures and exports, the measurement sheets, and per
// position the measured quantity against the LV with its quick input.
Item {
    id: tab
    property ProjectPageModel project: null
    property bool narrow: false
    readonly property alias measure: measureModel
    readonly property alias list: rows
    readonly property alias saveDialog: saveDialog

    MeasurementTabModel {
        id: measureModel
        project: tab.project
    }

    SaveBytesDialog {
        id: saveDialog
        objectName: "d11SaveDialog"
        notice: ShellScope.shell ? ShellScope.shell.notice : null
        onFinished: saved => measureModel.d11Saved(saved)
    }

    function exportD11() {
        const file = measureModel.d11();
        if (!file.fileName)
            return;
        saveDialog.fileName = file.fileName;
        saveDialog.bytes = file.bytes;
        saveDialog.open();
    }

    ListView {
        id: rows
        objectName: "measureList"
        anchors.fill: parent
        clip: true
        model: measureModel
        cacheBuffer: 400
        header: ColumnLayout {
            width: rows.width
            spacing: 8
            Flow {
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 24
                Repeater {
                    model: measureModel.facts
                    delegate: ProjectFact {
                        required property var modelData
                        label: modelData.label
                        value: modelData.value
                    }
                }
                Button {
                    objectName: "exportD11"
                    visible: measureModel.hasRecords
                    text: "Aufmaß als D11"
                    icon.name: "download"
                    onClicked: tab.exportD11()
                }
                Button {
                    objectName: "exportPdf"
                    visible: measureModel.hasRecords
                    text: "Aufmaß als PDF"
                    icon.name: "picture_as_pdf"
                    onClicked: measureModel.showPdf()
                }
            }
            SheetsSection {
                objectName: "sheetsSection"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                project: tab.project
            }
            ProjectSearch {
                objectName: "measureSearch"
                Layout.fillWidth: true
                project: tab.project
            }
            PosHeader {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                measureMode: true
                narrow: tab.narrow
            }
        }
        delegate: ColumnLayout {
            id: row
            required property int position
            required property string oz
            required property string shortText
            required property string unit
            required property string lvQuantity
            required property string measured
            required property string deviation
            required property bool warning
            required property bool expanded
            required property var lines
            objectName: "measureRow:" + oz
            width: ListView.view.width
            spacing: 0

            ItemDelegate {
                objectName: "measureToggle"
                Layout.fillWidth: true
                onClicked: measureModel.toggle(row.position)
                contentItem: ColumnLayout {
                    spacing: 2
                    RowLayout {
                        visible: !tab.narrow
                        spacing: 8
                        Label {
                            text: row.oz
                            font.pixelSize: 12
                            Layout.preferredWidth: 100
                        }
                        Label {
                            text: row.shortText
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        Label {
                            text: row.lvQuantity
                            horizontalAlignment: Text.AlignRight
                            Layout.preferredWidth: 100
                        }
                        Label {
                            text: row.measured
                            font.weight: Font.DemiBold
                            horizontalAlignment: Text.AlignRight
                            Layout.preferredWidth: 110
                        }
                        Label {
                            text: row.deviation
                            horizontalAlignment: Text.AlignRight
                            Layout.preferredWidth: 90
                            color: row.warning ? AppTheme.theme.error : AppTheme.theme.onSurface
                            font.weight: row.warning ? Font.Bold : Font.Normal
                        }
                        Icon {
                            name: row.expanded ? "expand_less" : "expand_more"
                            Layout.preferredWidth: 40
                        }
                    }
                    ColumnLayout {
                        visible: tab.narrow
                        spacing: 2
                        Label {
                            text: row.oz + "  " + row.shortText
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 12
                            Label {
                                text: "LV " + row.lvQuantity
                                font.pixelSize: 12
                            }
                            Label {
                                text: "Aufmaß " + row.measured
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                            }
                            Label {
                                visible: row.deviation !== ""
                                text: row.deviation
                                font.pixelSize: 12
                                color: row.warning ? AppTheme.theme.error : AppTheme.theme.onSurface
                                font.weight: row.warning ? Font.Bold : Font.Normal
                            }
                        }
                    }
                    Label {
                        objectName: "deviationWarning"
                        visible: row.warning
                        text: "Mengenabweichung über 10 %: Preisanpassung nach § 2 Abs. 3 VOB/B prüfen"
                        color: AppTheme.theme.error
                        font.pixelSize: 12
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                    }
                }
            }
            // The position's lines and its quick input, while the row is open.
            ColumnLayout {
                visible: row.expanded
                Layout.fillWidth: true
                Layout.leftMargin: tab.narrow ? 24 : 116
                Layout.rightMargin: 16
                Layout.bottomMargin: 12
                spacing: 4
                Repeater {
                    model: row.lines
                    delegate: ItemDelegate {
                        id: line
                        required property var modelData
                        objectName: "measureLine:" + modelData.id
                        Layout.fillWidth: true
                        padding: 4
                        onClicked: {
                            if (modelData.sheetId !== "")
                                measureModel.openSheet(modelData.sheetId);
                        }
                        contentItem: RowLayout {
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                Label {
                                    text: line.modelData.title
                                    Layout.fillWidth: true
                                    elide: Text.ElideRight
                                }
                                Label {
                                    text: line.modelData.subtitle
                                    font.pixelSize: 12
                                    color: AppTheme.theme.onSurfaceVariant
                                    Layout.fillWidth: true
                                    elide: Text.ElideRight
                                }
                            }
                            Icon {
                                visible: line.modelData.sheetId !== "" && measureModel.sheetsOpen
                                name: "chevron_right"
                            }
                            ToolButton {
                                objectName: "deleteLine"
                                visible: line.modelData.sheetId === "" && tab.project !== null && tab.project.canWrite
                                contentItem: Icon {
                                    name: "delete"
                                }
                                ToolTip.text: "Löschen"
                                ToolTip.visible: hovered
                                onClicked: measureModel.removeRecord(line.modelData.id)
                            }
                        }
                    }
                }
                Loader {
                    Layout.fillWidth: true
                    active: row.expanded && tab.project !== null && tab.project.canWrite
                    visible: active
                    sourceComponent: MeasureInput {
                        objectName: "measureInput"
                        tab: measureModel
                        position: row.position
                        unit: row.unit
                    }
                }
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: AppTheme.theme.outlineVariant
            }
        }
        footer: Item {
            height: 48
        }
    }
}
