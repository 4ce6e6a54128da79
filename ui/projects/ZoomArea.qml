import QtQuick

// A picture that zooms (wheel, pinch, `zoomIn`/`zoomOut`) and moves (drag)
// inside its area: the box holds the content at the fitted size of
// sourceWidth × sourceHeight and is scaled and moved as a whole, so the
// content's own coordinates stay those of the fitted picture. The wheel and
// the pinch keep the point under the pointer in its place; the buttons zoom
// about the middle of the area.
Item {
    id: area
    property real sourceWidth: width
    property real sourceHeight: height
    property bool panEnabled: true
    property alias boxName: box.objectName
    property alias boxVisible: box.visible
    readonly property alias box: box
    readonly property real minimumScale: 0.5
    readonly property real maximumScale: 12
    readonly property bool moved: box.scale !== 1 || box.x !== (width - box.width) / 2 || box.y !== (height - box.height) / 2
    default property alias content: box.data
    clip: true

    function resetView() {
        box.scale = 1;
        box.x = Qt.binding(() => (area.width - box.width) / 2);
        box.y = Qt.binding(() => (area.height - box.height) / 2);
    }
    // Scales by `factor` so that the area's point (x, y) keeps showing the
    // same place of the content.
    function zoomAt(factor, x, y) {
        const scale = Math.max(minimumScale, Math.min(maximumScale, box.scale * factor));
        const k = scale / box.scale;
        box.x = x - (x - box.x) * k;
        box.y = y - (y - box.y) * k;
        box.scale = scale;
    }
    function zoomIn() {
        zoomAt(1.25, width / 2, height / 2);
    }
    function zoomOut() {
        zoomAt(1 / 1.25, width / 2, height / 2);
    }

    Item {
        id: box
        readonly property real fit: area.sourceWidth > 0 && area.sourceHeight > 0 ? Math.min(area.width / area.sourceWidth, area.height / area.sourceHeight) : 1
        width: area.sourceWidth * fit
        height: area.sourceHeight * fit
        x: (area.width - width) / 2
        y: (area.height - height) / 2
        transformOrigin: Item.TopLeft
    }
    DragHandler {
        target: box
        enabled: area.panEnabled
    }
    PinchHandler {
        id: pinch
        target: null
        property real last: 1
        onActiveChanged: last = scale
        onScaleChanged: {
            if (!active)
                return;
            area.zoomAt(scale / last, centroid.position.x, centroid.position.y);
            last = scale;
        }
    }
    WheelHandler {
        id: wheel
        onWheel: event => area.zoomAt(Math.pow(1.15, event.angleDelta.y / 120), wheel.point.position.x, wheel.point.position.y)
    }
}
