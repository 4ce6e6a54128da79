import QtQuick
import QtQuick.Layouts
import Korvane.Shell

// The overview lists the user's open tasks until the dashboard takes over.
DestinationPage {
    id: page
    SectionCard {
        objectName: "overviewTasks"
        visible: page.hasStore
        Layout.fillWidth: true
        title: "Aufgaben"
        TaskList {
            Layout.fillWidth: true
            storeContext: page.storeContext
            allOpen: true
        }
    }
}
