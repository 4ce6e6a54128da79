import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// "Schnittstelle für Skripte und Claude Code (nur dieses Gerät)".
SectionCard {
    id: section
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property StoreContext storeContext: null
    readonly property ApiSettingsModel model: api
    title: "Schnittstelle für Skripte und Claude Code (nur dieses Gerät)"

    ApiSettingsModel {
        id: api
        storeContext: section.storeContext
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                text: "Lokale Schnittstelle einschalten"
            }
            Label {
                objectName: "apiSubtitle"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: AppTheme.theme.onSurfaceVariant
                text: api.subtitle
            }
        }
        Switch {
            objectName: "apiSwitch"
            checked: api.enabled
            onToggled: api.setEnabled(checked)
        }
    }
    Flow {
        visible: api.enabled
        Layout.fillWidth: true
        spacing: 12
        ColumnLayout {
            spacing: 2
            Label {
                text: "Port"
                font.pixelSize: 12
            }
            TextField {
                id: portField
                objectName: "apiPort"
                // Follows the stored port only when it changes, so a refused
                // entry stays as typed.
                readonly property string stored: api.port
                // The text last applied or refused: leaving the field again
                // with it unchanged asks nothing twice.
                property string handled: ""
                implicitWidth: 120
                inputMethodHints: Qt.ImhDigitsOnly
                function submit() {
                    handled = text;
                    api.submitPort(text);
                }
                onStoredChanged: {
                    text = stored;
                    handled = stored;
                }
                Component.onCompleted: {
                    text = stored;
                    handled = stored;
                }
                // Return applies it, and so does leaving the field (Tab, a
                // click elsewhere), as every setting of this card takes
                // effect at once.
                onAccepted: submit()
                onActiveFocusChanged: {
                    if (!activeFocus && text !== handled)
                        submit();
                }
            }
        }
        ColumnLayout {
            spacing: 2
            Label {
                text: "Schlüssel"
                font.pixelSize: 12
            }
            TextField {
                objectName: "apiToken"
                implicitWidth: 360
                readOnly: true
                selectByMouse: true
                font.family: AppTheme.textFamily
                text: api.tokenText
            }
        }
        ToolButton {
            objectName: "apiTokenToggle"
            ToolTip.visible: hovered
            ToolTip.text: api.tokenShown ? "Verbergen" : "Anzeigen"
            contentItem: Icon {
                name: api.tokenShown ? "visibility_off" : "visibility"
                size: 20
            }
            onClicked: api.toggleToken()
        }
        ToolButton {
            objectName: "apiTokenCopy"
            ToolTip.visible: hovered
            ToolTip.text: "Schlüssel kopieren"
            contentItem: Icon {
                name: "content_copy"
                size: 20
            }
            onClicked: api.copyToken()
        }
        Button {
            objectName: "apiNewToken"
            flat: true
            text: "Neuen Schlüssel erzeugen"
            onClicked: api.newToken()
        }
    }
    ColumnLayout {
        visible: api.enabled
        Layout.fillWidth: true
        spacing: 2
        CheckBox {
            objectName: "apiAllowFinalize"
            text: "Belege über die Schnittstelle abschließen erlauben"
            checked: api.allowFinalize
            onToggled: api.setAllowFinalize(checked)
        }
        Label {
            Layout.leftMargin: 40
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: AppTheme.theme.onSurfaceVariant
            text: "Vergibt die Belegnummer und schreibt fest (GoBD). Aus: Belege bleiben Entwürfe und werden hier in der App geprüft und abgeschlossen."
        }
    }
    Label {
        visible: api.enabled
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: AppTheme.theme.onSurfaceVariant
        text: "Adresse und Schlüssel stehen auch in api.json im Datenordner der App. Beschreibung der Aufrufe: docs/schnittstelle.md im Repository."
    }
    ColumnLayout {
        visible: api.enabled && api.mcpCommand.length > 0
        Layout.fillWidth: true
        spacing: 4
        Label {
            text: "Claude Code verbinden"
            font.weight: Font.Medium
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "Einmal im Terminal ausführen. Danach kann Claude Code Kontakte, Artikel, Belege, Ausgaben und Bankumsätze lesen, Entwürfe anlegen und Umsätze abrufen, solange Korvane läuft und diese Schnittstelle eingeschaltet ist."
        }
        RowLayout {
            Layout.fillWidth: true
            TextEdit {
                objectName: "mcpCommand"
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                font.family: AppTheme.textFamily
                color: AppTheme.theme.onSurface
                text: api.mcpCommand
            }
            ToolButton {
                ToolTip.visible: hovered
                ToolTip.text: "Befehl kopieren"
                contentItem: Icon {
                    name: "content_copy"
                    size: 20
                }
                onClicked: api.copyCommand()
            }
        }
    }
}
