import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// Rows of a label with the period's amount, the previous year's and the
// change: a table from 480 pixels on, below that one block per row.
// `rows`: {label, current, previous, change, emphasised}.
Column {
    id: table
    property var rows: []
    readonly property bool wide: width >= 480 || width <= 0
    spacing: 4

    RowLayout {
        objectName: "compareHeader"
        visible: table.wide
        width: table.width
        spacing: 8
        Item {
            Layout.fillWidth: true
        }
        Repeater {
            model: ["Zeitraum", "Vorjahr", "Veränderung"]
            delegate: Label {
                required property int index
                required property string modelData
                text: modelData
                Layout.preferredWidth: index === 2 ? 90 : 130
                horizontalAlignment: Text.AlignRight
                font.pixelSize: 12
                font.weight: Font.Medium
                color: AppTheme.theme.onSurfaceVariant
            }
        }
    }
    Repeater {
        model: table.rows
        delegate: RowLayout {
            id: line
            required property var modelData
            visible: table.wide
            width: table.width
            spacing: 8
            Label {
                Layout.fillWidth: true
                text: line.modelData.label
                elide: Text.ElideRight
                font.pixelSize: line.modelData.emphasised ? 16 : 14
                font.weight: line.modelData.emphasised ? Font.Medium : Font.Normal
            }
            Label {
                Layout.preferredWidth: 130
                horizontalAlignment: Text.AlignRight
                text: line.modelData.current
                font.pixelSize: line.modelData.emphasised ? 16 : 14
                font.weight: line.modelData.emphasised ? Font.Medium : Font.Normal
            }
            Label {
                Layout.preferredWidth: 130
                horizontalAlignment: Text.AlignRight
                text: line.modelData.previous
                color: AppTheme.theme.onSurfaceVariant
            }
            Label {
                Layout.preferredWidth: 90
                horizontalAlignment: Text.AlignRight
                text: line.modelData.change
                color: AppTheme.theme.onSurfaceVariant
            }
        }
    }

    Repeater {
        model: table.rows
        delegate: ColumnLayout {
            id: block
            required property var modelData
            visible: !table.wide
            width: table.width
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: block.modelData.label
                wrapMode: Text.Wrap
                font.pixelSize: block.modelData.emphasised ? 16 : 14
                font.weight: block.modelData.emphasised ? Font.Medium : Font.Normal
            }
            RowLayout {
                Layout.fillWidth: true
                Repeater {
                    model: [["Zeitraum", block.modelData.current], ["Vorjahr", block.modelData.previous], ["Veränderung", block.modelData.change]]
                    delegate: ColumnLayout {
                        required property var modelData
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        spacing: 0
                        Label {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignRight
                            text: modelData[0]
                            font.pixelSize: 11
                            color: AppTheme.theme.onSurfaceVariant
                        }
                        Label {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignRight
                            text: modelData[1]
                            color: AppTheme.theme.onSurfaceVariant
                        }
                    }
                }
            }
        }
    }
}
