import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// The FinTS bank list of this device: import or remove.
ColumnLayout {
    id: tile
    property StoreContext storeContext: null
    readonly property FintsDirectoryTileModel model: directory
    Layout.fillWidth: true
    spacing: 6

    FintsDirectoryTileModel {
        id: directory
        storeContext: tile.storeContext
    }
    OpenFileDialog {
        id: openDialog
        objectName: "fintsDirectoryDialog"
        title: "FinTS-Bankenliste der Deutschen Kreditwirtschaft (CSV)"
        fileMode: OpenFileDialog.OpenFile
        nameFilters: ["Bankenliste (*.csv *.txt)"]
        onAccepted: directory.importFile(selectedFile)
    }
    Label {
        objectName: "fintsDirectoryText"
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: AppTheme.theme.onSurfaceVariant
        text: directory.text
    }
    RowLayout {
        spacing: 8
        Button {
            objectName: "fintsDirectoryImport"
            flat: true
            text: directory.importLabel
            icon.source: ""
            onClicked: openDialog.open()
        }
        Button {
            objectName: "fintsDirectoryRemove"
            visible: directory.canRemove
            flat: true
            text: "Liste entfernen"
            onClicked: directory.remove()
        }
    }
}
