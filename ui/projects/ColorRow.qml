import QtQuick
import QtQuick.Controls
import Korvane.Shell

// Six round swatches; the current one carries a ring in the text colour.
Row {
    id: row
    property real current: 0
    signal selected(real argb)
    spacing: 6
    Repeater {
        // Values as numbers: JavaScript holds 32 bits unsigned exactly.
        model: [["Rot", 0xFFD32F2F], ["Blau", 0xFF1976D2], ["Grün", 0xFF2E7D32], ["Orange", 0xFFF57C00], ["Violett", 0xFF7B1FA2], ["Schwarz", 0xFF212121]]
        delegate: Rectangle {
            id: swatch
            required property var modelData
            objectName: "swatch:" + modelData[0]
            width: 24
            height: 24
            radius: 12
            color: "#" + (modelData[1] & 0xFFFFFF).toString(16).padStart(6, "0")
            border.width: row.current === modelData[1] ? 2.5 : 0
            border.color: AppTheme.theme.onSurface
            ToolTip.visible: tap.hovered
            ToolTip.text: modelData[0]
            HoverHandler {
                id: tap
            }
            TapHandler {
                // Keeps the press to itself: the mark dialog lies above the
                // plan, which would take the tap as well.
                gesturePolicy: TapHandler.ReleaseWithinBounds
                onTapped: row.selected(swatch.modelData[1])
            }
        }
    }
}
