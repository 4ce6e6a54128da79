import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// The content of "Synchronisation und Benutzer".
ColumnLayout {
    id: section
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property StoreContext storeContext: null
    readonly property SyncSettingsModel model: sync
    spacing: 10

    SyncSettingsModel {
        id: sync
        storeContext: section.storeContext
        onTotpReady: totpDialog.openFresh()
        onUserSaved: userEditor.close()
        onEditorFailed: message => userEditor.error = message
    }

    // Without a connection.
    Label {
        visible: !sync.connected
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: "Einzelplatzbetrieb: Die Daten liegen nur auf diesem Gerät. Mit einem eigenen Sync-Server (z. B. als Container auf einem eigenen Server, siehe server/README.md im Projekt) arbeiten mehrere Geräte und Benutzer mit demselben Datenbestand."
    }
    Flow {
        visible: !sync.connected
        Layout.fillWidth: true
        spacing: 12
        TextIn {
            objectName: "syncAddress"
            width: 300
            label: "Server-Adresse"
            hint: "https://sync.meine-firma.de"
            value: sync.address
            onEdited: t => sync.address = t
        }
        TextIn {
            objectName: "syncEmail"
            width: 240
            label: "E-Mail"
            value: sync.email
            onEdited: t => sync.email = t
        }
        ColumnLayout {
            spacing: 2
            Label {
                text: "Kennwort"
                font.pixelSize: 12
            }
            TextField {
                objectName: "syncPassword"
                implicitWidth: 200
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                text: sync.password
                onTextEdited: sync.password = text
            }
        }
        TextIn {
            objectName: "syncCode"
            width: 220
            label: "Einmalcode (falls eingerichtet)"
            value: sync.code
            onEdited: t => sync.code = t
        }
        FilledButton {
            objectName: "syncConnect"
            enabled: !sync.busy
            text: "Verbinden"
            onClicked: sync.connectDevice()
        }
    }

    // With a connection.
    Label {
        objectName: "syncWarning"
        visible: sync.connected && sync.warningLine.length > 0
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        color: AppTheme.theme.error
        text: sync.warningLine
    }
    Label {
        objectName: "syncConnectedLine"
        visible: sync.connected
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: sync.connectedLine
    }
    Label {
        objectName: "syncStatus"
        visible: sync.connected && sync.statusLine.length > 0
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: AppTheme.theme.onSurfaceVariant
        text: sync.statusLine
    }
    Flow {
        visible: sync.connected
        Layout.fillWidth: true
        spacing: 12
        FilledButton {
            objectName: "syncNow"
            enabled: sync.canSync
            text: "Jetzt abgleichen"
            onClicked: sync.syncNow()
        }
        OutlinedButton {
            objectName: "compareWithServer"
            visible: sync.gapOffered
            enabled: sync.canSync
            text: "Vollständig mit dem Server abgleichen"
            onClicked: sync.compareWithServer()
        }
        Button {
            objectName: "recurringChip"
            checkable: true
            checked: sync.recurringAuto
            flat: true
            text: (checked ? "✓ " : "") + "Wiederkehrende Rechnungen auf diesem Gerät erzeugen"
            ToolTip.visible: hovered
            ToolTip.text: "Nur auf einem Gerät einschalten, sonst entstehen fällige Rechnungen doppelt"
            onToggled: sync.setRecurringAuto(checked)
        }
        OutlinedButton {
            objectName: "syncTotp"
            visible: sync.showTotp
            enabled: !sync.busy
            iconName: "shield"
            text: "Zwei-Faktor einrichten"
            onClicked: sync.startTotp()
        }
        OutlinedButton {
            objectName: "syncUsers"
            visible: sync.canManageUsers
            enabled: !sync.busy
            iconName: "group"
            text: "Benutzer verwalten"
            onClicked: sync.loadUsers()
        }
        Button {
            objectName: "syncChangeAddress"
            flat: true
            enabled: !sync.busy
            text: "Adresse ändern"
            onClicked: addressDialog.openWith(sync.serverAddress)
        }
        Button {
            objectName: "syncDisconnect"
            flat: true
            enabled: !sync.busy
            text: "Trennen"
            onClicked: disconnectQuestion.ask()
        }
    }
    E2eSection {
        objectName: "e2eSection"
        visible: sync.connected && model.state !== "hidden"
        Layout.fillWidth: true
        storeContext: section.storeContext
    }
    ColumnLayout {
        visible: sync.connected && sync.usersLoaded
        Layout.fillWidth: true
        spacing: 0
        Repeater {
            model: sync.users
            delegate: ItemDelegate {
                id: row
                required property var modelData
                required property int index
                objectName: "userRow:" + index
                Layout.fillWidth: true
                implicitHeight: 48
                onClicked: userEditor.openFor(index)
                contentItem: RowLayout {
                    spacing: 12
                    Icon {
                        name: row.modelData.active ? "person" : "person_off"
                        size: 20
                    }
                    ColumnLayout {
                        spacing: 0
                        Layout.fillWidth: true
                        Label {
                            text: row.modelData.title
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Label {
                            text: row.modelData.subtitle
                            font.pixelSize: 12
                            color: AppTheme.theme.onSurfaceVariant
                        }
                    }
                }
            }
        }
        OutlinedButton {
            objectName: "userNew"
            iconName: "person_add"
            text: "Benutzer anlegen"
            onClicked: userEditor.openFor(-1)
        }
        Label {
            Layout.fillWidth: true
            Layout.topMargin: 8
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: AppTheme.theme.onSurfaceVariant
            text: sync.rolesLine
        }
    }

    ConfirmDialog {
        id: disconnectQuestion
        objectName: "syncDisconnectQuestion"
        parent: Overlay.overlay
        title: "Verbindung trennen?"
        message: "Die Daten bleiben auf diesem Gerät. Noch nicht hochgeladene Änderungen gehen für den Server verloren."
        onFinished: yes => {
            if (yes)
                sync.disconnectDevice();
        }
    }
    UserEditorDialog {
        id: userEditor
        objectName: "userEditor"
        parent: Overlay.overlay
        model: sync
    }
    ChangeAddressDialog {
        id: addressDialog
        objectName: "changeAddressDialog"
        parent: Overlay.overlay
        onConfirmed: address => sync.changeAddress(address)
    }
    TotpDialog {
        id: totpDialog
        objectName: "totpDialog"
        parent: Overlay.overlay
        model: sync
    }
}
