import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The action bar of a finalised document: "Zahlung" while something is open,
// and the menu "Weitere Aktionen".
RowLayout {
    id: bar
    property DocPageModel editor
    spacing: 4
    FilledButton {
        objectName: "docPayment"
        visible: bar.editor.finalActions.payment === true
        text: "Zahlung"
        icon.name: "payments"
        onClicked: bar.editor.payment()
    }
    ToolButton {
        objectName: "docMoreActions"
        contentItem: Icon {
            name: "more_vert"
        }
        ToolTip.text: "Weitere Aktionen"
        ToolTip.visible: hovered
        onClicked: menu.open()
        FitMenu {
            id: menu
            objectName: "docFinalMenu"
            Repeater {
                model: bar.editor.finalActions.menu || []
                delegate: MenuItem {
                    required property var modelData
                    objectName: "action:" + modelData.value
                    text: modelData.label
                    onTriggered: bar.editor.menuAction(modelData.value)
                }
            }
        }
    }
}
