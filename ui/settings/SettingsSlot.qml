import QtQuick
import QtQuick.Layouts
import Korvane.Shell

// The place of a section that a later screen brings (screen_hooks.h): its
// QML, loaded with the repository and the page's working copy; hidden while
// no screen has named one.
Loader {
    id: slot
    property string name
    property SettingsModel settingsModel: null
    property StoreContext storeContext: null
    readonly property string file: settingsModel && settingsModel.sections[name] ? settingsModel.sections[name] : ""
    objectName: "slot:" + name
    Layout.fillWidth: true
    // What a card around the slot binds to: `visible` reads false while
    // that card is hidden, so it cannot be the card's own condition.
    readonly property bool ready: active && status === Loader.Ready
    active: file !== ""
    visible: ready
    source: file
    onLoaded: {
        if ("storeContext" in item)
            item.storeContext = Qt.binding(() => slot.storeContext);
        if ("settingsModel" in item)
            item.settingsModel = slot.settingsModel;
    }
}
