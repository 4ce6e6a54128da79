import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// Adds or changes one bank connection, tests it and loads its accounts.
// PIN, login and secret key go to the model only; the fields empty on close.
PlainDialog {
    id: dialog
    property BankConnectionEditorModel model: null
    readonly property var form: model ? model.form : ({})
    readonly property bool fints: form.kind === "fints"
    objectName: "bankConnectionDialog"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(640, Overlay.overlay ? Overlay.overlay.width - 32 : 640)
    height: Math.min(implicitHeight, Overlay.overlay ? Overlay.overlay.height - 32 : implicitHeight)
    closePolicy: Popup.NoAutoClose
    title: model ? model.title : ""
    Component.onCompleted: if (model)
        model.place = dialog.contentItem
    onClosed: {
        pinField.clear();
        loginField.clear();
        secretField.clear();
        if (model)
            model.finish(-1);
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        ColumnLayout {
            width: scroll.availableWidth
            spacing: 8
            Flow {
                Layout.fillWidth: true
                spacing: 12
                TextIn {
                    objectName: "bcName"
                    width: 300
                    label: "Name (z. B. Geschäftskonto)"
                    value: dialog.form.name || ""
                    onEdited: t => dialog.model.setText("name", t)
                }
                FinanceDropdown {
                    objectName: "bcKind"
                    width: 300
                    label: "Art"
                    fieldEnabled: dialog.model ? dialog.model.isNew : false
                    model: [{
                            "name": "fints",
                            "label": "Bank über FinTS (PIN/TAN)"
                        }, {
                            "name": "qonto",
                            "label": "Qonto Business-API"
                        }]
                    value: dialog.form.kind
                    onActivated: v => dialog.model.setKind(v)
                }
            }
            Flow {
                visible: dialog.fints
                Layout.fillWidth: true
                spacing: 12
                TextIn {
                    objectName: "bcBankCode"
                    width: 260
                    label: "Bankleitzahl oder IBAN *"
                    value: dialog.form.bankCode || ""
                    onEdited: t => dialog.model.setText("bankCode", t)
                }
                TextIn {
                    objectName: "bcUrl"
                    width: 440
                    label: "FinTS-Adresse der Bank (https://…) *"
                    value: dialog.form.url || ""
                    onEdited: t => dialog.model.setText("url", t)
                }
                TextIn {
                    objectName: "bcUserId"
                    width: 300
                    label: "Anmeldename / Legitimations-ID *"
                    value: dialog.form.userId || ""
                    onEdited: t => dialog.model.setText("userId", t)
                }
                TextIn {
                    objectName: "bcCustomerId"
                    width: 220
                    label: "Kunden-ID (meist leer)"
                    value: dialog.form.customerId || ""
                    onEdited: t => dialog.model.setText("customerId", t)
                }
                TextIn {
                    objectName: "bcProductId"
                    width: 300
                    label: "FinTS-Produktregistrierung *"
                    value: dialog.form.productId || ""
                    onEdited: t => dialog.model.setText("productId", t)
                }
            }
            Label {
                objectName: "bcDirectoryLine"
                visible: dialog.fints && text.length > 0
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.pixelSize: 12
                text: dialog.model ? dialog.model.directoryLine : ""
            }
            Label {
                visible: dialog.fints
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: AppTheme.theme.onSurfaceVariant
                text: "Die FinTS-Adresse steht auf der Webseite der Bank (Stichwort „FinTS“ oder „HBCI PIN/TAN“) bzw. in der Anleitung für Finanzsoftware. Die Produktregistrierung beantragt jede Firma einmalig und kostenlos bei der Deutschen Kreditwirtschaft (https://www.hbci-zka.de > Hersteller > Produktregistrierung, Bearbeitung etwa zwei bis drei Wochen); ohne sie lehnen die meisten Banken den Zugang ab."
            }
            CheckBox {
                objectName: "bcSavePin"
                visible: dialog.fints && dialog.model && dialog.model.canKeepPin
                checked: dialog.form.savePin === true
                text: "PIN auf diesem Gerät speichern (Abruf ohne Nachfrage, auch über die Schnittstelle)"
                onToggled: dialog.model.setSavePin(checked)
            }
            Label {
                objectName: "bcSavePinOff"
                visible: dialog.fints && dialog.model && !dialog.model.canKeepPin
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: AppTheme.theme.onSurfaceVariant
                text: "Ohne Schlüsselbund auf diesem Gerät lässt sich die PIN nicht speichern; sie wird bei jedem Abruf abgefragt."
            }
            ColumnLayout {
                visible: dialog.fints
                spacing: 2
                Label {
                    text: dialog.model ? dialog.model.pinLabel : ""
                    font.pixelSize: 12
                }
                TextField {
                    id: pinField
                    objectName: "bcPin"
                    implicitWidth: 300
                    echoMode: TextInput.Password
                    passwordCharacter: "•"
                    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                    onTextEdited: dialog.model.setSecret("pin", text)
                }
            }
            Label {
                visible: !dialog.fints
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: AppTheme.theme.onSurfaceVariant
                text: "Im Online-Banking des Geschäftskontos unter Einstellungen > Integrationen > API-Schlüssel einen Lese-Schlüssel erzeugen. Er kann nur lesen, Zahlungen lassen sich damit nicht auslösen."
            }
            Flow {
                visible: !dialog.fints
                Layout.fillWidth: true
                spacing: 12
                ColumnLayout {
                    spacing: 2
                    Label {
                        text: dialog.model ? dialog.model.loginLabel : ""
                        font.pixelSize: 12
                    }
                    TextField {
                        id: loginField
                        objectName: "bcLogin"
                        implicitWidth: 280
                        inputMethodHints: Qt.ImhNoPredictiveText
                        onTextEdited: dialog.model.setSecret("login", text)
                    }
                }
                ColumnLayout {
                    spacing: 2
                    Label {
                        text: dialog.model ? dialog.model.secretLabel : ""
                        font.pixelSize: 12
                    }
                    TextField {
                        id: secretField
                        objectName: "bcSecret"
                        implicitWidth: 280
                        echoMode: TextInput.Password
                        passwordCharacter: "•"
                        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                        onTextEdited: dialog.model.setSecret("secret", text)
                    }
                }
            }
            Button {
                objectName: "bcTest"
                enabled: dialog.model ? !dialog.model.busy : false
                text: "Verbindung testen und Konten laden"
                icon.source: ""
                contentItem: RowLayout {
                    spacing: 8
                    BusyIndicator {
                        visible: dialog.model ? dialog.model.busy : false
                        running: visible
                        implicitWidth: 20
                        implicitHeight: 20
                    }
                    Icon {
                        visible: dialog.model ? !dialog.model.busy : true
                        name: "sync"
                        size: 20
                    }
                    Label {
                        text: "Verbindung testen und Konten laden"
                    }
                }
                onClicked: dialog.model.test()
            }
            Label {
                objectName: "bcError"
                visible: text.length > 0
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: AppTheme.theme.error
                text: dialog.model ? dialog.model.error : ""
            }
            Label {
                visible: accountsRepeater.count > 0
                text: "Abzurufende Konten (keins gewählt = alle):"
            }
            Repeater {
                id: accountsRepeater
                model: dialog.model ? dialog.model.accounts : []
                delegate: CheckBox {
                    required property var modelData
                    objectName: "bcAccount:" + modelData.iban
                    Layout.fillWidth: true
                    checked: modelData.ticked
                    text: modelData.balance.length > 0 ? modelData.label + "\n" + modelData.balance : modelData.label
                    onToggled: dialog.model.setIban(modelData.iban, checked)
                }
            }
            Label {
                visible: text.length > 0
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: dialog.model ? dialog.model.chosenLine : ""
            }
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "bcCancel"
            text: "Abbrechen"
            flat: true
            enabled: dialog.model ? !dialog.model.busy : true
            onClicked: dialog.model.finish(0)
        }
        FilledButton {
            objectName: "bcSave"
            text: "Speichern"
            enabled: dialog.model ? !dialog.model.busy : true
            onClicked: dialog.model.save()
        }
    }
}
