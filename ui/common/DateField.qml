import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// A date shown as dd.mm.yyyy; a tap opens the picker, the clear button passes none.
ColumnLayout {
    id: root
    // The theme's accent in its controls, also where no window sets it.
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property string label
    property date value
    property bool hasValue: false
    property bool fieldEnabled: true
    property bool clearable: false
    // The date as the field shows it.
    readonly property string shown: hasValue ? Controls.dateText(value) : ""
    signal picked(date value)
    signal cleared
    spacing: 2

    Label {
        objectName: "dateLabel"
        text: root.label
        font.pixelSize: 12
        visible: root.label.length > 0
    }
    Pane {
        id: frame
        Layout.fillWidth: true
        padding: 8
        background: Rectangle {
            radius: 4
            color: "transparent"
            border.width: 1
            border.color: root.fieldEnabled ? AppTheme.theme.outline : AppTheme.theme.outlineVariant
        }
        RowLayout {
            anchors.fill: parent
            Label {
                Layout.fillWidth: true
                text: root.shown
            }
            ToolButton {
                id: clear
                visible: root.clearable && root.hasValue && root.fieldEnabled
                implicitWidth: 28
                implicitHeight: 28
                contentItem: Icon {
                    name: "clear"
                    size: 16
                }
                onClicked: root.cleared()
            }
            Icon {
                visible: !clear.visible
                name: "calendar_today"
                size: 18
            }
        }
        TapHandler {
            enabled: root.fieldEnabled
            onTapped: picker.openAt(root.hasValue ? root.value : new Date(NaN))
        }
    }
    DatePickerDialog {
        id: picker
        objectName: "datePicker"
        onAccepted: root.picked(picker.selected)
    }
}
