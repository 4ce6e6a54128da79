import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Zahlungen und Mahnungen": each payment, removable, and each reminder,
// shown again as its letter.
SectionCard {
    id: card
    property DocPageModel editor
    readonly property var info: editor.payments
    readonly property var payments: info.payments || []
    readonly property var reminders: info.reminders || []
    title: "Zahlungen und Mahnungen"

    Label {
        visible: card.info.empty === true
        text: "Noch keine Zahlung erfasst."
        opacity: 0.7
    }
    Repeater {
        model: card.payments.length
        delegate: RowLayout {
            id: payment
            required property int index
            readonly property var entry: card.payments[index] || ({})
            Layout.fillWidth: true
            Icon {
                name: "payments"
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label {
                    text: payment.entry.title || ""
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                }
                Label {
                    text: payment.entry.subtitle || ""
                    font.pixelSize: 12
                    opacity: 0.7
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                }
            }
            ToolButton {
                contentItem: Icon {
                    name: "delete"
                }
                ToolTip.text: "Zahlung entfernen"
                ToolTip.visible: hovered
                onClicked: card.editor.removePayment(payment.entry.id)
            }
        }
    }
    Repeater {
        model: card.reminders.length
        delegate: RowLayout {
            id: reminder
            required property int index
            readonly property var entry: card.reminders[index] || ({})
            Layout.fillWidth: true
            Icon {
                name: "mark_email_unread"
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label {
                    text: reminder.entry.title || ""
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                }
                Label {
                    text: reminder.entry.subtitle || ""
                    font.pixelSize: 12
                    opacity: 0.7
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                }
            }
            ToolButton {
                contentItem: Icon {
                    name: "picture_as_pdf"
                }
                ToolTip.text: "Mahnung erneut anzeigen"
                ToolTip.visible: hovered
                onClicked: card.editor.showReminder(reminder.entry.index)
            }
        }
    }
}
