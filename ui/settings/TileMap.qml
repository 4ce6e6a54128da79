import QtQuick
import QtQuick.Controls
import Korvane.Shell

// Our own map view: raster tiles of an XYZ server in the Web Mercator
// projection, dragged and zoomed with the usual gestures, a pin with its tip
// on the marker, and the attribution. Missing tiles leave a faint grid; a tap
// still tells its coordinate.
Item {
    id: root
    readonly property alias map: tiles
    property bool interactive: true
    signal tapped(double lat, double lon)
    clip: true

    TileMapModel {
        id: tiles
        viewWidth: root.width
        viewHeight: root.height
    }

    TileLayer {
        objectName: "tileLayer"
        anchors.fill: parent
        map: tiles
        ground: AppTheme.theme.surfaceContainer
        grid: Qt.alpha(AppTheme.theme.outline, 0.35)
    }

    DragHandler {
        id: drag
        target: null
        property point last: Qt.point(0, 0)
        onActiveChanged: last = Qt.point(0, 0)
        onTranslationChanged: {
            tiles.panBy(translation.x - last.x, translation.y - last.y);
            last = Qt.point(translation.x, translation.y);
        }
    }
    WheelHandler {
        onWheel: event => tiles.zoomAt(event.angleDelta.y > 0 ? 1 : -1, event.x, event.y)
    }
    PinchHandler {
        target: null
        onActiveChanged: {
            if (!active && activeScale > 0)
                tiles.zoomAt(Math.round(Math.log(activeScale) / Math.LN2), centroid.position.x, centroid.position.y);
        }
    }
    TapHandler {
        objectName: "mapTap"
        enabled: root.interactive
        onTapped: eventPoint => {
            const c = tiles.coordinateAtView(eventPoint.position.x, eventPoint.position.y);
            root.tapped(c.lat, c.lon);
        }
    }

    // The pin stands above the point, its lower tip on it.
    Icon {
        objectName: "mapPin"
        visible: tiles.hasMarker
        name: "location_on"
        size: 44
        width: 44
        height: 44
        x: tiles.markerX - 22
        y: tiles.markerY - 44
        color: AppTheme.theme.error
    }

    Rectangle {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        implicitWidth: attribution.implicitWidth + 12
        implicitHeight: attribution.implicitHeight + 6
        color: Qt.alpha(AppTheme.theme.surface, 0.85)
        Label {
            id: attribution
            objectName: "mapAttribution"
            anchors.centerIn: parent
            text: "OpenStreetMap-Mitwirkende"
            font.pixelSize: 11
            color: AppTheme.theme.onSurface
        }
    }
}
