import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvane.Shell

// The one window of the program. Its content follows the start-up: the set-up,
// unlock or error screen while the repository is not open, then the main window.
ApplicationWindow {
    id: window
    property var arguments: []
    property Startup startup: null
    readonly property StoreContext storeContext: startup ? startup.storeContext : null
    readonly property string screen: startup ? startup.screen : ""
    // The main window's content once it is shown.
    readonly property Item shell: screen === "main" && content.status === Loader.Ready ? content.item : null
    // The main window's page stack: its current page is the context of work
    // started after the first frame.
    readonly property Item navigator: shell && shell.navigator ? shell.navigator : null
    title: "Korvane"
    // The host's size from the start: popups laid out in a window of no size
    // yet do not fit and their wrapped texts never settle.
    width: 1280
    height: 720
    visible: false
    color: theme.surface

    // The title bar's close, Alt+F4 and the window manager's close ask the
    // pages with unsaved work first (the shell's leave guard).
    property bool pagesLetGo: false
    onClosing: close => {
        if (pagesLetGo || !shell || typeof shell.leaveAll !== "function")
            return;
        let answer = null;
        let waiting = false;
        shell.leaveAll(ok => {
            if (!waiting) {
                answer = ok;
                return;
            }
            if (ok) {
                window.pagesLetGo = true;
                window.close();
            }
        });
        waiting = true;
        if (answer !== true)
            close.accepted = false;
    }

    Material.theme: theme.darkMode ? Material.Dark : Material.Light
    Material.accent: theme.accent
    Material.primary: theme.accent

    KachelTheme {
        id: theme
        objectName: "theme"
    }

    Connections {
        target: window.storeContext
        function onThemeChanged() {
            window.storeContext.applyTheme(theme);
        }
    }

    Component {
        id: setupScreen
        SetupApp {
            objectName: "setupApp"
            model: window.startup.setup
        }
    }
    Component {
        id: unlockScreen
        UnlockApp {
            objectName: "unlockApp"
            model: window.startup.unlock
        }
    }
    Component {
        id: errorScreen
        ErrorApp {
            objectName: "errorApp"
            model: window.startup.failure
        }
    }

    // The main window is loaded by name, so that a view that cannot be built
    // ends on the error screen instead of an empty window.
    Loader {
        id: content
        anchors.fill: parent
        onStatusChanged: if (status === Loader.Error && window.screen === "main")
            window.startup.rootFailed()
    }

    // Each turn of the opening loop shows its screen afresh.
    function showScreen() {
        content.sourceComponent = null;
        content.source = "";
        if (screen === "main") {
            content.setSource("Shell.qml", {
                "theme": theme,
                "storeContext": window.storeContext
            });
        } else if (screen === "setup") {
            content.sourceComponent = setupScreen;
        } else if (screen === "unlock") {
            content.sourceComponent = unlockScreen;
        } else if (screen === "error") {
            content.sourceComponent = errorScreen;
        } else {
            content.sourceComponent = null;
        }
    }
    Connections {
        target: window.startup
        function onScreenChanged() {
            window.showScreen();
        }
    }
    Component.onCompleted: {
        if (storeContext)
            storeContext.applyTheme(theme);
        showScreen();
    }
}
