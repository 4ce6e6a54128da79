import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// What each version brought, newest first; the first card is the current one.
HelpPageFrame {
    id: page
    objectName: "releaseNotesPage"
    title: "Versionshinweise"
    readonly property var notes: HelpBook.releaseNotes()
    property KachelTheme theme: AppTheme.theme

    Column {
        width: page.bodyWidth
        spacing: 12
        Repeater {
            model: page.notes
            delegate: Pane {
                id: card
                required property var modelData
                required property int index
                objectName: "releaseNote:" + index
                width: page.bodyWidth
                padding: 16
                background: Rectangle {
                    radius: 12
                    color: card.modelData.current ? page.theme.soft : AppTheme.theme.surfaceContainerLow
                    border.width: 1
                    border.color: AppTheme.theme.outlineVariant
                }
                ColumnLayout {
                    width: card.availableWidth
                    spacing: 6
                    RowLayout {
                        spacing: 8
                        Label {
                            objectName: "releaseNoteVersion"
                            text: "Version " + card.modelData.version
                            font.pixelSize: 16
                            font.weight: Font.ExtraBold
                        }
                        Label {
                            visible: card.modelData.current
                            text: "aktuell"
                            color: page.theme.onAccent
                            font.pixelSize: 12
                            padding: 4
                            leftPadding: 8
                            rightPadding: 8
                            background: Rectangle {
                                radius: 8
                                color: page.theme.accent
                            }
                        }
                        Label {
                            visible: card.modelData.date !== ""
                            text: card.modelData.date
                            font.pixelSize: 12
                            color: card.modelData.current ? page.theme.onSoft : AppTheme.theme.onSurfaceVariant
                        }
                    }
                    Label {
                        visible: card.modelData.title !== ""
                        text: card.modelData.title
                        font.pixelSize: 16
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    Repeater {
                        model: [{
                                "label": "Neu",
                                "items": card.modelData.neu,
                                "fill": page.theme.accent,
                                "ink": page.theme.onAccent,
                                "dot": page.theme.accent
                            }, {
                                "label": "Verbessert",
                                "items": card.modelData.verbessert,
                                "fill": page.theme.sand,
                                "ink": page.theme.onSand,
                                "dot": page.theme.onSand
                            }, {
                                "label": "Behoben",
                                "items": card.modelData.behoben,
                                "fill": page.theme.dark,
                                "ink": page.theme.onDark,
                                "dot": page.theme.dark
                            }]
                        delegate: ColumnLayout {
                            id: group
                            required property var modelData
                            visible: modelData.items.length > 0
                            spacing: 4
                            Layout.fillWidth: true
                            Label {
                                text: group.modelData.label
                                color: group.modelData.ink
                                font.pixelSize: 12
                                font.bold: true
                                topPadding: 3
                                bottomPadding: 3
                                leftPadding: 10
                                rightPadding: 10
                                background: Rectangle {
                                    radius: height / 2
                                    color: group.modelData.fill
                                }
                            }
                            Repeater {
                                model: group.modelData.items
                                delegate: RowLayout {
                                    id: entry
                                    required property string modelData
                                    spacing: 8
                                    Layout.fillWidth: true
                                    Rectangle {
                                        width: 6
                                        height: 6
                                        radius: 3
                                        color: group.modelData.dot
                                        Layout.alignment: Qt.AlignTop
                                        Layout.topMargin: 8
                                    }
                                    Label {
                                        text: entry.modelData
                                        font.pixelSize: 14
                                        lineHeight: 1.45
                                        wrapMode: Text.Wrap
                                        Layout.fillWidth: true
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
