import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The column heads of a position list, in the LV or in the measurement
// columns; in the narrow layout only a gap.
Item {
    id: header
    property bool measureMode: false
    property bool narrow: false
    implicitHeight: narrow ? 4 : row.implicitHeight + 8

    component Head: Label {
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: AppTheme.theme.onSurfaceVariant
    }

    RowLayout {
        id: row
        visible: !header.narrow
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.rightMargin: header.measureMode ? 56 : 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Head {
            text: "OZ"
            Layout.preferredWidth: 100
        }
        Head {
            text: "Kurztext"
            Layout.fillWidth: true
        }
        Head {
            text: "LV-Menge"
            horizontalAlignment: Text.AlignRight
            Layout.preferredWidth: header.measureMode ? 100 : 110
        }
        Head {
            text: header.measureMode ? "Aufmaß" : "EP"
            horizontalAlignment: Text.AlignRight
            Layout.preferredWidth: header.measureMode ? 110 : 130
        }
        Head {
            text: header.measureMode ? "Abweichung" : "GB"
            horizontalAlignment: Text.AlignRight
            Layout.preferredWidth: header.measureMode ? 90 : 130
        }
    }
}
