import QtQuick

// A picture that zooms (wheel, pinch) and moves (drag) inside its area:
// the box holds the content at the fitted size of sourceWidth × sourceHeight
// and is scaled and moved as a whole, so the content's own coordinates stay
// those of the fitted picture.
Item {
    id: area
    property real sourceWidth: width
    property real sourceHeight: height
    property bool panEnabled: true
    property alias boxName: box.objectName
    property alias boxVisible: box.visible
    readonly property alias box: box
    readonly property bool moved: box.scale !== 1 || box.x !== (width - box.width) / 2 || box.y !== (height - box.height) / 2
    default property alias content: box.data
    clip: true

    function resetView() {
        box.scale = 1;
        box.x = Qt.binding(() => (area.width - box.width) / 2);
        box.y = Qt.binding(() => (area.height - box.height) / 2);
    }

    Item {
        id: box
        readonly property real fit: area.sourceWidth > 0 && area.sourceHeight > 0 ? Math.min(area.width / area.sourceWidth, area.height / area.sourceHeight) : 1
        width: area.sourceWidth * fit
        height: area.sourceHeight * fit
        x: (area.width - width) / 2
        y: (area.height - height) / 2
        transformOrigin: Item.Center
    }
    DragHandler {
        target: box
        enabled: area.panEnabled
    }
    PinchHandler {
        target: box
        minimumScale: 0.5
        maximumScale: 12
    }
    WheelHandler {
        onWheel: event => box.scale = Math.max(0.5, Math.min(12, box.scale * (event.angleDelta.y > 0 ? 1.15 : 1 / 1.15)))
    }
}
