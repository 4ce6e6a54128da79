import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The book-shelf button that inserts one of the firm's templates of a kind;
// nothing is shown while there is none to offer.
ToolButton {
    id: button
    property var templates: []
    property string kindLabel
    signal picked(string templateId)
    visible: templates.length > 0
    contentItem: Icon {
        name: "library_books"
    }
    ToolTip.text: kindLabel + "-Vorlage einsetzen"
    ToolTip.visible: hovered
    onClicked: menu.open()
    FitMenu {
        id: menu
        width: 360
        Repeater {
            model: button.templates
            delegate: MenuItem {
                id: entry
                required property var modelData
                height: implicitHeight
                contentItem: RowLayout {
                    spacing: 10
                    Icon {
                        name: entry.modelData.isDefault ? "star" : "notes"
                        size: 18
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            text: entry.modelData.name
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                        }
                        Label {
                            text: entry.modelData.preview
                            font.pixelSize: 12
                            opacity: 0.7
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                    }
                }
                onTriggered: button.picked(entry.modelData.id)
            }
        }
    }
}
