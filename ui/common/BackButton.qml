import QtQuick
import QtQuick.Controls
import Korvane.Shell

// The back arrow of a page over the main window: shown while `page` stands
// above the main window on the page stack; it asks the shell to close the
// top page, so a page that holds its close (unsaved changes) is asked first.
ToolButton {
    id: button
    property Item page: null
    visible: page !== null && page.StackView.index > 0
    contentItem: Icon {
        name: "arrow_back"
    }
    ToolTip.text: "Zurück"
    ToolTip.visible: hovered
    onClicked: {
        if (ShellScope.shell)
            ShellScope.shell.pop();
    }
}
