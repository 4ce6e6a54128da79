import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvane.Shell

// Floating notice bar at the bottom of its parent; `show(text, error, details)`.
// A notice with details (the technical text behind it) stays until it is
// closed and shows them behind a "Details" toggle.
Popup {
    id: notice
    property string text
    property bool error: false
    property string details
    property bool detailsShown: false
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - 24 : 0
    width: Math.min(560, parent ? parent.width - 48 : 560)
    closePolicy: Popup.NoAutoClose
    padding: 14
    background: Rectangle {
        radius: 4
        color: notice.error ? AppTheme.theme.error : AppTheme.theme.inverseSurface
    }

    readonly property color textColor: error ? AppTheme.theme.onError : AppTheme.theme.onInverseSurface

    function show(message: string, isError: bool, moreText: string) {
        text = message;
        error = isError;
        details = moreText || "";
        detailsShown = false;
        open();
        if (details.length > 0)
            timer.stop();
        else
            timer.restart();
    }

    Column {
        width: notice.availableWidth
        spacing: 8
        Label {
            objectName: "noticeText"
            width: parent.width
            text: notice.text
            // Messages may carry what a file or a bank sent: never markup.
            textFormat: Text.PlainText
            color: notice.textColor
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "noticeDetails"
            width: parent.width
            visible: notice.detailsShown
            text: notice.details
            textFormat: Text.PlainText
            color: notice.textColor
            wrapMode: Text.WrapAnywhere
            font.pixelSize: 12
        }
        Row {
            visible: notice.details.length > 0
            spacing: 8
            Button {
                objectName: "noticeDetailsToggle"
                flat: true
                text: notice.detailsShown ? "Details ausblenden" : "Details"
                Material.foreground: notice.textColor
                onClicked: notice.detailsShown = !notice.detailsShown
            }
            Button {
                flat: true
                text: "Schließen"
                Material.foreground: notice.textColor
                onClicked: notice.close()
            }
        }
    }
    SequentialAnimation {
        id: timer
        PauseAnimation {
            duration: 4000
        }
        ScriptAction {
            script: notice.close()
        }
    }
}
