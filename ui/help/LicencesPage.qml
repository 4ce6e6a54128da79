import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The program, its version and the licence of every library it carries.
HelpPageFrame {
    id: page
    objectName: "licencesPage"
    title: "Lizenzen der Bibliotheken"
    property string versionLine
    readonly property var licences: HelpBook.licences()

    ColumnLayout {
        width: page.bodyWidth
        spacing: 8
        Image {
            source: "qrc:/assets/icon/korvane.png"
            sourceSize.width: 64
            sourceSize.height: 64
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: "Korvane"
            font.pixelSize: 22
            font.bold: true
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            objectName: "licenceVersion"
            visible: page.versionLine !== ""
            text: page.versionLine
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: "© Die Entwickler von Korvane\nAlle Rechte vorbehalten"
            horizontalAlignment: Text.AlignHCenter
            color: AppTheme.theme.onSurfaceVariant
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 16
        }
        Repeater {
            model: page.licences
            delegate: ColumnLayout {
                id: lib
                required property var modelData
                property bool open: false
                Layout.fillWidth: true
                ItemDelegate {
                    text: lib.modelData.name
                    Layout.fillWidth: true
                    onClicked: lib.open = !lib.open
                }
                TextEdit {
                    visible: lib.open
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    text: lib.open ? lib.modelData.text : ""
                    font.family: "monospace"
                    font.pixelSize: 12
                    color: AppTheme.theme.onSurface
                    Layout.fillWidth: true
                }
            }
        }
    }
}
