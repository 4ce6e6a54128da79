import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The manual's overview: a search over all chapters and a card per chapter.
HelpPageFrame {
    id: page
    objectName: "helpManualPage"
    title: "Bedienungsanleitung"
    readonly property alias manual: manual
    readonly property int columns: page.bodyWidth > 620 ? 2 : 1
    readonly property real cardWidth: (page.bodyWidth - 12 * (columns - 1)) / columns

    function open(id) {
        if (ShellScope.shell)
            ShellScope.shell.openHelpChapter(id);
    }

    HelpManualModel {
        id: manual
        Component.onCompleted: loadIntros()
    }

    TextField {
        id: search
        objectName: "helpSearch"
        width: page.bodyWidth
        placeholderText: "Anleitung durchsuchen, z. B. „Mahnung“, „XRechnung“, „Aufmaß“"
        leftPadding: 44
        rightPadding: 44
        onTextChanged: manual.query = text
        Icon {
            name: "search"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
        }
        ToolButton {
            objectName: "helpSearchClear"
            visible: search.text !== ""
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            contentItem: Icon {
                name: "close"
            }
            ToolTip.text: "Suche leeren"
            ToolTip.visible: hovered
            onClicked: {
                search.text = "";
                manual.searchNow();
            }
        }
    }
    Item {
        width: 1
        height: 16
    }

    Flow {
        objectName: "chapterCards"
        visible: !manual.searching
        width: page.bodyWidth
        spacing: 12
        Repeater {
            model: HelpBook.chapters()
            delegate: ItemDelegate {
                id: card
                required property var modelData
                objectName: "chapter:" + modelData.id
                width: page.cardWidth
                height: 84
                background: Rectangle {
                    radius: 12
                    color: card.hovered ? AppTheme.theme.surfaceContainerHigh : AppTheme.theme.surfaceContainerLow
                    border.width: 1
                    border.color: AppTheme.theme.outlineVariant
                }
                contentItem: RowLayout {
                    spacing: 12
                    Rectangle {
                        implicitWidth: 48
                        implicitHeight: 48
                        radius: 12
                        color: AppTheme.theme.accent
                        Icon {
                            anchors.centerIn: parent
                            name: card.modelData.icon
                            color: AppTheme.theme.onAccent
                        }
                    }
                    ColumnLayout {
                        spacing: 2
                        Layout.fillWidth: true
                        RowLayout {
                            spacing: 6
                            Label {
                                text: card.modelData.title
                                font.pixelSize: 16
                                font.bold: true
                                elide: Text.ElideRight
                                Layout.maximumWidth: card.width - 120
                            }
                            Icon {
                                name: "smart_display"
                                size: 16
                                color: AppTheme.theme.accent
                            }
                        }
                        Label {
                            text: manual.intros[card.modelData.id] || ""
                            font.pixelSize: 12
                            color: AppTheme.theme.onSurfaceVariant
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                    }
                }
                onClicked: page.open(modelData.id)
            }
        }
    }

    Label {
        objectName: "hitCount"
        visible: manual.searching
        text: manual.hits.length === 0 ? "Keine Treffer." : manual.hits.length + " Kapitel gefunden"
        font.pixelSize: 14
        color: AppTheme.theme.onSurfaceVariant
        bottomPadding: 8
    }
    Column {
        visible: manual.searching
        width: page.bodyWidth
        spacing: 8
        Repeater {
            model: manual.hits
            delegate: ItemDelegate {
                id: hit
                required property var modelData
                required property int index
                objectName: "hit:" + index
                width: page.bodyWidth
                background: Rectangle {
                    radius: 12
                    color: hit.hovered ? AppTheme.theme.surfaceContainerHigh : AppTheme.theme.surfaceContainerLow
                }
                contentItem: RowLayout {
                    spacing: 12
                    Icon {
                        name: hit.modelData.icon
                        color: AppTheme.theme.accent
                        Layout.alignment: Qt.AlignTop
                    }
                    ColumnLayout {
                        spacing: 2
                        Layout.fillWidth: true
                        Label {
                            text: hit.modelData.title
                            font.pixelSize: 16
                            font.bold: true
                        }
                        Label {
                            visible: text !== ""
                            text: hit.modelData.snippet
                            wrapMode: Text.Wrap
                            maximumLineCount: 3
                            elide: Text.ElideRight
                            color: AppTheme.theme.onSurfaceVariant
                            Layout.fillWidth: true
                        }
                    }
                }
                onClicked: page.open(modelData.id)
            }
        }
    }
}
