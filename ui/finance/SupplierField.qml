import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Lieferant": the supplier as typed, with the firm's suppliers that match it
// offered below the field.
ColumnLayout {
    id: root
    // Any editor with setSupplier, chooseSupplier and supplierSuggestions.
    property QtObject editor: null
    property string value
    property var suggestions: []
    spacing: 2

    Label {
        text: "Lieferant"
        font.pixelSize: 12
    }
    TextField {
        id: field
        objectName: "supplierInput"
        Layout.fillWidth: true
        // The screen's value only while the user is not typing.
        text: activeFocus ? text : root.value
        onTextEdited: {
            root.editor.setSupplier(text);
            root.suggestions = root.editor.supplierSuggestions(text);
            if (root.suggestions.length > 0)
                popup.open();
            else
                popup.close();
        }
        onActiveFocusChanged: {
            if (activeFocus && root.editor) {
                root.suggestions = root.editor.supplierSuggestions(text);
                if (root.suggestions.length > 0)
                    popup.open();
            }
        }
    }
    Popup {
        id: popup
        objectName: "supplierSuggestions"
        y: field.y + field.height
        width: field.width
        padding: 0
        height: Math.min(240, list.contentHeight + 2)
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        background: Rectangle {
            color: AppTheme.theme.surfaceContainerHigh
            border.width: 1
            border.color: AppTheme.theme.outlineVariant
        }
        ListView {
            id: list
            anchors.fill: parent
            clip: true
            model: root.suggestions
            delegate: ItemDelegate {
                required property var modelData
                objectName: "supplier:" + modelData.id
                width: ListView.view.width
                text: modelData.name
                onClicked: {
                    root.editor.chooseSupplier(modelData.id);
                    field.text = modelData.name;
                    popup.close();
                }
            }
        }
    }
}
