import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvane.Shell

// A dialog on a plain surface. The style draws its surface through a shadow
// shader that the software renderer leaves out, and the surface with it.
// The keyboard works it as every dialog of a desktop: it opens with the focus
// in its first field, Enter presses its confirming button, Escape cancels.
Dialog {
    id: dialog
    // The theme's accent in every control of the dialog, also where no window sets it.
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    // The button that Enter presses; without one, the dialog's filled button,
    // else its standard "OK".
    property Item defaultButton: null
    // Where the keyboard goes on opening; without one, the first field.
    property Item initialFocus: null
    focus: true
    background: Rectangle {
        color: dialog.Material.dialogColor
        radius: 2
    }

    // The first control of the content that takes the focus by Tab; a date
    // field takes no typing, so the keyboard starts in the field after it.
    function firstField(item: Item): Item {
        if (!item || !item.visible || !item.enabled)
            return null;
        if (item.activeFocusOnTab && item.typesNothing !== true)
            return item;
        for (let i = 0; i < item.children.length; ++i) {
            const hit = firstField(item.children[i]);
            if (hit)
                return hit;
        }
        return null;
    }
    function filledButton(item: Item): Item {
        if (!item || !item.visible)
            return null;
        if (item.isFilledButton === true)
            return item;
        const lists = [item.contentChildren || [], item.children];
        for (const list of lists) {
            for (let i = list.length - 1; i >= 0; --i) {
                const hit = filledButton(list[i]);
                if (hit)
                    return hit;
            }
        }
        return null;
    }
    function pressDefault() {
        const button = dialog.defaultButton || filledButton(dialog.footer) || dialog.standardButton(Dialog.Ok);
        if (button && button.visible && button.enabled)
            button.clicked();
    }

    function focusField() {
        const target = dialog.initialFocus || firstField(dialog.contentItem);
        if (target)
            target.forceActiveFocus(Qt.TabFocusReason);
    }
    onOpened: focusField()
    // A menu that closes after it opened the dialog hands the focus back to
    // the dialog itself, none of its fields: the first field takes it.
    onActiveFocusChanged: if (activeFocus)
        Qt.callLater(() => {
            const focused = dialog.contentItem ? dialog.contentItem.Window.activeFocusItem : null;
            if (dialog.opened && (focused === dialog.contentItem || focused === dialog.contentItem.parent))
                dialog.focusField();
        })

    // Enter in any single-line field or on a button of the dialog; a text
    // area keeps its Enter for the line break, an open drop-down for its choice.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: dialog.opened && dialog.activeFocus && !dialog.choosing()
        onActivated: dialog.pressDefault()
    }
    function choosing(): bool {
        const focused = dialog.contentItem ? dialog.contentItem.Window.activeFocusItem : null;
        return !!focused && !!focused.popup && focused.popup.visible === true;
    }
}
