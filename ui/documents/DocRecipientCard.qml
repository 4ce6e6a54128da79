import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Empfänger": the recipient as printed, chosen from the contacts or created
// on the spot, with address, delivery address and contact person.
SectionCard {
    id: card
    property DocPageModel editor
    readonly property var info: editor.recipient
    readonly property var choices: info.choices || []
    title: "Empfänger"
    trailing: RowLayout {
        visible: card.info.editable === true
        Button {
            objectName: "pickContact"
            text: "Kontakt wählen"
            icon.name: "person_search"
            onClicked: card.editor.pickContact()
        }
        Button {
            objectName: "newContact"
            flat: true
            text: "Neu"
            icon.name: "person_add"
            onClicked: card.editor.newContact()
        }
    }

    Flow {
        Layout.fillWidth: true
        spacing: 8
        visible: card.choices.length > 0
        Repeater {
            model: card.choices.length
            delegate: ColumnLayout {
                id: choice
                required property int index
                readonly property var entry: card.choices[index] || ({})
                width: entry.width || 260
                spacing: 2
                Label {
                    text: choice.entry.label || ""
                    font.pixelSize: 12
                }
                DropDown {
                    objectName: "choice:" + (choice.entry.kind || "")
                    Layout.fillWidth: true
                    model: choice.entry.entries || []
                    textRole: "label"
                    valueRole: "value"
                    currentIndex: Math.max(0, entryOf(choice.entry.current))
                    onChosen: (index, value) => {
                        if (choice.entry.kind === "address")
                            card.editor.chooseAddress(value);
                        else if (choice.entry.kind === "delivery")
                            card.editor.chooseDelivery(value);
                        else
                            card.editor.choosePerson(value);
                    }
                }
            }
        }
    }
    Flow {
        Layout.fillWidth: true
        spacing: 8
        Repeater {
            model: card.editor.recipientInputs
            delegate: TextIn {
                required property var modelData
                objectName: "field:" + modelData.key
                width: modelData.width
                label: modelData.label
                value: (card.info.values || {})[modelData.key] || ""
                fieldEnabled: card.info.editable === true
                onEdited: t => card.editor.setText(modelData.key, t)
            }
        }
    }
    ColumnLayout {
        id: delivery
        visible: card.info.deliveryShown === true
        // Opens or closes anew after each contact application, with the
        // delivery fields the contact gave.
        property bool expanded: card.info.deliveryExpanded === true
        readonly property int revision: card.editor.contactRevision
        onRevisionChanged: expanded = card.info.deliveryExpanded === true
        Layout.fillWidth: true
        spacing: 4
        ItemDelegate {
            Layout.fillWidth: true
            onClicked: delivery.expanded = !delivery.expanded
            contentItem: RowLayout {
                Label {
                    Layout.fillWidth: true
                    text: card.info.deliveryTitle || ""
                    elide: Text.ElideRight
                }
                Icon {
                    name: delivery.expanded ? "expand_less" : "expand_more"
                }
            }
        }
        Flow {
            visible: delivery.expanded
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: card.editor.deliveryInputs
                delegate: TextIn {
                    required property var modelData
                    width: modelData.width
                    label: modelData.label
                    value: (card.info.values || {})[modelData.key] || ""
                    fieldEnabled: card.info.editable === true
                    onEdited: t => card.editor.setText(modelData.key, t)
                }
            }
        }
    }
}
