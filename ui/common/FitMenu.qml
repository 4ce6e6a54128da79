import QtQuick
import QtQuick.Controls

// A menu as wide as its longest entry, within the window: the style's menu
// keeps a fixed width and cuts longer entries.
Menu {
    id: menu
    readonly property real widest: {
        let w = 0;
        for (let i = 0; i < count; ++i) {
            const entry = itemAt(i);
            if (entry && entry.visible)
                w = Math.max(w, entry.implicitWidth);
        }
        return w;
    }
    width: Math.min(Math.max(implicitWidth, widest + leftPadding + rightPadding), Overlay.overlay ? Overlay.overlay.width - 16 : 100000)
}
