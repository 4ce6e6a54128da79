import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The bottom dock of narrow windows.
Rectangle {
    id: dock
    property ShellModel model
    property KachelTheme theme
    signal menu
    signal newInvoice

    implicitWidth: row.implicitWidth + 16
    implicitHeight: 64
    radius: height / 2
    color: theme.dark

    component RoundButton: AbstractButton {
        id: rb
        property KachelTheme theme
        property string iconName
        property string label
        property bool selected: false
        property bool plus: false
        implicitWidth: 48
        implicitHeight: 48
        Accessible.role: Accessible.Button
        Accessible.name: label
        ToolTip.visible: hovered
        ToolTip.text: label
        background: Rectangle {
            radius: 24
            color: rb.plus ? rb.theme.accent : (rb.selected ? Qt.alpha(rb.theme.onDark, 0.16) : "transparent")
        }
        contentItem: Icon {
            name: rb.iconName
            color: rb.plus ? rb.theme.onAccent : (rb.selected ? rb.theme.onDark : Qt.alpha(rb.theme.onDark, 0.62))
        }
    }

    component Destination: RoundButton {
        property ShellModel shell
        property int position
        readonly property int dest: shell.floatItems.length > position ? shell.floatItems[position] : -1
        visible: dest >= 0
        iconName: shell.iconOf(dest)
        label: shell.labelOf(dest)
        selected: shell.index === dest
        onClicked: shell.index = dest
    }

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 8
        Destination {
            theme: dock.theme
            shell: dock.model
            position: 0
        }
        Destination {
            theme: dock.theme
            shell: dock.model
            position: 1
        }
        RoundButton {
            theme: dock.theme
            visible: !dock.model.readOnly
            plus: true
            iconName: "add"
            label: "Neue Rechnung"
            onClicked: dock.newInvoice()
        }
        Destination {
            theme: dock.theme
            shell: dock.model
            position: 2
        }
        RoundButton {
            theme: dock.theme
            iconName: "more_horiz"
            label: "Mehr"
            onClicked: dock.menu()
        }
    }
}
