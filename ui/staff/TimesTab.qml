import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The tab "Zeiten": the month's working-time account and its working times.
ListView {
    id: tab
    property TimesTabModel times: null
    property bool canWrite: false
    signal addTime
    signal editTime(string id)
    signal importTimes
    clip: true
    leftMargin: 24
    rightMargin: 24
    topMargin: 16
    bottomMargin: 24
    model: times ? times.rows : []

    header: ColumnLayout {
        width: tab.width - tab.leftMargin - tab.rightMargin
        spacing: 8
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.pixelSize: 12
            opacity: 0.75
            text: "Soll aus Wochenstunden und Arbeitstagen ohne Feiertage, geleistet aus den erfassten Zeiten, angerechnet aus den genehmigten Abwesenheiten."
        }
        SectionCard {
            Layout.fillWidth: true
            title: tab.times ? tab.times.title : ""
            trailing: RowLayout {
                spacing: 4
                FilledButton {
                    objectName: "addTime"
                    visible: tab.canWrite
                    text: "Zeit erfassen"
                    icon.name: "add"
                    onClicked: tab.addTime()
                }
                Button {
                    objectName: "importTimes"
                    visible: tab.canWrite
                    flat: true
                    text: "Importieren"
                    icon.name: "upload"
                    onClicked: tab.importTimes()
                }
                ToolButton {
                    objectName: "exportTimes"
                    enabled: tab.times && !tab.times.busy
                    contentItem: Icon {
                        name: "download"
                    }
                    ToolTip.text: "Arbeitszeitnachweis exportieren"
                    ToolTip.visible: hovered
                    onClicked: exportMenu.open()
                    FitMenu {
                        id: exportMenu
                        objectName: "exportMenu"
                        MenuItem {
                            objectName: "exportPdf"
                            text: "PDF zum Unterschreiben"
                            onTriggered: tab.times.exportPdf()
                        }
                        MenuItem {
                            objectName: "exportExcel"
                            text: "Excel"
                            onTriggered: tab.times.exportExcel()
                        }
                        MenuItem {
                            objectName: "exportCsv"
                            text: "CSV"
                            onTriggered: tab.times.exportCsv()
                        }
                    }
                }
            }
            Flow {
                Layout.fillWidth: true
                spacing: 16
                Repeater {
                    model: tab.times ? tab.times.figures : []
                    delegate: Label {
                        required property var modelData
                        text: modelData.text
                        font.weight: modelData.bold ? Font.Bold : Font.Normal
                        color: modelData.negative ? AppTheme.theme.error : AppTheme.theme.onSurface
                    }
                }
            }
        }
        Label {
            objectName: "noTimes"
            visible: tab.count === 0
            text: "Keine Zeiten in diesem Monat."
            opacity: 0.75
        }
    }

    delegate: ItemDelegate {
        id: row
        required property var modelData
        required property int index
        objectName: "timeRow:" + index
        width: tab.width - tab.leftMargin - tab.rightMargin
        enabled: tab.canWrite
        onClicked: tab.editTime(modelData.id)
        contentItem: RowLayout {
            spacing: 12
            Label {
                Layout.preferredWidth: 92
                text: row.modelData.leading
                color: AppTheme.theme.onSurface
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label {
                    Layout.fillWidth: true
                    text: row.modelData.title
                    elide: Text.ElideRight
                    color: AppTheme.theme.onSurface
                }
                Label {
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: row.modelData.subtitle
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    opacity: 0.75
                }
            }
            Label {
                text: row.modelData.trailing
                color: AppTheme.theme.onSurface
            }
        }
    }
}
