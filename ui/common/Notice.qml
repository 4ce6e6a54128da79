import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvane.Shell

// Floating notice bar at the bottom of its parent; `show(text, error)`.
Popup {
    id: notice
    property string text
    property bool error: false
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - 24 : 0
    width: Math.min(560, parent ? parent.width - 48 : 560)
    closePolicy: Popup.NoAutoClose
    padding: 14
    background: Rectangle {
        radius: 4
        color: notice.error ? AppTheme.theme.error : AppTheme.theme.inverseSurface
    }

    function show(message: string, isError: bool) {
        text = message;
        error = isError;
        open();
        timer.restart();
    }

    Label {
        width: notice.availableWidth
        text: notice.text
        color: notice.error ? AppTheme.theme.onError : AppTheme.theme.onInverseSurface
        wrapMode: Text.Wrap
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
