import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// "Bankregeln": the firm's own booking rules and the rules proposed from
// earlier bookings.
Page {
    id: page
    // The theme's accent in its controls, also where no window sets it.
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property StoreContext storeContext: null
    readonly property alias rulesModel: rulesModel
    readonly property alias questions: questions
    title: rulesModel.title

    BankRulesPageModel {
        id: rulesModel
        storeContext: page.storeContext
        onAsk: (id, kind, content) => questions.show(id, kind, content)
    }
    FinanceQuestions {
        id: questions
        storeContext: page.storeContext
        onAnswered: (id, ok, values) => rulesModel.answer(id, ok, values)
    }

    header: FinanceToolBar {
        page: page
        title: rulesModel.title
        Button {
            objectName: "applyRules"
            visible: rulesModel.canApply
            flat: true
            text: "Jetzt anwenden"
            onClicked: rulesModel.apply()
        }
        FilledButton {
            objectName: "newRule"
            visible: rulesModel.canEdit
            text: "Neue Regel"
            onClicked: rulesModel.newRule()
        }
    }

    EmptyState {
        anchors.fill: parent
        visible: rulesModel.empty
        icon: "rule"
        text: "Noch keine Regeln. Regeln ordnen wiederkehrende Umsätze ohne Rechnung automatisch zu, z. B. Kontoführung als Bankgebühren, Zahlungen an das Finanzamt oder die Büromiete auf ein festes Konto. Am schnellsten: in der Bankliste bei einem Umsatz „Regel daraus anlegen“."
    }

    Flickable {
        objectName: "rulesFlick"
        anchors.fill: parent
        visible: !rulesModel.empty
        contentHeight: column.implicitHeight + 48
        clip: true
        ColumnLayout {
            id: column
            x: 24
            y: 16
            width: Math.min(860, page.width - 48)
            spacing: 8
            Label {
                visible: suggestionCards.count > 0
                text: rulesModel.suggestionsHeading
                font.pixelSize: 18
                font.weight: Font.Medium
            }
            Label {
                visible: suggestionCards.count > 0
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: Qt.alpha(AppTheme.theme.onSurface, 0.75)
                text: "Wiederkehrende Abbuchungen mit gleichbleibendem Betrag, gebucht wie bisher. Bei Ausgaben ohne Beleg trägt Korvane „Beleg fehlt“ ein; den Beleg später auf der Ausgabe nachreichen. Steuersatz und Kategorie bitte prüfen, im Zweifel mit der Steuerberatung."
            }
            Repeater {
                id: suggestionCards
                model: rulesModel.suggestions
                delegate: RuleSuggestionCard {
                    required property var row
                    Layout.fillWidth: true
                    suggestion: row
                    canEdit: rulesModel.canEdit
                    onDismiss: key => rulesModel.dismiss(key)
                    onAdjust: key => rulesModel.adjust(key)
                    onTake: key => rulesModel.take(key)
                }
            }
            Label {
                visible: suggestionCards.count > 0 && ruleCards.count > 0
                text: "Eigene Regeln"
                font.pixelSize: 18
                font.weight: Font.Medium
            }
            Repeater {
                id: ruleCards
                model: rulesModel.rules
                delegate: ItemDelegate {
                    id: card
                    required property var row
                    objectName: "rule:" + (row.id || "")
                    Layout.fillWidth: true
                    enabled: true
                    onClicked: if (rulesModel.canEdit)
                        rulesModel.editRule(row.id)
                    background: Rectangle {
                        radius: 12
                        color: card.hovered ? Qt.alpha(AppTheme.theme.onSurface, 0.04) : "transparent"
                        border.width: 1
                        border.color: AppTheme.theme.outlineVariant
                    }
                    contentItem: RowLayout {
                        spacing: 12
                        FinanceSwitch {
                            objectName: "ruleSwitch"
                            checked: card.row.enabled === true
                            enabled: rulesModel.canEdit
                            onToggled: rulesModel.setEnabled(card.row.id, checked)
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: card.row.title || ""
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                            }
                            Label {
                                Layout.fillWidth: true
                                text: card.row.subtitle || ""
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: 12
                                color: Qt.alpha(AppTheme.theme.onSurface, 0.75)
                            }
                        }
                        ToolButton {
                            objectName: "ruleDelete"
                            visible: rulesModel.canEdit
                            contentItem: Icon {
                                name: "delete"
                            }
                            ToolTip.text: "Regel löschen"
                            ToolTip.visible: hovered
                            onClicked: rulesModel.remove(card.row.id)
                        }
                    }
                }
            }
        }
    }
}
