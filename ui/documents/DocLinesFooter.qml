import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// The foot of the card "Positionen": the total discount of a draft.
Item {
    id: footer
    property DocPageModel editor
    property var line: null
    readonly property var info: editor.linesCard
    implicitHeight: (info.editable === true ? discount.implicitHeight : 0) + 28
    Rectangle {
        x: 16
        y: -12
        width: footer.width - 32
        height: footer.height + 6
        radius: 12
        color: Material.backgroundColor
        border.width: 1
        border.color: Qt.alpha(AppTheme.theme.onSurface, 0.12)
    }
    DecimalField {
        id: discount
        measure: "percent"
        visible: footer.info.editable === true
        anchors.right: parent.right
        anchors.rightMargin: 32
        y: 4
        width: 130
        label: "Gesamtrabatt"
        suffix: "%"
        value: footer.info.discount || ""
        onEdited: v => footer.editor.setDiscount(v)
    }
}
