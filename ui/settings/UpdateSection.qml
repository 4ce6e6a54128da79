import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// "Programm-Update".
SectionCard {
    id: section
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property StoreContext storeContext: null
    readonly property UpdateSectionModel model: update
    title: "Programm-Update"

    UpdateSectionModel {
        id: update
        storeContext: section.storeContext
    }

    Label {
        objectName: "updateInstalled"
        text: update.installedLine
    }
    Label {
        objectName: "updateChecked"
        visible: update.checkedLine.length > 0
        font.pixelSize: 12
        color: AppTheme.theme.onSurfaceVariant
        text: update.checkedLine
    }
    Flow {
        Layout.fillWidth: true
        spacing: 12
        OutlinedButton {
            objectName: "updateSearch"
            iconName: "search"
            busy: update.searching
            enabled: !update.searching
            text: "Nach Updates suchen"
            onClicked: update.search()
        }
        FilledButton {
            objectName: "updateInstall"
            visible: update.installLabel.length > 0
            text: update.installLabel
            onClicked: update.openDialog(section)
        }
    }
    Label {
        objectName: "updateMessage"
        visible: update.message.length > 0
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: update.message
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                text: "Beim Start automatisch nach Updates suchen"
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: AppTheme.theme.onSurfaceVariant
                text: "Höchstens einmal am Tag. Installiert wird nur nach Bestätigung."
            }
        }
        Switch {
            objectName: "updateAuto"
            checked: update.autoCheck
            onToggled: update.setAutoCheck(checked)
        }
    }
}
