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
    // The page shown, for views that ask it for its destination.
    readonly property Item currentPage: pageLoader.item
    spacing: 0

    // Notes of background work, until the user closes them.
    Rectangle {
        visible: area.model.notes !== ""
        Layout.fillWidth: true
        implicitHeight: notesRow.implicitHeight + 16
        color: area.theme.tertiaryContainer
        RowLayout {
            id: notesRow
            anchors.fill: parent
            anchors.margins: 8
            Label {
                objectName: "notesText"
                Layout.fillWidth: true
                text: area.model.notes
                color: area.theme.onTertiaryContainer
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
        color: area.theme.secondaryContainer
        Label {
            id: bandText
            anchors.fill: parent
            anchors.margins: 8
            text: area.model.band
            color: area.theme.onSecondaryContainer
            wrapMode: Text.Wrap
        }
    }

    // The page of the current destination, made anew at each change of
    // destination; destinations whose screens come later show the empty page
    // with their title.
    Loader {
        id: pageLoader
        objectName: "destinationPage"
        Layout.fillWidth: true
        Layout.fillHeight: true
        readonly property int destination: area.model.index
        property int loadedFor: -1
        property bool asking: false
        onDestinationChanged: load()
        Component.onCompleted: load()
        // A page with unsaved work may hold the change (the shell's leave
        // guard); held, the previous destination stays selected.
        function load() {
            if (loadedFor === destination || asking)
                return;
            if (item && typeof item.leave === "function") {
                asking = true;
                item.leave(ok => {
                    asking = false;
                    if (ok)
                        show();
                    else
                        area.model.index = loadedFor;
                });
                return;
            }
            show();
        }
        function show() {
            if (loadedFor === destination)
                return;
            loadedFor = destination;
            setSource(area.model.pageOf(destination), {
                "destination": destination,
                "title": area.model.labelOf(destination),
                "model": area.model,
                "theme": area.theme,
                "storeContext": area.storeContext
            });
        }
        // Later changes reach the page as well.
        onLoaded: {
            item.model = Qt.binding(() => area.model);
            item.theme = Qt.binding(() => area.theme);
            item.storeContext = Qt.binding(() => area.storeContext);
        }
    }
}
