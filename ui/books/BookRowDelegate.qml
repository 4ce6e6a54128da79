import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// One dense row of a books list: a leading column, title and subtitle, an
// amount and a semi-bold balance at the end, a thin divider below. A row of
// a booking brings its menu; `tapped` only for a tappable row.
ItemDelegate {
    id: row
    required property int index
    required property string leading
    required property bool leadingMuted
    required property string title
    required property string subtitle
    required property string trailing
    required property string strong
    required property string key
    required property var menu
    required property bool struck
    required property bool tappable
    required property bool error
    property int leadingWidth: 90
    property int trailingWidth: 260
    signal menuChosen(string key, string value)
    objectName: "bookRow:" + index
    width: ListView.view ? ListView.view.width : implicitWidth
    hoverEnabled: tappable
    down: tappable && pressed
    topPadding: 6
    bottomPadding: 6
    contentItem: RowLayout {
        spacing: 12
        Label {
            Layout.preferredWidth: row.leadingWidth
            text: row.leading
            font.italic: row.leadingMuted
            font.weight: row.leadingMuted ? Font.Normal : Font.DemiBold
            color: row.leadingMuted ? AppTheme.theme.onSurfaceVariant : AppTheme.theme.onSurface
            elide: Text.ElideRight
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                Layout.fillWidth: true
                text: row.title
                font.strikeout: row.struck
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Label {
                Layout.fillWidth: true
                visible: text.length > 0
                text: row.subtitle
                font.pixelSize: 12
                color: AppTheme.theme.onSurfaceVariant
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        RowLayout {
            visible: row.trailing.length > 0 || row.strong.length > 0
            Layout.preferredWidth: row.trailingWidth
            spacing: 12
            Item {
                Layout.fillWidth: true
            }
            Label {
                visible: row.trailing.length > 0
                text: row.trailing
            }
            Label {
                visible: row.strong.length > 0
                text: row.strong
                font.weight: Font.DemiBold
                color: row.error ? AppTheme.theme.error : AppTheme.theme.onSurface
            }
        }
        ToolButton {
            objectName: "rowMenu:" + row.key
            visible: row.menu.length > 0
            implicitWidth: 36
            implicitHeight: 36
            contentItem: Icon {
                name: "more_vert"
                size: 20
            }
            onClicked: rowMenu.popup(this, 0, height)
        }
    }
    FitMenu {
        id: rowMenu
        objectName: "rowMenuPopup:" + row.key
        Repeater {
            model: row.menu
            delegate: MenuItem {
                required property var modelData
                objectName: "rowAction:" + modelData.value
                text: modelData.label
                onTriggered: row.menuChosen(row.key, modelData.value)
            }
        }
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: AppTheme.theme.outlineVariant
    }
}
