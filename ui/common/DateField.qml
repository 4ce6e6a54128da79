import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// A date shown as dd.mm.yyyy; a tap (or Space with the focus) opens the
// picker, the clear button passes none. The field takes the focus by Tab and
// keeps it once the picker closes, so that Tab goes on to the next field.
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
        // Skipped as a dialog's first field: it takes no typing.
        readonly property bool typesNothing: true
        Layout.fillWidth: true
        padding: 8
        focusPolicy: root.fieldEnabled ? Qt.StrongFocus : Qt.NoFocus
        activeFocusOnTab: root.fieldEnabled
        Keys.onSpacePressed: picker.openAt(root.hasValue ? root.value : new Date(NaN))
        background: Rectangle {
            radius: 4
            color: "transparent"
            border.width: frame.activeFocus ? 2 : 1
            border.color: !root.fieldEnabled ? AppTheme.theme.outlineVariant : frame.activeFocus ? AppTheme.theme.accent : AppTheme.theme.outline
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
            // The press is the field's alone: a tap that only watches it
            // passes it on to whatever lies behind a modal dialog, and a chip
            // there would toggle with each date picked.
            gesturePolicy: TapHandler.ReleaseWithinBounds
            onTapped: picker.openAt(root.hasValue ? root.value : new Date(NaN))
        }
    }
    DatePickerDialog {
        id: picker
        objectName: "datePicker"
        onAccepted: root.picked(picker.selected)
        // Back to the field it came from, not to the first field of the
        // dialog around it.
        onClosed: if (root.visible && root.fieldEnabled)
            frame.forceActiveFocus(Qt.OtherFocusReason)
    }
}
