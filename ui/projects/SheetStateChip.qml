import QtQuick
import QtQuick.Controls
import Korvane.Shell

// The state of a measurement sheet as a pill: "Entwurf" neutral,
// "Freigegeben" in the primary container, "In Rechnung gestellt" amber,
// "Abgerechnet" green.
Rectangle {
    id: chip
    // "draft", "released", "invoiced" or "billed".
    property string sheetState: "draft"
    property string text: "Entwurf"
    readonly property var colours: {
        const t = AppTheme.theme;
        switch (chip.sheetState) {
        case "released":
            return [t.primaryContainer, t.onPrimaryContainer];
        case "invoiced":
            return [t.warningContainer, t.warning];
        case "billed":
            return [t.successContainer, t.success];
        default:
            return [t.surfaceContainerHighest, t.onSurface];
        }
    }
    radius: height / 2
    color: colours[0]
    implicitWidth: label.implicitWidth + 20
    implicitHeight: label.implicitHeight + 6
    Label {
        id: label
        anchors.centerIn: parent
        text: chip.text
        color: chip.colours[1]
        font.pixelSize: 11
        font.weight: Font.DemiBold
    }
}
