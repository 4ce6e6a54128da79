import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Bankverbindungen": the firm's accounts; the first is printed on documents.
SectionCard {
    id: card
    property SettingsModel settings: null
    readonly property var accounts: settings ? settings.bankAccounts : []
    title: "Bankverbindungen"
    trailing: OutlinedButton {
        objectName: "bankAdd"
        iconName: "add"
        text: "Konto"
        onClicked: card.settings.addBankAccount()
    }

    Label {
        objectName: "bankEmpty"
        visible: card.accounts.length === 0
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        color: AppTheme.theme.onSurfaceVariant
        text: "Noch keine Bankverbindung. Ohne IBAN fehlt der Zahlungsweg auf der E-Rechnung (BR-DE-1)."
    }
    // By count, so that typing into a row keeps its inputs.
    Repeater {
        model: card.accounts.length
        delegate: Flow {
            id: row
            required property int index
            readonly property var a: card.accounts[index] || ({})
            objectName: "bankRow:" + index
            Layout.fillWidth: true
            spacing: 12
            TextIn {
                objectName: "bankIban"
                width: 260
                label: "IBAN"
                value: row.a.iban || ""
                error: row.a.ibanError || ""
                onEdited: t => card.settings.setBankField(row.index, "iban", t)
            }
            TextIn {
                objectName: "bankBic"
                width: 140
                label: "BIC"
                value: row.a.bic || ""
                onEdited: t => card.settings.setBankField(row.index, "bic", t)
            }
            TextIn {
                objectName: "bankName"
                width: 200
                label: "Bank"
                value: row.a.bankName || ""
                onEdited: t => card.settings.setBankField(row.index, "bankName", t)
            }
            TextIn {
                objectName: "bankOwner"
                width: 240
                label: "Kontoinhaber"
                value: row.a.accountName || ""
                onEdited: t => card.settings.setBankField(row.index, "accountName", t)
            }
            Rectangle {
                objectName: "bankOnDocuments"
                visible: row.a.onDocuments === true
                radius: 999
                color: AppTheme.theme.soft
                implicitWidth: chip.implicitWidth + 20
                implicitHeight: chip.implicitHeight + 8
                Label {
                    id: chip
                    anchors.centerIn: parent
                    text: "auf Belegen"
                    color: AppTheme.theme.onSoft
                    font.pixelSize: 12
                }
            }
            ToolButton {
                objectName: "bankRemove"
                contentItem: Icon {
                    name: "delete"
                }
                ToolTip.text: "Konto entfernen"
                ToolTip.visible: hovered
                onClicked: card.settings.removeBankAccount(row.index)
            }
        }
    }
}
