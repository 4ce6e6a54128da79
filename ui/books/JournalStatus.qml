import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The locked journal: bookings and batches up to which day, what its check
// found, its catch-up to the lock date and its export.
ColumnLayout {
    id: status
    property StoreContext storeContext: null
    readonly property alias model: statusModel
    spacing: 6

    JournalStatusModel {
        id: statusModel
        storeContext: status.storeContext
    }
    BooksSaveDialog {
        id: saveDialog
        objectName: "journalSaveDialog"
        storeContext: status.storeContext
    }

    RowLayout {
        spacing: 8
        Icon {
            name: statusModel.ok ? "verified" : "error"
            size: 20
            color: statusModel.ok ? AppTheme.theme.primary : AppTheme.theme.error
        }
        Label {
            objectName: "journalStatusText"
            Layout.fillWidth: true
            text: statusModel.text
            wrapMode: Text.Wrap
        }
    }
    Repeater {
        model: statusModel.problems
        delegate: Label {
            required property string modelData
            Layout.fillWidth: true
            text: modelData
            color: AppTheme.theme.error
            wrapMode: Text.Wrap
        }
    }
    Flow {
        Layout.fillWidth: true
        spacing: 8
        Button {
            objectName: "journalCatchUp"
            visible: statusModel.catchUpLabel.length > 0
            text: statusModel.catchUpLabel
            icon.name: "checklist"
            onClicked: statusModel.catchUp()
        }
        Button {
            objectName: "journalCsv"
            visible: statusModel.hasBatches
            flat: true
            text: "Journal als CSV"
            icon.name: "download"
            onClicked: saveDialog.offer(statusModel.csvName(), statusModel.csvBytes())
        }
    }
}
