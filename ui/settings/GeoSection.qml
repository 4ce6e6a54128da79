import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Standort (GPS)": the position of a measurement sheet and the ways to set
// it. The card stores nothing: `edited` hands the new position (null when
// removed) to the host, which saves it and gives it back as `point`.
SectionCard {
    id: card
    property var point: null
    property bool editable: false
    property StoreContext storeContext: null
    readonly property alias section: section
    readonly property alias dialog: geoDialog
    signal edited(var point)
    title: "Standort (GPS)"

    GeoSectionModel {
        id: section
        point: card.point
        editable: card.editable
        storeContext: card.storeContext
        onEdited: p => card.edited(p)
    }

    // The map as a page over the window; its point counts on an editable card.
    function openMap() {
        if (!ShellScope.shell)
            return null;
        const page = ShellScope.shell.push(mapPage, {
                "initial": section.point,
                "readOnly": !card.editable
            });
        if (page)
            page.taken.connect(p => section.take(p));
        return page;
    }
    Component {
        id: mapPage
        MapPickerPage {
        }
    }

    Label {
        objectName: "geoNone"
        visible: !section.hasPoint
        text: "Kein Standort erfasst."
        font.pixelSize: 12
        color: AppTheme.theme.onSurfaceVariant
    }
    Flow {
        visible: section.hasPoint
        Layout.fillWidth: true
        spacing: 24
        Repeater {
            model: section.facts
            delegate: Column {
                required property var modelData
                spacing: 2
                Label {
                    text: modelData.label
                    font.pixelSize: 12
                    color: AppTheme.theme.onSurfaceVariant
                }
                TextEdit {
                    objectName: "geoFact:" + modelData.label
                    text: modelData.value
                    readOnly: true
                    selectByMouse: true
                    color: AppTheme.theme.onSurface
                    font.family: AppTheme.textFamily
                    font.pixelSize: 14
                }
            }
        }
    }
    Flow {
        Layout.fillWidth: true
        spacing: 8
        OutlinedButton {
            objectName: "geoDevice"
            visible: card.editable
            tonal: true
            enabled: !section.locating
            busy: section.locating
            iconName: "my_location"
            text: "Standort des Geräts"
            onClicked: section.fromDevice()
        }
        OutlinedButton {
            objectName: "geoManual"
            visible: card.editable
            iconName: "edit_location_alt"
            text: "Eingeben"
            onClicked: geoDialog.openWith(section.point)
        }
        OutlinedButton {
            objectName: "geoMap"
            iconName: "map"
            text: card.editable ? "Auf Karte wählen" : "Karte"
            onClicked: card.openMap()
        }
        OutlinedButton {
            objectName: "geoCopyLink"
            visible: section.hasPoint
            iconName: "link"
            text: "Kartenlink kopieren"
            onClicked: section.copyLink()
        }
        Button {
            objectName: "geoRemove"
            visible: section.hasPoint && card.editable
            flat: true
            text: "Entfernen"
            onClicked: section.remove()
        }
    }

    GeoDialog {
        id: geoDialog
        objectName: "geoDialog"
        parent: Overlay.overlay
        onTaken: p => section.take(p)
    }
}
