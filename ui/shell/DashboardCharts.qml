import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtCharts
import Korvane.Shell

// Three chart cards at the foot of the dashboard: revenue and expenses of
// the selected year by month, open receivables by age, the year's best
// customers. Side by side from a window of 1100 pixels on.
Item {
    id: charts
    property StoreContext storeContext: null
    property alias active: chartsModel.active
    property alias source: chartsModel.source
    property real windowWidth: width
    readonly property DashboardChartsModel figures: chartsModel
    readonly property KachelTheme k: AppTheme.theme
    readonly property bool sideBySide: chartsModel.sideBySide(windowWidth)
    implicitHeight: grid.implicitHeight

    DashboardChartsModel {
        id: chartsModel
        storeContext: charts.storeContext
    }

    GridLayout {
        id: grid
        width: charts.width
        columns: charts.sideBySide ? 2 : 1
        columnSpacing: 14
        rowSpacing: 0

        SectionCard {
            objectName: "monthCard"
            Layout.fillWidth: true
            Layout.preferredWidth: 3
            Layout.alignment: Qt.AlignTop
            title: chartsModel.barsTitle
            trailing: Row {
                ToolButton {
                    objectName: "previousYear"
                    enabled: chartsModel.canPrevious
                    contentItem: Icon {
                        name: "chevron_left"
                        opacity: parent.enabled ? 1 : 0.38
                    }
                    ToolTip.text: "Vorjahr"
                    ToolTip.visible: hovered
                    onClicked: chartsModel.previousYear()
                }
                ToolButton {
                    objectName: "nextYear"
                    enabled: chartsModel.canNext
                    contentItem: Icon {
                        name: "chevron_right"
                        opacity: parent.enabled ? 1 : 0.38
                    }
                    ToolTip.text: "Folgejahr"
                    ToolTip.visible: hovered
                    onClicked: chartsModel.nextYear()
                }
            }
            Flow {
                Layout.fillWidth: true
                spacing: 24
                Repeater {
                    model: chartsModel.legend
                    delegate: Row {
                        id: entry
                        required property var modelData
                        spacing: 6
                        Rectangle {
                            visible: entry.modelData.color !== ""
                            width: 12
                            height: 12
                            anchors.verticalCenter: parent.verticalCenter
                            color: entry.modelData.color === "primary" ? charts.k.primary : charts.k.outline
                        }
                        Label {
                            text: entry.modelData.label + " "
                            font.pixelSize: 12
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Label {
                            text: entry.modelData.value
                            font.pixelSize: 14
                            font.weight: 600
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
            }
            MonthBars {
                objectName: "monthBars"
                Layout.fillWidth: true
                Layout.topMargin: 8
                implicitHeight: 240
                figures: chartsModel
                k: charts.k
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 2
            Layout.alignment: Qt.AlignTop
            spacing: 0
            SectionCard {
                objectName: "agesCard"
                Layout.fillWidth: true
                title: "Offene Forderungen nach Fälligkeit"
                HBars {
                    Layout.fillWidth: true
                    bars: chartsModel.ages
                    colors: [charts.k.primary, charts.k.warning, charts.k.error, charts.k.error]
                }
            }
            SectionCard {
                objectName: "customersCard"
                Layout.fillWidth: true
                title: chartsModel.customersTitle
                HBars {
                    visible: chartsModel.customers.length > 0
                    Layout.fillWidth: true
                    bars: chartsModel.customers
                    colors: [charts.k.primary]
                }
                Label {
                    visible: chartsModel.customers.length === 0
                    Layout.margins: 8
                    text: chartsModel.noCustomers
                    font.pixelSize: 12
                }
            }
        }
    }
}
