import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvane.Shell

// A dialog on a plain surface. The style draws its surface through a shadow
// shader that the software renderer leaves out, and the surface with it.
Dialog {
    id: dialog
    // The theme's accent in every control of the dialog, also where no window sets it.
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    background: Rectangle {
        color: dialog.Material.dialogColor
        radius: 2
    }
}
