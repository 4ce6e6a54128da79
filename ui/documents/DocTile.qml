import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// One document in a list: status (or "Abgelaufen"), number and recipient,
// date and subject, the payable amount and what is still open. It reads the
// roles of the document list's model; a tap opens the editor.
ItemDelegate {
    id: tile
    required property string docId
    required property string title
    required property string subtitle
    required property string status
    required property bool overdue
    required property bool expired
    required property string amount
    required property string openText
    objectName: "docTile:" + title
    width: ListView.view ? ListView.view.width : implicitWidth
    onClicked: {
        if (ShellScope.shell)
            ShellScope.shell.openDoc(docId);
    }

    contentItem: RowLayout {
        spacing: 12
        Item {
            Layout.preferredWidth: 92
            implicitHeight: 22
            StatusChip {
                visible: !tile.expired
                status: tile.status
                overdue: tile.overdue
            }
            Rectangle {
                visible: tile.expired
                radius: 999
                implicitWidth: 84
                implicitHeight: 22
                color: Qt.alpha("#E65100", 0.14)
                Label {
                    anchors.centerIn: parent
                    text: "Abgelaufen"
                    color: "#E65100"
                    font.pixelSize: 11
                    font.weight: 600
                }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                Layout.fillWidth: true
                text: tile.title
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Label {
                Layout.fillWidth: true
                text: tile.subtitle
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 12
                opacity: 0.7
            }
        }
        ColumnLayout {
            spacing: 0
            Label {
                objectName: "tileAmount"
                Layout.alignment: Qt.AlignRight
                text: tile.amount
            }
            Label {
                Layout.alignment: Qt.AlignRight
                visible: tile.openText !== ""
                text: tile.openText
                font.pixelSize: 11
                opacity: 0.8
            }
        }
    }
}
