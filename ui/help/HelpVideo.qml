import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtMultimedia
import Korvane.Shell

// A chapter's explanatory video: the poster with its play button, the
// loading bar, the failure with a retry, or the player with controls and
// captions drawn here.
Item {
    id: box
    objectName: "helpVideo"
    property string chapterId
    property KachelTheme theme: AppTheme.theme
    readonly property alias model: video
    implicitHeight: width * 9 / 16

    HelpVideoModel {
        id: video
        chapterId: box.chapterId
    }

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 12
        color: box.theme.dark
        clip: true

        // The poster, for every phase but the player's.
        Item {
            anchors.fill: parent
            visible: video.phase !== "ready"

            // The poster carries the video's title: a failure is told on the
            // plain frame, not over it.
            Image {
                objectName: "videoPoster"
                anchors.fill: parent
                visible: video.phase !== "error" && video.phase !== "external"
                source: video.poster
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
            }
            Rectangle {
                anchors.fill: parent
                color: "black"
                opacity: video.phase === "idle" ? 0.12 : 0.5
            }
            RoundButton {
                objectName: "videoPlay"
                visible: video.phase === "idle"
                width: 64
                height: 64
                x: parent.width / 2 + parent.width / 2 * 0.78 - width / 2
                y: parent.height / 2 + parent.height / 2 * 0.55 - height / 2
                Accessible.name: video.playLabel
                ToolTip.text: video.playLabel
                palette.button: box.theme.accent
                contentItem: Icon {
                    name: "play_arrow"
                    size: 36
                    color: box.theme.onAccent
                }
                background: Rectangle {
                    radius: width / 2
                    color: box.theme.accent
                }
                onClicked: video.start()
            }
            Rectangle {
                visible: video.phase === "idle"
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                anchors.margins: 12
                radius: height / 2
                color: Qt.rgba(0, 0, 0, 0.54)
                implicitWidth: badge.implicitWidth + 20
                implicitHeight: badge.implicitHeight + 8
                Label {
                    id: badge
                    anchors.centerIn: parent
                    text: "Erklärvideo · ca. 35 s · mit Untertiteln"
                    color: "white"
                    font.pixelSize: 12
                }
            }
            ColumnLayout {
                visible: video.phase === "loading"
                anchors.centerIn: parent
                spacing: 10
                ProgressBar {
                    objectName: "videoProgress"
                    Layout.preferredWidth: 220
                    Layout.alignment: Qt.AlignHCenter
                    indeterminate: video.progress < 0
                    value: Math.max(0, video.progress)
                    background: Rectangle {
                        implicitHeight: 4
                        radius: 2
                        color: Qt.rgba(1, 1, 1, 0.24)
                    }
                }
                Label {
                    objectName: "videoLoadingText"
                    Layout.alignment: Qt.AlignHCenter
                    text: video.loadingText
                    color: "white"
                }
            }
            ColumnLayout {
                visible: video.phase === "error" || video.phase === "external"
                anchors.centerIn: parent
                width: parent.width - 48
                spacing: 8
                Label {
                    objectName: "videoErrorText"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: "white"
                    text: video.phase === "external" ? "Das Video wurde im Standard-Videoprogramm geöffnet." : "Das Video konnte nicht geladen werden. Die Anleitung unten enthält alle Schritte auch als Text."
                }
                Label {
                    objectName: "videoErrorDetail"
                    visible: video.phase === "error" && video.errorDetail !== ""
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: Qt.rgba(1, 1, 1, 0.7)
                    font.pixelSize: 12
                    text: video.errorDetail
                }
                FilledButton {
                    objectName: "videoRetry"
                    Layout.alignment: Qt.AlignHCenter
                    icon.name: video.phase === "external" ? "open_in_new" : "refresh"
                    text: video.phase === "external" ? "Erneut öffnen" : "Erneut versuchen"
                    onClicked: video.phase === "external" ? video.openExternally() : video.start()
                }
            }
        }

        // The player.
        Item {
            anchors.fill: parent
            visible: video.phase === "ready"

            VideoOutput {
                id: output
                anchors.fill: parent
                fillMode: VideoOutput.PreserveAspectFit
                Component.onCompleted: video.attachOutput(output)
                TapHandler {
                    onTapped: video.togglePlay()
                }
            }
            Rectangle {
                objectName: "videoCaption"
                visible: video.caption !== ""
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                anchors.bottomMargin: 56
                height: captionText.implicitHeight + 12
                radius: 8
                color: Qt.rgba(0, 0, 0, 0.72)
                Label {
                    id: captionText
                    anchors.centerIn: parent
                    width: parent.width - 16
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: "white"
                    font.pixelSize: 18
                    font.weight: Font.Medium
                    lineHeight: 1.35
                    text: video.caption
                }
            }
            FilledButton {
                objectName: "videoReplay"
                visible: video.atEnd
                anchors.centerIn: parent
                icon.name: "replay"
                text: "Nochmal ansehen"
                onClicked: video.replay()
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 48
                color: "transparent"
                gradient: Gradient {
                    GradientStop {
                        position: 0
                        color: "transparent"
                    }
                    GradientStop {
                        position: 1
                        color: Qt.rgba(0, 0, 0, 0.54)
                    }
                }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 8
                    ToolButton {
                        objectName: "videoPlayPause"
                        contentItem: Icon {
                            name: video.playing ? "pause" : "play_arrow"
                            color: "white"
                        }
                        ToolTip.visible: hovered
                        ToolTip.text: video.playing ? "Pause" : "Abspielen"
                        onClicked: video.togglePlay()
                    }
                    Item {
                        objectName: "videoSeek"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width
                            height: 4
                            radius: 2
                            color: Qt.rgba(1, 1, 1, 0.24)
                            Rectangle {
                                width: parent.width * video.buffered
                                height: parent.height
                                radius: 2
                                color: Qt.rgba(1, 1, 1, 0.38)
                            }
                            Rectangle {
                                width: parent.width * video.played
                                height: parent.height
                                radius: 2
                                color: box.theme.soft
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onPressed: mouse => video.seekTo(mouse.x / width)
                            onPositionChanged: mouse => {
                                if (pressed)
                                    video.seekTo(mouse.x / width);
                            }
                        }
                    }
                    Label {
                        objectName: "videoTime"
                        color: "white"
                        text: video.timeText
                    }
                    ToolButton {
                        objectName: "videoCaptions"
                        contentItem: Icon {
                            name: video.captionsOn ? "closed_caption" : "closed_caption_disabled"
                            color: "white"
                        }
                        ToolTip.visible: hovered
                        ToolTip.text: video.captionsOn ? "Untertitel aus" : "Untertitel an"
                        onClicked: video.toggleCaptions()
                    }
                    ToolButton {
                        objectName: "videoSound"
                        contentItem: Icon {
                            name: video.muted ? "volume_off" : "volume_up"
                            color: "white"
                        }
                        ToolTip.visible: hovered
                        ToolTip.text: video.muted ? "Ton an" : "Ton aus"
                        onClicked: video.toggleSound()
                    }
                }
            }
        }
    }
}
