import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// The page of one destination: its title, led by the drawer's menu button in
// the narrow layout, above the page's own sections, which scroll. The shell
// makes a new page at each change of destination, so that no state or scroll
// position carries over, and gives it the properties below; the screen of a
// destination is a DestinationPage with its sections.
Item {
    id: page
    // The theme's accent in its controls, also where no window sets it.
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property int destination: -1
    property string title
    // What the page shows as its title; a page may name itself more fully
    // than its destination.
    property string heading: title
    property ShellModel model: null
    property KachelTheme theme: null
    property StoreContext storeContext: null
    readonly property bool hasStore: storeContext !== null && storeContext.hasStore
    default property alias sections: column.data

    Flickable {
        id: flick
        objectName: "pageFlick"
        anchors.fill: parent
        clip: true
        contentHeight: column.implicitHeight + 56
        ColumnLayout {
            id: column
            x: 32
            y: 28
            width: Math.min(720, page.width - 64)
            spacing: 16
            RowLayout {
                spacing: 8
                BackButton {
                    objectName: "backButton"
                    page: page
                }
                MenuButton {
                    objectName: "menuButton"
                }
                Label {
                    objectName: "pageTitle"
                    text: page.heading
                    font.pixelSize: 30
                    font.weight: 800
                    color: page.theme ? page.theme.onSurface : "black"
                }
            }
        }
    }
}
