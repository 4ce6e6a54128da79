import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Kopftext" or "Fußtext": the free text before or after the lines; empty,
// the firm's default template or the type's own text is printed.
SectionCard {
    id: card
    property DocPageModel editor
    property var textCard: ({})
    readonly property var info: textCard
    title: info.title || ""
    trailing: TemplateMenu {
        visible: card.info.editable === true && templates.length > 0
        templates: card.info.templates || []
        kindLabel: card.info.kind === "head" ? "Kopftext" : "Fußtext"
        onPicked: id => card.editor.insertTemplate(card.info.kind, id)
    }
    // Made anew when a template was inserted, also while it has the focus.
    Loader {
        readonly property int revision: card.editor.textRevision
        onRevisionChanged: {
            active = false;
            active = true;
        }
        Layout.fillWidth: true
        sourceComponent: TextIn {
            objectName: "text:" + (card.info.key || "")
            label: card.info.label || ""
            hint: card.info.hint || ""
            lines: 6
            value: card.info.text || ""
            fieldEnabled: card.info.editable === true
            onEdited: t => card.editor.setText(card.info.key, t)
        }
    }
}
