import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// The rewrite of the database behind a dialog that nothing closes: first the
// work with its spinner, then its outcome and "Korvane beenden", the only
// way on, since the repository was closed for the rewrite.
PlainDialog {
    id: dialog
    property DbCryptModel model: null
    readonly property bool waiting: model !== null && model.working
    readonly property bool done: model !== null && model.resultShown
    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: Overlay.overlay
    width: Math.min(520, Overlay.overlay ? Overlay.overlay.width - 48 : 520)
    visible: waiting || done
    title: done ? model.resultTitle : ""
    // The dialog is on screen before the work blocks the loop.
    onOpened: Qt.callLater(() => {
        if (dialog.model)
            dialog.model.runWork();
    })

    ColumnLayout {
        width: dialog.availableWidth
        spacing: 12
        RowLayout {
            visible: !dialog.done
            spacing: 12
            BusyIndicator {
                running: !dialog.done
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
            }
            Label {
                text: "Datenbank wird neu geschrieben und geprüft …"
            }
        }
        Label {
            objectName: "workResult"
            visible: dialog.done
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: dialog.done ? dialog.model.resultText : ""
        }
    }
    footer: DialogButtonBox {
        visible: dialog.done
        FilledButton {
            objectName: "workQuit"
            text: "Korvane beenden"
            onClicked: dialog.model.quit()
        }
    }
}
