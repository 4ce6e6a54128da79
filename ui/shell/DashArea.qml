import QtQuick
import QtQuick.Controls
import QtCharts
import Korvane.Shell

// The monthly values from January on as one curved line with the area under
// it, a dot on the last point, dashed-free horizontal grid lines every third
// of the range and the months' initials below.
Item {
    id: area
    property var values: []
    // The line through the values as points [x, y] (a curve that never
    // overshoots them); without one, straight lines between the values.
    property var curve: []
    property color lineColor
    property color gridColor
    property color labelColor
    property color currentColor
    property color surfaceColor
    readonly property var points: values.length === 0 ? [0] : values
    readonly property real axisTop: {
        const m = Math.max.apply(null, points);
        return m > 0 ? 1.2 * m : 1000;
    }
    readonly property real axisRight: points.length > 1 ? points.length - 1 : 1

    onPointsChanged: fill()
    onCurveChanged: fill()
    onAxisTopChanged: fill()
    Component.onCompleted: fill()
    // Grid lines at a third and two thirds of the range.
    function fill() {
        for (const l of axisY.categoriesLabels.slice())
            axisY.remove(l);
        axisY.append("1", axisTop / 3);
        axisY.append("2", 2 * axisTop / 3);
        axisY.append("3", axisTop);
        line.clear();
        under.clear();
        if (curve.length > 1) {
            for (const p of curve) {
                line.append(p[0], p[1]);
                under.append(p[0], p[1]);
            }
        } else {
            for (let i = 0; i < points.length; ++i) {
                line.append(i, points[i]);
                under.append(i, points[i]);
            }
        }
    }

    ChartView {
        id: chart
        objectName: "areaChart"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: initials.top
        antialiasing: true
        legend.visible: false
        backgroundColor: "transparent"
        plotAreaColor: "transparent"
        backgroundRoundness: 0
        dropShadowEnabled: false
        animationOptions: ChartView.NoAnimation
        margins.top: 0
        margins.bottom: 0
        margins.left: 0
        margins.right: 0

        // Category axes: the linter of Qt 6.4 does not know the plain value axis.
        CategoryAxis {
            id: axisX
            min: 0
            max: area.axisRight
            visible: false
        }
        CategoryAxis {
            id: axisY
            min: 0
            max: area.axisTop
            labelsPosition: CategoryAxis.AxisLabelsPositionOnValue
            labelsVisible: false
            lineVisible: false
            gridLineColor: area.gridColor
        }
        // The area under the points; the curved line is drawn over it.
        AreaSeries {
            axisX: axisX
            axisY: axisY
            color: Qt.alpha(area.lineColor, 0.16)
            borderColor: "transparent"
            borderWidth: 0
            upperSeries: LineSeries {
                id: under
            }
        }
        LineSeries {
            id: line
            axisX: axisX
            axisY: axisY
            color: area.lineColor
            width: 2.8
            capStyle: Qt.RoundCap
        }
    }
    // The dot on the last point, over the chart rather than a series of it:
    // the chart clips its series at the plot area, and the first and last
    // points lie on its edges (in January the only one, cut to a sliver).
    Rectangle {
        objectName: "areaDot"
        // Where the axes put the last value: 0 to axisRight, 0 to axisTop.
        readonly property int last: area.points.length - 1
        readonly property point at: Qt.point(chart.plotArea.x + chart.plotArea.width * last / area.axisRight, chart.plotArea.y + chart.plotArea.height * (1 - area.points[last] / area.axisTop))
        x: chart.x + at.x - width / 2
        y: chart.y + at.y - height / 2
        width: 2 * 5 + border.width
        height: width
        radius: width / 2
        color: area.lineColor
        border.color: area.surfaceColor
        border.width: 2.5
    }
    // The months' initials under their points, the current month stressed.
    Item {
        id: initials
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 20
        Repeater {
            model: area.points.length
            delegate: Label {
                required property int index
                objectName: "areaInitial"
                readonly property bool current: index === area.points.length - 1
                x: chart.plotArea.x + chart.plotArea.width * index / area.axisRight - width / 2
                text: "JFMAMJJASOND"[index]
                font.pixelSize: 10
                font.weight: current ? 800 : 500
                color: current ? area.currentColor : area.labelColor
            }
        }
    }
}
