import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The hint paragraph that opens a tab of figures: where they come from.
Label {
    Layout.fillWidth: true
    wrapMode: Text.Wrap
    font.pixelSize: 12
    color: AppTheme.theme.onSurfaceVariant
}
