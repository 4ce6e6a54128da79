import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// One rule proposed from earlier bookings: what it books and why, hidden,
// adjusted or taken over with a tap.
SectionCard {
    id: card
    property var suggestion: ({})
    property bool canEdit: false
    signal dismiss(string key)
    signal adjust(string key)
    signal take(string key)
    objectName: "suggestion:" + (suggestion.key || "")
    title: suggestion.name || ""
    trailing: Label {
        text: card.suggestion.count || ""
        color: Qt.alpha(AppTheme.theme.onSurface, 0.75)
    }

    Label {
        Layout.fillWidth: true
        text: card.suggestion.summary || ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }
    Label {
        Layout.fillWidth: true
        text: card.suggestion.reason || ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: card.suggestion.warn ? AppTheme.theme.error : Qt.alpha(AppTheme.theme.onSurface, 0.75)
    }
    RowLayout {
        Layout.alignment: Qt.AlignRight
        Button {
            objectName: "suggestionDismiss"
            flat: true
            text: "Ausblenden"
            onClicked: card.dismiss(card.suggestion.key)
        }
        Button {
            objectName: "suggestionAdjust"
            visible: card.canEdit
            flat: true
            text: "Anpassen …"
            onClicked: card.adjust(card.suggestion.key)
        }
        TonalButton {
            objectName: "suggestionTake"
            visible: card.canEdit
            text: card.suggestion.take || ""
            onClicked: card.take(card.suggestion.key)
        }
    }
}
