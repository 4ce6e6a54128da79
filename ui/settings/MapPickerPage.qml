import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// A full page with the map: a tap sets the point, "Übernehmen" hands it to
// `taken` as a position picked on the map; back closes it with nothing.
Page {
    id: page
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property var initial: null
    property bool readOnly: false
    readonly property alias picker: picker
    readonly property alias map: mapView.map
    signal taken(var point)

    MapPickerModel {
        id: picker
        initial: page.initial
        readOnly: page.readOnly
    }

    function take() {
        const point = picker.result();
        if (!point)
            return;
        page.taken(point);
        if (ShellScope.shell)
            ShellScope.shell.closePage(page);
    }

    header: ToolBar {
        Material.background: AppTheme.theme.surface
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 16
            BackButton {
                objectName: "mapBack"
                page: page
            }
            Label {
                objectName: "mapTitle"
                Layout.fillWidth: true
                text: picker.title
                font.pixelSize: 20
                font.weight: Font.Medium
                color: AppTheme.theme.onSurface
                elide: Text.ElideRight
            }
            FilledButton {
                objectName: "mapAccept"
                visible: !page.readOnly
                enabled: picker.hasPoint
                text: "Übernehmen"
                onClicked: page.take()
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Label {
            objectName: "mapLine"
            Layout.fillWidth: true
            Layout.margins: 12
            wrapMode: Text.Wrap
            text: picker.line
            color: AppTheme.theme.onSurface
        }
        TileMap {
            id: mapView
            objectName: "pickerMap"
            Layout.fillWidth: true
            Layout.fillHeight: true
            interactive: !page.readOnly
            onTapped: (lat, lon) => picker.tap(lat, lon)
        }
    }

    // The pin follows the point; the view opens on it, else on Germany.
    Connections {
        target: picker
        function onChanged() {
            if (picker.hasPoint)
                mapView.map.setMarker(picker.lat, picker.lon);
            else
                mapView.map.clearMarker();
        }
    }
    Component.onCompleted: {
        mapView.map.centerOn(picker.startLat, picker.startLon, picker.startZoom);
        if (picker.hasPoint)
            mapView.map.setMarker(picker.lat, picker.lon);
    }
}
