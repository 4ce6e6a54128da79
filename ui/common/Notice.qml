import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvane.Shell

// Floating notice bar at the bottom of its parent; `show(text, error, details)`.
// A notice with details (the technical text behind it) stays until it is
// closed and shows them behind a "Details" toggle. `offer(text, action, ms)`
// shows a notice with an action button for that long; pressing it emits
// `actionTriggered`. Every new notice emits `shown` first.
Popup {
    id: notice
    property string text
    property bool error: false
    property string details
    property bool detailsShown: false
    property string actionText
    property int duration: 4000
    signal actionTriggered
    signal shown
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? place(parent.height - height - 24) : 0
    width: Math.min(560, parent ? parent.width - 48 : 560)
    closePolicy: Popup.NoAutoClose
    padding: 14
    background: Rectangle {
        radius: 4
        color: notice.error ? AppTheme.theme.error : AppTheme.theme.inverseSurface
    }

    readonly property color textColor: error ? AppTheme.theme.onError : AppTheme.theme.onInverseSurface

    // At the foot of the window, unless an open dialog stands there: then
    // above it, below it, or where it reaches from top to bottom at the top
    // of the window over its title, so that the notice never covers the
    // dialog's buttons.
    property int layout: 0
    function place(foot: real): real {
        void layout;
        const own = contentItem ? contentItem.parent : null;
        const area = parent;
        let y = foot;
        for (let i = 0; area && i < area.children.length; ++i) {
            const other = area.children[i];
            if (other === own || !other.visible || other.width >= area.width || other.height <= 0)
                continue;
            const overlapsX = other.x < x + width && x < other.x + other.width;
            const overlapsY = other.y < y + height && y < other.y + other.height;
            if (!overlapsX || !overlapsY)
                continue;
            if (other.y - height - 12 >= 8)
                y = other.y - height - 12;
            else if (other.y + other.height + 12 + height <= area.height - 8)
                y = other.y + other.height + 12;
            else
                y = 8;
        }
        return y;
    }

    function show(message: string, isError: bool, moreText: string) {
        text = message;
        error = isError;
        details = moreText || "";
        detailsShown = false;
        actionText = "";
        duration = 4000;
        layout += 1;
        shown();
        open();
        if (details.length > 0)
            timer.stop();
        else
            timer.restart();
    }

    function offer(message, action, ms) {
        show(message, false, "");
        actionText = action;
        duration = ms;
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
        Button {
            objectName: "noticeAction"
            visible: notice.actionText.length > 0
            flat: true
            text: notice.actionText
            Material.foreground: notice.textColor
            onClicked: {
                notice.close();
                notice.actionTriggered();
            }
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
    // A Timer, not a ScriptAction: a script evaluated after its page went
    // away warns of an invalid context.
    Timer {
        id: timer
        interval: notice.duration
        onTriggered: notice.close()
    }
}
