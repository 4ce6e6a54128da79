import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A dialog on a plain surface. The style draws its surface through a shadow
// shader that the software renderer leaves out, and the surface with it.
Dialog {
    id: dialog
    background: Rectangle {
        color: dialog.Material.dialogColor
        radius: 2
    }
}
