import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The main window's content: side dock when wide, drawer and floating dock when narrow.
Item {
    id: shell
    property KachelTheme theme
    // The open repository; null in tests that show the window without one.
    property StoreContext storeContext: null
    property alias model: shellModel
    property alias searchModel: searchModel
    property alias notice: notice
    readonly property bool dockLabels: shellModel.dockLabels
    readonly property bool isWide: shellModel.wide(width)

    ShellModel {
        id: shellModel
        storeContext: shell.storeContext
    }

    SearchModel {
        id: searchModel
        storeContext: shell.storeContext
    }

    // Notices of every screen: a floating bar at the foot of the window.
    Notice {
        id: notice
        objectName: "notice"
        parent: Overlay.overlay
    }

    Connections {
        target: shell.storeContext
        function onToastRequested(message: string, error: bool) {
            notice.show(message, error);
        }
    }

    function openSearch() {
        searchDialog.open();
    }

    // The help chapter of the current destination is titled like its label.
    // The help pages come with their own subsystem, which takes this signal.
    signal helpRequested(string chapterTitle)
    function openHelp() {
        helpRequested(shellModel.title);
    }

    // The plus of the floating dock: a new invoice, which the document
    // editor opens once it exists; until then the invoices' list shows.
    signal newInvoiceRequested
    function newInvoice() {
        if (shellModel.readOnly)
            return;
        shellModel.index = 3;
        newInvoiceRequested();
    }

    Shortcut {
        sequences: ["Ctrl+K", "Meta+K"]
        onActivated: shell.openSearch()
    }
    Shortcut {
        sequence: "F1"
        onActivated: shell.openHelp()
    }

    SearchDialog {
        id: searchDialog
        objectName: "searchDialog"
        parent: Overlay.overlay
        search: searchModel
        theme: shell.theme
        onOpenHit: (destination, kind, id) => shellModel.openRecord(destination, kind, id)
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        SideDock {
            visible: shell.isWide
            Layout.fillHeight: true
            model: shellModel
            theme: shell.theme
            showLabels: shell.dockLabels
            onToggleLabels: shellModel.toggleDockLabels()
            onSearch: shell.openSearch()
            onHelp: shell.openHelp()
        }
        PageArea {
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: shellModel
            theme: shell.theme
            storeContext: shell.storeContext
            compact: !shell.isWide
            onOpenDrawer: drawer.open()
        }
    }

    FloatDock {
        visible: !shell.isWide
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        model: shellModel
        theme: shell.theme
        onMenu: drawer.open()
        onNewInvoice: shell.newInvoice()
    }

    Drawer {
        id: drawer
        width: 300
        height: shell.height
        // Without the style's shadow, which the software renderer does not draw.
        background: Rectangle {
            color: shell.theme ? shell.theme.lowest : "white"
        }
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 12
            RowLayout {
                Logo {
                    size: 36
                    fill: shell.theme.accent
                    foreground: shell.theme.onAccent
                }
                Label {
                    text: "Korvane"
                    font.pixelSize: 20
                    font.weight: 800
                    Layout.fillWidth: true
                }
                ToolButton {
                    contentItem: Icon {
                        name: "search"
                    }
                    ToolTip.text: "Suchen"
                    ToolTip.visible: hovered
                    onClicked: {
                        drawer.close();
                        shell.openSearch();
                    }
                }
            }
            ListView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                model: shellModel.visible
                delegate: ItemDelegate {
                    id: entry
                    required property int modelData
                    width: ListView.view.width
                    text: shellModel.labelOf(modelData)
                    highlighted: shellModel.index === modelData
                    contentItem: RowLayout {
                        spacing: 16
                        Icon {
                            name: shellModel.iconOf(entry.modelData)
                            color: shell.theme.onSurfaceVariant
                        }
                        Label {
                            Layout.fillWidth: true
                            text: entry.text
                            elide: Text.ElideRight
                        }
                    }
                    onClicked: {
                        drawer.close();
                        shellModel.index = modelData;
                    }
                }
            }
        }
    }
}
