import QtQuick
import QtQuick.Controls
import QtCharts
import Korvane.Shell

// Revenue and expenses of the twelve months as pairs of bars, the value
// axis labelled in short figures.
ChartView {
    id: chart
    property DashboardChartsModel figures
    property KachelTheme k: AppTheme.theme
    readonly property var months: ["Jan", "Feb", "Mär", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"]
    antialiasing: true
    legend.visible: false
    backgroundColor: "transparent"
    plotAreaColor: "transparent"
    backgroundRoundness: 0
    dropShadowEnabled: false
    animationOptions: ChartView.SeriesAnimations
    animationDuration: 150
    margins.top: 4
    margins.bottom: 0
    margins.left: 0
    margins.right: 0

    function fill() {
        revenueSet.values = figures.revenue;
        expenseSet.values = figures.expenses;
        const labels = axisY.categoriesLabels.slice();
        for (const l of labels)
            axisY.remove(l);
        for (const a of figures.axisLabels)
            axisY.append(a.text, a.value);
    }
    Connections {
        target: chart.figures
        function onChanged() {
            chart.fill();
        }
    }
    Component.onCompleted: fill()

    BarCategoryAxis {
        id: axisX
        categories: chart.months
        gridVisible: false
        lineVisible: false
        labelsColor: chart.k.onSurfaceVariant
        labelsFont.pixelSize: 11
    }
    CategoryAxis {
        id: axisY
        min: chart.figures ? chart.figures.axisBottom : 0
        max: chart.figures ? chart.figures.axisTop : 1.15
        labelsPosition: CategoryAxis.AxisLabelsPositionOnValue
        lineVisible: false
        gridLineColor: chart.k.outlineVariant
        labelsColor: chart.k.onSurfaceVariant
        labelsFont.pixelSize: 11
    }
    BarSeries {
        axisX: axisX
        axisY: axisY
        barWidth: 0.6
        BarSet {
            id: revenueSet
            label: "Umsatz"
            color: chart.k.primary
            borderColor: chart.k.primary
        }
        BarSet {
            id: expenseSet
            label: "Ausgaben"
            color: chart.k.outline
            borderColor: chart.k.outline
        }
        onHovered: (status, index, barset) => {
            tip.visible = status;
            if (status)
                tip.text = chart.months[index] + " " + barset.label + "\n" + Number(barset.at(index)).toLocaleString(Qt.locale("de_DE"), "f", 2) + " €";
        }
    }
    ToolTip {
        id: tip
        visible: false
    }
}
