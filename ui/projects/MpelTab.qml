import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The tab "MPEL": quantity sources, the list with its sums, the check report.
Item {
    id: tab
    property StoreContext storeContext: null
    property string projectId: ""
    readonly property alias mpel: mpelModel
    readonly property alias saveDialog: saveDialog
    readonly property alias d11Dialog: d11Dialog
    readonly property alias list: rows

    MpelTabModel {
        id: mpelModel
        storeContext: tab.storeContext
        projectId: tab.projectId
        page: tab
    }

    OpenFileDialog {
        id: d11Dialog
        property int column: 0
        objectName: "mpelD11Dialog"
        title: "D11-Datei (REB-VB 23.003, Datenart 11) für „" + (mpelModel.columns[column] ? mpelModel.columns[column].title : "") + "“"
        fileMode: OpenFileDialog.OpenFile
        nameFilters: ["D11-Dateien (*.d11 *.D11 *.txt *.reb *.dat)"]
        onAccepted: mpelModel.loadD11(column, selectedFile)
    }
    SaveBytesDialog {
        id: saveDialog
        objectName: "mpelSaveDialog"
        notice: ShellScope.shell ? ShellScope.shell.notice : null
    }

    function exportAs(kind) {
        if (kind === "pdf") {
            mpelModel.showPdf();
            return;
        }
        const file = mpelModel.exportFile(kind);
        if (!file.fileName)
            return;
        saveDialog.fileName = file.fileName;
        saveDialog.bytes = file.bytes;
        saveDialog.open();
    }

    // Numbers right-aligned in fixed columns; the table scrolls sideways.
    readonly property var widths: [90, 260, 50, 90, 100, 90, 90, 60, 120, 80, 120, 110]

    ListView {
        id: rows
        objectName: "mpelRows"
        anchors.fill: parent
        clip: true
        model: mpelModel
        cacheBuffer: 400
        contentWidth: 1300
        flickableDirection: Flickable.AutoFlickIfNeeded
        header: ColumnLayout {
            width: rows.width
            spacing: 12
            SectionCard {
                objectName: "mpelSources"
                title: "Mengenquellen"
                Layout.fillWidth: true
                Layout.margins: 12
                Flow {
                    Layout.fillWidth: true
                    spacing: 12
                    Repeater {
                        model: mpelModel.columns
                        delegate: Rectangle {
                            required property var modelData
                            required property int index
                            objectName: "mpelSource:" + index
                            width: 300
                            height: source.implicitHeight + 16
                            radius: 8
                            color: AppTheme.theme.surfaceContainerHigh
                            ColumnLayout {
                                id: source
                                anchors.fill: parent
                                anchors.margins: 8
                                Label {
                                    text: modelData.title
                                    font.weight: Font.DemiBold
                                }
                                Label {
                                    objectName: "mpelStatus:" + index
                                    text: modelData.status
                                    font.pixelSize: 12
                                    color: AppTheme.theme.onSurfaceVariant
                                    elide: Text.ElideRight
                                    Layout.fillWidth: true
                                }
                                Flow {
                                    Layout.fillWidth: true
                                    spacing: 4
                                    Button {
                                        objectName: "mpelLoad:" + index
                                        flat: true
                                        text: "D11-Datei laden"
                                        onClicked: {
                                            d11Dialog.column = index;
                                            d11Dialog.open();
                                        }
                                    }
                                    Button {
                                        objectName: "mpelOwn:" + index
                                        visible: modelData.reset
                                        flat: true
                                        text: "Zurück auf Korvane-Daten"
                                        onClicked: mpelModel.useOwn(index)
                                    }
                                    Button {
                                        objectName: "mpelOff:" + index
                                        visible: modelData.off
                                        flat: true
                                        text: "Spalte ohne Daten"
                                        onClicked: mpelModel.switchOff(index)
                                    }
                                }
                            }
                        }
                    }
                }
                Label {
                    text: "Ohne D11-Datei kommen die Mengen aus Korvane: Abrechnungsmenge aus der jüngsten kumulierten Abschlags- bzw. Schlussrechnung, Vorabrechnung aus der Rechnung davor, geprüfte Menge aus dem Prüfvermerk. D11 nach REB-VB 23.003 (Datenart 11) mit FN 00, 01–12 und 91; Positionssummen auf drei Nachkommastellen gerundet. Fertigstellungsgrad = geprüfte Menge (sonst Abrechnungsmenge) / LV-Menge."
                    font.pixelSize: 12
                    color: AppTheme.theme.onSurfaceVariant
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
            SectionCard {
                objectName: "mpelList"
                title: mpelModel.listTitle
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                trailing: Row {
                    spacing: 6
                    CheckBox {
                        objectName: "mpelOnlyWithQuantity"
                        text: "nur mit Menge"
                        checked: mpelModel.onlyWithQuantity
                        onToggled: mpelModel.onlyWithQuantity = checked
                    }
                    CheckBox {
                        objectName: "mpelOnlySurplus"
                        text: mpelModel.surplusChip
                        checked: mpelModel.onlySurplus
                        onToggled: mpelModel.onlySurplus = checked
                    }
                    ToolButton {
                        objectName: "mpelExport"
                        contentItem: Icon {
                            name: "file_download"
                        }
                        ToolTip.visible: hovered
                        ToolTip.text: "Exportieren"
                        onClicked: exportMenu.open()
                        FitMenu {
                            id: exportMenu
                            Repeater {
                                model: [["pdf", "PDF (Mengen-/Preisermittlungsliste)"], ["xlsx", "Excel (MPEL und Prüfbericht)"], ["csv", "CSV"], ["json", "JSON"], ["txt", "Prüfbericht als Text"]]
                                delegate: MenuItem {
                                    required property var modelData
                                    objectName: "mpelExport:" + modelData[0]
                                    text: modelData[1]
                                    onTriggered: tab.exportAs(modelData[0])
                                }
                            }
                        }
                    }
                }
                Flow {
                    objectName: "mpelSums"
                    Layout.fillWidth: true
                    spacing: 16
                    Repeater {
                        model: mpelModel.sums
                        delegate: Label {
                            required property var modelData
                            text: modelData.label + " " + modelData.value
                            font.weight: modelData.strong ? Font.DemiBold : Font.Normal
                            color: modelData.error ? AppTheme.theme.error : AppTheme.theme.onSurface
                        }
                    }
                }
                Row {
                    Repeater {
                        model: ["OZ", "Kurztext", "Einh.", "LV-Menge", "Abrechnung", "Zuwachs", "Geprüft", "%", "Status", "EP", "Abrechnungswert", "Mehrungswert"]
                        delegate: Label {
                            required property string modelData
                            required property int index
                            width: tab.widths[index]
                            text: modelData
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            horizontalAlignment: index >= 3 && index !== 8 ? Text.AlignRight : Text.AlignLeft
                            rightPadding: 6
                        }
                    }
                }
            }
        }
        footer: ColumnLayout {
            width: rows.width
            Item {
                implicitHeight: 12
            }
            SectionCard {
                objectName: "mpelReport"
                title: mpelModel.reportTitle
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Label {
                    visible: mpelModel.report.length === 0
                    text: "Keine Auffälligkeiten."
                }
                Repeater {
                    model: mpelModel.report
                    delegate: ColumnLayout {
                        required property var modelData
                        Layout.fillWidth: true
                        Label {
                            text: modelData.heading
                            font.weight: Font.DemiBold
                        }
                        Repeater {
                            model: modelData.lines
                            delegate: Label {
                                required property string modelData
                                text: modelData
                                font.pixelSize: 12
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                        }
                    }
                }
            }
            Item {
                implicitHeight: 12
            }
        }
        delegate: Row {
            id: row
            required property string oz
            required property string shortText
            required property string unit
            required property string lv
            required property string billed
            required property string increase
            required property string checked
            required property bool checkedDiffers
            required property string percent
            required property string status
            required property string statusKind
            required property string price
            required property string billedValue
            required property string surplusValue
            x: 24
            height: 40
            readonly property var cells: [oz, shortText, unit, lv, billed, increase, checked, percent, status, price, billedValue, surplusValue]
            Repeater {
                model: 12
                delegate: Label {
                    required property int index
                    width: tab.widths[index]
                    height: row.height
                    verticalAlignment: Text.AlignVCenter
                    text: row.cells[index]
                    font.pixelSize: 13
                    font.weight: index === 8 ? Font.DemiBold : Font.Normal
                    maximumLineCount: 2
                    wrapMode: index === 1 ? Text.Wrap : Text.NoWrap
                    elide: Text.ElideRight
                    horizontalAlignment: index >= 3 && index !== 8 ? Text.AlignRight : Text.AlignLeft
                    rightPadding: 6
                    color: index === 11 ? AppTheme.theme.error : index === 6 && row.checkedDiffers ? AppTheme.theme.warning : index === 8 ? (row.statusKind === "noLv" ? AppTheme.theme.warning : row.statusKind === "reached" ? AppTheme.theme.success : row.statusKind === "surplus" ? AppTheme.theme.error : AppTheme.theme.onSurface) : AppTheme.theme.onSurface
                }
            }
        }
    }
}
