import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The dock of wide windows: logo, search, destinations with overflow, help, settings.
Rectangle {
    id: dock
    property ShellModel model
    property KachelTheme theme
    property bool showLabels: true
    signal toggleLabels
    signal search
    signal help

    // The row it stands in lays it out by its implicit width: the page
    // beside it takes what the collapsed dock frees.
    implicitWidth: showLabels ? 212 : 80
    color: theme.surface
    Behavior on implicitWidth {
        NumberAnimation {
            duration: 180
            easing.type: Easing.OutCubic
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        RowLayout {
            Layout.alignment: dock.showLabels ? Qt.AlignLeft : Qt.AlignHCenter
            Logo {
                size: 48
                fill: dock.theme.accent
                foreground: dock.theme.onAccent
                ToolTip.visible: logoArea.containsMouse
                ToolTip.text: "Korvane · Übersicht"
                MouseArea {
                    id: logoArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: if (dock.model.dockItems.length > 0) dock.model.index = dock.model.dockItems[0]
                }
            }
            Label {
                visible: dock.showLabels
                text: "Korvane"
                font.pixelSize: 20
                font.weight: 800
                elide: Text.ElideRight
                color: dock.theme.onSurface
            }
        }

        DockButton {
            Layout.fillWidth: dock.showLabels
            Layout.alignment: Qt.AlignHCenter
            theme: dock.theme
            iconName: "search"
            label: "Suchen (Strg+K)"
            showLabel: dock.showLabels
            onClicked: dock.search()
        }

        Item {
            id: area
            Layout.fillWidth: true
            Layout.fillHeight: true
            readonly property var layout: dock.model.dock(height)

            Column {
                width: parent.width
                spacing: 8
                Repeater {
                    model: area.layout.buttons
                    DockButton {
                        required property int modelData
                        width: dock.showLabels ? parent.width : 48
                        anchors.horizontalCenter: parent.horizontalCenter
                        theme: dock.theme
                        iconName: dock.model.iconOf(modelData)
                        label: dock.model.labelOf(modelData)
                        showLabel: dock.showLabels
                        selected: dock.model.index === modelData
                        onClicked: dock.model.index = modelData
                    }
                }
                DockButton {
                    id: more
                    objectName: "dockMore"
                    visible: area.layout.overflow.length > 0
                    width: dock.showLabels ? parent.width : 48
                    anchors.horizontalCenter: parent.horizontalCenter
                    theme: dock.theme
                    iconName: "more_horiz"
                    label: "Mehr"
                    showLabel: dock.showLabels
                    selected: area.layout.overflow.indexOf(dock.model.index) >= 0
                    ToolTip.text: "Weitere Bereiche"
                    onClicked: overflowMenu.popup(more, 56, 0)
                    Menu {
                        id: overflowMenu
                        objectName: "overflowMenu"
                        // A plain surface: the style's shadow is not drawn by every renderer.
                        background: Rectangle {
                            implicitWidth: 240
                            radius: 4
                            color: dock.theme.lowest
                            border.color: dock.theme.outlineVariant
                        }
                        Repeater {
                            model: area.layout.overflow
                            MenuItem {
                                id: row
                                required property int modelData
                                objectName: "dock:" + text
                                height: 48
                                text: dock.model.labelOf(modelData)
                                onTriggered: dock.model.index = modelData
                                contentItem: RowLayout {
                                    spacing: 12
                                    Icon {
                                        objectName: "overflowIcon"
                                        name: dock.model.iconOf(row.modelData)
                                        size: 20
                                        Layout.preferredWidth: 20
                                        color: dock.model.index === row.modelData ? dock.theme.primary : dock.theme.onSurfaceVariant
                                    }
                                    Label {
                                        Layout.fillWidth: true
                                        text: row.text
                                        elide: Text.ElideRight
                                        color: dock.theme.onSurface
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        DockButton {
            Layout.fillWidth: dock.showLabels
            Layout.alignment: Qt.AlignHCenter
            theme: dock.theme
            objectName: "dock:Hilfe"
            iconName: "help_outline"
            label: "Hilfe (F1)"
            showLabel: dock.showLabels
            onClicked: dock.help()
        }
        DockButton {
            objectName: "dock:Einstellungen"
            Layout.fillWidth: dock.showLabels
            Layout.alignment: Qt.AlignHCenter
            theme: dock.theme
            iconName: "settings"
            label: "Einstellungen"
            showLabel: dock.showLabels
            selected: dock.model.index === 10
            onClicked: dock.model.index = 10
        }
        DockButton {
            Layout.fillWidth: dock.showLabels
            Layout.alignment: Qt.AlignHCenter
            theme: dock.theme
            iconName: dock.showLabels ? "keyboard_double_arrow_left" : "keyboard_double_arrow_right"
            label: dock.showLabels ? "Einklappen" : "Beschriftung einblenden"
            showLabel: dock.showLabels
            onClicked: dock.toggleLabels()
        }
    }
}
