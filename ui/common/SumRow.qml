import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// Label and amount (eur text) in one row; bold rows in the medium title style.
RowLayout {
    id: root
    property string label
    property string amount: "0"
    property bool bold: false
    Layout.topMargin: 2
    Layout.bottomMargin: 2

    Label {
        text: root.label
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        font.pixelSize: root.bold ? 16 : 14
        font.weight: root.bold ? Font.Medium : Font.Normal
    }
    Label {
        text: Controls.eurText(root.amount)
        font.pixelSize: root.bold ? 16 : 14
        font.weight: root.bold ? Font.Medium : Font.Normal
    }
}
