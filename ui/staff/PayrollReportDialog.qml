import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The month's figures for the payroll office: the table, the address of
// the office, and the workbook, the PDF and the mail draft.
PlainDialog {
    id: dialog
    property StoreContext storeContext: null
    readonly property alias report: reportModel
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(900, Overlay.overlay ? Overlay.overlay.width - 32 : 900)
    height: Math.min(600, Overlay.overlay ? Overlay.overlay.height - 32 : 600)
    closePolicy: Popup.CloseOnEscape
    title: reportModel.title

    PayrollReportModel {
        id: reportModel
        storeContext: dialog.storeContext
        onSaveFile: (fileName, bytes) => {
            saveDialog.fileName = fileName;
            saveDialog.bytes = bytes;
            saveDialog.open();
        }
        onCloseNow: dialog.close()
    }
    SaveBytesDialog {
        id: saveDialog
        objectName: "payrollSaveDialog"
        notice: ShellScope.shell ? ShellScope.shell.notice : null
    }

    // Opens for the month of `month`, unless nobody is employed in it.
    function openFor(month) {
        if (reportModel.start(month))
            open();
    }

    readonly property var columns: ["Name", "Soll", "Ist", "Saldo", "Urlaub", "Krank", "So/Ft/Nacht", "Std. bezahlt", "Hinweise"]
    readonly property var widths: [180, 70, 70, 70, 60, 60, 130, 90, 200]

    ScrollView {
        id: scroll
        anchors.fill: parent
        clip: true
        contentWidth: availableWidth
        ColumnLayout {
            width: scroll.availableWidth
            spacing: 12
            Flickable {
                objectName: "payrollTable"
                Layout.fillWidth: true
                implicitHeight: table.implicitHeight
                contentWidth: table.implicitWidth
                flickableDirection: Flickable.HorizontalFlick
                clip: true
                ScrollBar.horizontal: ScrollBar {}
                Column {
                    id: table
                    Row {
                        Repeater {
                            model: dialog.columns
                            delegate: Label {
                                required property string modelData
                                required property int index
                                width: dialog.widths[index]
                                padding: 4
                                text: modelData
                                font.weight: Font.DemiBold
                                horizontalAlignment: index === 0 || index === 8 ? Text.AlignLeft : Text.AlignRight
                            }
                        }
                    }
                    Repeater {
                        model: reportModel.rows
                        delegate: Row {
                            id: line
                            required property var modelData
                            Repeater {
                                model: line.modelData
                                delegate: Label {
                                    required property string modelData
                                    required property int index
                                    width: dialog.widths[index]
                                    padding: 4
                                    text: modelData
                                    elide: Text.ElideRight
                                    horizontalAlignment: index === 0 || index === 8 ? Text.AlignLeft : Text.AlignRight
                                }
                            }
                        }
                    }
                }
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.pixelSize: 12
                opacity: 0.75
                text: "Stunden aus der Zeiterfassung, Urlaub und Krankheit aus den genehmigten Abwesenheiten. So/Ft/Nacht: Stunden an Sonn- und Feiertagen und zwischen 20 und 6 Uhr (§ 3b EStG), die Zuschläge selbst rechnet die Lohnabrechnung."
            }
            TextIn {
                objectName: "payrollAddress"
                Layout.preferredWidth: 420
                Layout.fillWidth: false
                label: "E-Mail des Lohnbüros"
                value: reportModel.address
                onEdited: text => reportModel.address = text
            }
        }
    }

    footer: StaffDialogButtons {
        Button {
            objectName: "payrollClose"
            text: "Schließen"
            flat: true
            onClicked: dialog.close()
        }
        Button {
            objectName: "payrollExcel"
            text: "Excel"
            icon.name: "table_chart"
            flat: true
            enabled: !reportModel.busy
            onClicked: reportModel.excel()
        }
        Button {
            objectName: "payrollPdf"
            text: "PDF"
            icon.name: "picture_as_pdf"
            flat: true
            enabled: !reportModel.busy
            onClicked: reportModel.pdf()
        }
        FilledButton {
            objectName: "payrollDraft"
            text: reportModel.draftLabel
            icon.name: "mail"
            enabled: !reportModel.busy
            onClicked: reportModel.draft()
        }
    }
}
