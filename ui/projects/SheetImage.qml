import QtQuick
import QtQuick.Controls
import Korvane.Shell

// The picture of a stored photo or plan; a neutral box with an image icon
// while it loads and a broken-image icon when there is nothing to show.
Rectangle {
    id: root
    property StoreContext storeContext: null
    property string attachmentId: ""
    property bool fit: false
    // Decoded at the stored file's own size instead of 400 pixels width.
    property bool fullSize: false
    readonly property string status: picture.status
    readonly property size imageSize: picture.imageSize
    color: AppTheme.theme.surfaceContainerHigh
    clip: true

    SheetPicture {
        id: picture
        anchors.fill: parent
        storeContext: root.storeContext
        attachmentId: root.attachmentId
        fit: root.fit
        fullSize: root.fullSize
    }
    Icon {
        anchors.centerIn: parent
        visible: picture.status !== "shown"
        name: picture.status === "broken" || picture.status === "missing" ? "broken_image" : "image"
        size: 32
        color: AppTheme.theme.onSurfaceVariant
    }
}
