import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// "E-Mail-Versand (nur dieses Gerät)": SMTP access, password, signature and sender.
SectionCard {
    id: section
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property StoreContext storeContext: null
    property MailSettingsModel model: MailSettingsModel {
        storeContext: section.storeContext
        onNotice: (text, error) => {
            if (section.storeContext)
                section.storeContext.toast(text, error);
        }
    }
    title: "E-Mail-Versand (nur dieses Gerät)"

    Label {
        objectName: "smtpIntro"
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: section.model.keyringProblem ? AppTheme.theme.error : AppTheme.theme.onSurfaceVariant
        text: section.model.keyringProblem
              ? "Zugang zum Postausgangsserver (SMTP) Ihres Mail-Anbieters. " + section.model.keyringProblem
              : "Zugang zum Postausgangsserver (SMTP) Ihres Mail-Anbieters. Das Passwort liegt geschützt in der Anmeldeinformationsverwaltung von Windows bzw. im Schlüsselbund des Systems, nicht in der Datenbank."
    }

    Flow {
        Layout.fillWidth: true
        spacing: 12
        TextIn {
            objectName: "smtpHost"
            width: 260
            label: "SMTP-Server (z. B. smtp.ionos.de)"
            value: section.model.host
            onEdited: t => section.model.host = t
        }
        ColumnLayout {
            spacing: 2
            Label {
                text: "Verschlüsselung"
                font.pixelSize: 12
            }
            DropDown {
                objectName: "smtpSecurity"
                implicitWidth: 220
                textRole: "text"
                valueRole: "value"
                model: section.model.securityOptions
                currentIndex: section.model.securityIndex
                onChosen: (index, value) => section.model.security = value
            }
        }
        TextIn {
            objectName: "smtpPort"
            width: 90
            label: "Port"
            value: section.model.port
            onEdited: t => section.model.port = t
        }
        TextIn {
            objectName: "smtpUser"
            width: 280
            label: "Benutzername (meist die E-Mail-Adresse)"
            value: section.model.user
            onEdited: t => section.model.user = t
        }
        ColumnLayout {
            spacing: 2
            Label {
                text: section.model.passwordStored ? "Passwort (gespeichert)" : "Passwort"
                font.pixelSize: 12
            }
            TextField {
                id: password
                objectName: "smtpPassword"
                implicitWidth: 220
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                placeholderText: section.model.passwordStored ? "••••••••" : ""
                onAccepted: if (section.model.storePassword(text))
                    text = ""
            }
        }
        Button {
            objectName: "storePassword"
            flat: true
            text: "Passwort speichern"
            onClicked: if (section.model.storePassword(password.text))
                password.text = ""
        }
        Button {
            objectName: "removePassword"
            flat: true
            visible: section.model.passwordStored
            text: "Passwort entfernen"
            onClicked: section.model.removePassword()
        }
    }
    Label {
        objectName: "smtpInsecure"
        visible: section.model.security === "none"
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        color: AppTheme.theme.error
        text: "Ohne Verschlüsselung gespeichert: Mit Benutzername wird trotzdem nur verschlüsselt (STARTTLS) angemeldet. Bitte eine Verschlüsselung wählen."
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4
        CheckBox {
            objectName: "mailSignatureOn"
            text: section.model.signatureTitle
            checked: section.model.signatureOn
            onToggled: section.model.signatureOn = checked
        }
        Label {
            Layout.leftMargin: 40
            font.pixelSize: 12
            color: AppTheme.theme.onSurfaceVariant
            text: section.model.signatureSubtitle
        }
        Flow {
            Layout.fillWidth: true
            spacing: 12
            TextIn {
                width: 320
                visible: !section.model.hasCustomSignature
                label: "Name in der Signatur (optional)"
                hint: "z. B. Anna Berger, Geschäftsführer"
                value: section.model.signatureName
                onEdited: t => section.model.signatureName = t
            }
            Button {
                objectName: "takeSignature"
                flat: true
                text: "Outlook-Signatur übernehmen"
                icon.name: ""
                onClicked: {
                    const names = section.model.signatureNames();
                    if (names.length > 0) {
                        chooser.names = names;
                        chooser.open();
                    }
                }
            }
            Button {
                visible: section.model.hasCustomSignature
                flat: true
                text: "Eigene Signatur entfernen"
                onClicked: section.model.removeCustomSignature()
            }
        }
    }

    Flow {
        Layout.fillWidth: true
        spacing: 12
        TextIn {
            width: 260
            label: "Absendername"
            hint: section.model.firmName
            value: section.model.fromName
            onEdited: t => section.model.fromName = t
        }
        TextIn {
            width: 280
            label: "Absenderadresse"
            hint: section.model.firmEmail
            value: section.model.fromAddress
            onEdited: t => section.model.fromAddress = t
        }
        CheckBox {
            text: "Kopie jeder E-Mail an mich (BCC)"
            checked: section.model.bccSelf
            onToggled: section.model.bccSelf = checked
        }
        Button {
            objectName: "testConnection"
            flat: true
            enabled: section.model.canTest
            text: "Verbindung testen"
            onClicked: section.model.testConnection()
            BusyIndicator {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                running: section.model.testing
                visible: running
            }
        }
    }
    Label {
        objectName: "testMessage"
        visible: text.length > 0
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        color: section.model.testSuccess ? AppTheme.theme.onSurface : AppTheme.theme.error
        text: section.model.testMessage
    }

    PlainDialog {
        id: chooser
        property var names: []
        title: "Outlook-Signatur wählen"
        modal: true
        anchors.centerIn: Overlay.overlay
        standardButtons: Dialog.Cancel
        ColumnLayout {
            Repeater {
                model: chooser.names
                delegate: ItemDelegate {
                    required property string modelData
                    Layout.fillWidth: true
                    text: modelData
                    onClicked: {
                        chooser.close();
                        section.model.takeSignature(modelData);
                    }
                }
            }
        }
    }
}
