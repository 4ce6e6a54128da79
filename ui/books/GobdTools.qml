import QtQuick
import Korvane.Shell

// The procedure documentation and the tax-audit export, each offered in the
// save dialog. Made once for a hook (`once`), it says `done` when its file
// was offered or none could be made, and its maker removes it.
Item {
    id: tools
    property StoreContext storeContext: null
    property bool once: false
    readonly property alias model: toolsModel
    readonly property alias saveDialog: saveDialog
    readonly property bool busy: toolsModel.busy
    property bool offered: false
    signal done

    function procedureDoc(anchor) {
        toolsModel.procedureDoc(anchor);
        if (once && !offered)
            tools.done();
    }
    function taxAudit(from, to, label) {
        toolsModel.taxAudit(from, to, label);
    }
    function taxAuditYear(year) {
        toolsModel.taxAuditYear(year);
    }

    GobdToolsModel {
        id: toolsModel
        storeContext: tools.storeContext
        onSaveRequested: (kind, name, bytes) => {
            tools.offered = true;
            saveDialog.kind = kind;
            saveDialog.offer(name, bytes);
        }
        onBusyChanged: {
            if (tools.once && !busy && !tools.offered)
                tools.done();
        }
    }
    BooksSaveDialog {
        id: saveDialog
        property string kind
        objectName: "gobdSaveDialog"
        storeContext: tools.storeContext
        onFinished: saved => {
            toolsModel.saveFinished(kind, saved);
            if (tools.once)
                tools.done();
        }
    }
}
