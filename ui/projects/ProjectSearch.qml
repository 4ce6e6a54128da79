import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// The search of the project tabs: one text for the LV and the measurement tab.
Item {
    id: root
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property ProjectPageModel project: null
    implicitHeight: input.implicitHeight + 16

    TextInModel {
        id: model
        value: root.project ? root.project.searchText : ""
        focused: input.activeFocus
        onEdited: t => {
            if (root.project)
                root.project.searchText = t;
        }
    }
    TextField {
        id: input
        objectName: "searchInput"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        placeholderText: "OZ oder Text"
        leftPadding: 36
        text: model.text
        onTextEdited: model.edit(text)
        background: Rectangle {
            radius: 4
            color: "transparent"
            border.width: input.activeFocus ? 2 : 1
            border.color: input.activeFocus ? input.Material.accentColor : AppTheme.theme.outline
        }
        Icon {
            name: "search"
            size: 20
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
