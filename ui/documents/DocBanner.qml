import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// A card above the editor's sections: the cancelled document, the queued
// finalisation.
Rectangle {
    id: banner
    property string icon
    property string title
    property string subtitle
    property string action
    property bool error: false
    signal actionClicked
    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: error ? AppTheme.theme.errorContainer : AppTheme.theme.secondaryContainer
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12
        Icon {
            name: banner.icon
            color: banner.error ? AppTheme.theme.onErrorContainer : AppTheme.theme.onSecondaryContainer
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                text: banner.title
                font.weight: Font.Medium
                color: banner.error ? AppTheme.theme.onErrorContainer : AppTheme.theme.onSecondaryContainer
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            Label {
                visible: banner.subtitle !== ""
                text: banner.subtitle
                color: banner.error ? AppTheme.theme.onErrorContainer : AppTheme.theme.onSecondaryContainer
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
        }
        Button {
            visible: banner.action !== ""
            flat: true
            text: banner.action
            onClicked: banner.actionClicked()
        }
    }
}
