import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// A recipients field that completes the address being typed from the contacts.
ColumnLayout {
    id: root
    property string label
    property string text
    property MailSuggestionsModel suggestions: null
    property bool fieldEnabled: true
    // Why the text is refused, in German; empty while it is fine.
    property string errorText
    signal edited(string text)
    spacing: 2

    property var matches: []
    function refresh() {
        matches = suggestions && field.activeFocus ? suggestions.match(field.text) : [];
    }

    Label {
        text: root.label
        font.pixelSize: 12
    }
    TextField {
        id: field
        objectName: "recipientInput"
        Layout.fillWidth: true
        enabled: root.fieldEnabled
        text: root.text
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        rightPadding: 36
        onTextEdited: {
            root.edited(text);
            root.refresh();
        }
        onActiveFocusChanged: root.refresh()
        // Escape closes an open list first, then the dialog.
        Keys.onEscapePressed: event => {
            if (root.matches.length > 0)
                root.matches = [];
            else
                event.accepted = false;
        }
        Icon {
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            name: "contacts"
        }
    }
    Label {
        objectName: "recipientError"
        visible: text.length > 0
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: AppTheme.theme.error
        text: root.errorText
    }
    // In the column, not over it: the list moves the next field down rather
    // than covering it.
    Rectangle {
        id: list
        objectName: "recipientSuggestions"
        Layout.preferredWidth: Math.min(560, root.width)
        Layout.preferredHeight: Math.min(280, column.implicitHeight + 8)
        visible: root.matches.length > 0
        radius: 8
        color: AppTheme.theme.surfaceContainer
        border.width: 1
        border.color: AppTheme.theme.outlineVariant
        ScrollView {
            anchors.fill: parent
            anchors.margins: 4
            clip: true
            ColumnLayout {
                id: column
                width: list.width - 8
                spacing: 0
                Repeater {
                    model: root.matches
                    delegate: ItemDelegate {
                        required property var modelData
                        objectName: "suggestion:" + modelData.address
                        Layout.fillWidth: true
                        // The typing stays in the field.
                        focusPolicy: Qt.NoFocus
                        contentItem: RowLayout {
                            spacing: 8
                            Icon {
                                name: "alternate_email"
                            }
                            ColumnLayout {
                                spacing: 0
                                Layout.fillWidth: true
                                Label {
                                    text: modelData.address
                                }
                                Label {
                                    text: modelData.label
                                    font.pixelSize: 12
                                    elide: Text.ElideRight
                                    Layout.fillWidth: true
                                    opacity: 0.7
                                }
                            }
                        }
                        onClicked: {
                            const next = root.suggestions.apply(field.text, modelData.address);
                            field.text = next;
                            field.cursorPosition = next.length;
                            root.edited(next);
                            root.refresh();
                        }
                    }
                }
            }
        }
    }
}
