import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// A labelled text input that keeps the user's text while it has the focus.
ColumnLayout {
    id: root
    // The theme's accent in its controls, also where no window sets it.
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property string label
    property string value
    property string error
    property string hint
    property int lines: 1
    property bool fieldEnabled: true
    signal edited(string text)
    spacing: 2

    TextInModel {
        id: model
        value: root.value
        focused: single.activeFocus || multi.activeFocus
        onEdited: t => root.edited(t)
    }

    Label {
        text: root.label
        font.pixelSize: 12
        visible: root.label.length > 0
    }
    TextField {
        id: single
        visible: root.lines < 2
        Layout.fillWidth: true
        enabled: root.fieldEnabled
        placeholderText: root.hint
        text: model.text
        onTextEdited: model.edit(text)
        // A long text shows its start while the field is not being edited.
        onActiveFocusChanged: if (!activeFocus)
            cursorPosition = 0
        onTextChanged: if (!activeFocus)
            cursorPosition = 0
    }
    TextArea {
        id: multi
        visible: root.lines >= 2
        Layout.fillWidth: true
        Layout.minimumHeight: model.minLines(root.lines) * font.pixelSize * 1.6
        Layout.maximumHeight: Math.max(2, root.lines) * font.pixelSize * 1.6 + 16
        enabled: root.fieldEnabled
        placeholderText: root.hint
        wrapMode: TextEdit.Wrap
        text: model.text
        onTextChanged: if (activeFocus) model.edit(text)
        // Tab and Shift+Tab move on, as in every other field; a tab is never typed.
        Keys.onTabPressed: e => {
            const next = nextItemInFocusChain(true);
            if (next)
                next.forceActiveFocus(Qt.TabFocusReason);
            e.accepted = true;
        }
        Keys.onBacktabPressed: e => {
            const previous = nextItemInFocusChain(false);
            if (previous)
                previous.forceActiveFocus(Qt.BacktabFocusReason);
            e.accepted = true;
        }
    }
    Label {
        text: root.error
        visible: root.error.length > 0
        color: AppTheme.theme.error
        font.pixelSize: 12
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
