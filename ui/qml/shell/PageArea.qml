import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The bands above the page and the page of the current destination.
ColumnLayout {
    id: area
    property ShellModel model
    property KachelTheme theme
    property StoreContext storeContext: null
    // The narrow layout: pages lead with the button that opens the drawer.
    property bool compact: false
    signal openDrawer
    spacing: 0

    // Notes of background work, until the user closes them.
    Rectangle {
        visible: area.model.notes !== ""
        Layout.fillWidth: true
        implicitHeight: notesRow.implicitHeight + 16
        color: area.theme.soft
        RowLayout {
            id: notesRow
            anchors.fill: parent
            anchors.margins: 8
            Label {
                Layout.fillWidth: true
                text: area.model.notes
                color: area.theme.onSoft
                wrapMode: Text.Wrap
            }
            ToolButton {
                contentItem: Icon {
                    name: "close"
                    size: 18
                }
                ToolTip.text: "Schließen"
                ToolTip.visible: hovered
                onClicked: area.model.clearNotes()
            }
        }
    }

    // Read-only access and a failed sync.
    Rectangle {
        visible: area.model.band !== ""
        Layout.fillWidth: true
        implicitHeight: bandText.implicitHeight + 16
        color: area.theme.sand
        Label {
            id: bandText
            anchors.fill: parent
            anchors.margins: 8
            text: area.model.band
            color: area.theme.onSand
            wrapMode: Text.Wrap
        }
    }

    // Screens of later parts open as a page with the destination's title;
    // the overview lists the user's open tasks until the dashboard does, and
    // the settings start with this device's appearance.
    Flickable {
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        contentHeight: page.implicitHeight + 56
        ColumnLayout {
            id: page
            x: 32
            y: 28
            width: Math.min(720, area.width - 64)
            spacing: 16
            RowLayout {
                spacing: 8
                MenuButton {
                    objectName: "menuButton"
                    compact: area.compact
                    onOpenDrawer: area.openDrawer()
                }
                Label {
                    text: area.model.title
                    font.pixelSize: 30
                    font.weight: 800
                    color: area.theme.onSurface
                }
            }
            SectionCard {
                objectName: "overviewTasks"
                visible: area.model.index === 0 && area.storeContext !== null && area.storeContext.hasStore
                Layout.fillWidth: true
                title: "Aufgaben"
                TaskList {
                    Layout.fillWidth: true
                    storeContext: area.storeContext
                    allOpen: true
                }
            }
            AppearanceSection {
                objectName: "appearanceSection"
                visible: area.model.index === 10 && area.storeContext !== null && area.storeContext.hasStore
                Layout.fillWidth: true
                storeContext: area.storeContext
            }
        }
    }
}
