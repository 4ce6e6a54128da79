import QtQuick
import QtQuick.Layouts
import Korvane.Shell

// The settings start with this device's appearance.
DestinationPage {
    id: page
    AppearanceSection {
        objectName: "appearanceSection"
        visible: page.hasStore
        Layout.fillWidth: true
        storeContext: page.storeContext
    }
}
