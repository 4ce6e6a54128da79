import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// A help text as a column of blocks. Each block is a read-only text field the
// reader can select and copy from; Qt Quick 6.4 cannot select across items.
Column {
    id: view
    property string text
    property KachelTheme theme: AppTheme.theme
    readonly property alias blocks: blocks
    spacing: 0

    MarkdownBlocks {
        id: blocks
        text: view.text
    }

    Repeater {
        model: blocks
        delegate: Item {
            id: block
            required property int index
            required property string kind
            required property int level
            required property string number
            required property string rich
            required property string source
            width: view.width
            height: loader.item ? loader.item.implicitHeight + topGap + bottomGap : 0
            readonly property real topGap: kind === "heading" && index > 0 ? (level === 3 ? 6 : 14) : 0
            readonly property real bottomGap: kind === "heading" ? 8 : kind === "paragraph" ? 12 : kind === "tip" ? 14 : 8
            Loader {
                id: loader
                y: block.topGap
                width: block.width
                sourceComponent: block.kind === "heading" ? heading : block.kind === "tip" ? tip : block.kind === "bullet" || block.kind === "numbered" ? item : paragraph
            }
            Component {
                id: heading
                TextEdit {
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    text: block.source
                    color: view.theme.onSurface
                    font.family: AppTheme.textFamily
                    font.pixelSize: block.level === 1 ? 24 : block.level === 2 ? 22 : 16
                    font.weight: block.level === 1 ? Font.ExtraBold : Font.Bold
                }
            }
            Component {
                id: paragraph
                TextEdit {
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.RichText
                    text: "<div style='line-height:155%'>" + block.rich + "</div>"
                    color: view.theme.onSurface
                    font.family: AppTheme.textFamily
                    font.pixelSize: 16
                }
            }
            Component {
                id: tip
                Rectangle {
                    implicitHeight: tipRow.implicitHeight + 24
                    radius: 16
                    color: view.theme.soft
                    RowLayout {
                        id: tipRow
                        x: 16
                        y: 12
                        width: parent.width - 32
                        spacing: 12
                        Icon {
                            name: "lightbulb"
                            size: 20
                            color: view.theme.onSoft
                            Layout.alignment: Qt.AlignTop
                        }
                        TextEdit {
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.RichText
                            text: "<div style='line-height:150%'>" + block.rich + "</div>"
                            color: view.theme.onSoft
                            font.family: AppTheme.textFamily
                            font.pixelSize: 14
                            Layout.fillWidth: true
                        }
                    }
                }
            }
            Component {
                id: item
                RowLayout {
                    spacing: 0
                    Item {
                        Layout.leftMargin: 4
                        Layout.alignment: Qt.AlignTop
                        implicitWidth: block.kind === "bullet" ? 6 + 7 + 14 : 26 + 12
                        implicitHeight: block.kind === "bullet" ? 17 : 26
                        Rectangle {
                            visible: block.kind === "bullet"
                            x: 6
                            y: 10
                            width: 7
                            height: 7
                            radius: 3.5
                            color: view.theme.accent
                        }
                        Rectangle {
                            visible: block.kind === "numbered"
                            width: 26
                            height: 26
                            radius: 13
                            color: view.theme.accent
                            Label {
                                anchors.centerIn: parent
                                text: block.number
                                color: view.theme.onAccent
                                font.bold: true
                                font.pixelSize: 13
                            }
                        }
                    }
                    TextEdit {
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.RichText
                        text: "<div style='line-height:150%'>" + block.rich + "</div>"
                        color: view.theme.onSurface
                        font.family: AppTheme.textFamily
                        font.pixelSize: 16
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }
}
