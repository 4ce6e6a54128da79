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
    property bool dockLabels: true
    readonly property bool isWide: shellModel.wide(width)

    ShellModel {
        id: shellModel
    }

    SearchModel {
        id: searchModel
    }

    function openSearch() {
        searchDialog.open();
    }

    Shortcut {
        sequences: ["Ctrl+K", "Meta+K"]
        onActivated: shell.openSearch()
    }

    SearchDialog {
        id: searchDialog
        parent: Overlay.overlay
        search: searchModel
        theme: shell.theme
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
            onToggleLabels: shell.dockLabels = !shell.dockLabels
            onSearch: shell.openSearch()
        }
        PageArea {
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: shellModel
            theme: shell.theme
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
    }

    Drawer {
        id: drawer
        width: 300
        height: shell.height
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
                    required property int modelData
                    width: ListView.view.width
                    text: shellModel.labelOf(modelData)
                    highlighted: shellModel.index === modelData
                    onClicked: {
                        drawer.close();
                        shellModel.index = modelData;
                    }
                }
            }
        }
    }
}
