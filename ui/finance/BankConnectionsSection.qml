import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// "Bankverbindungen (nur dieses Gerät)": the bank logins of this device.
SectionCard {
    id: section
    property StoreContext storeContext: null
    readonly property BankConnectionsSectionModel model: connections
    property string removing: ""
    title: "Bankverbindungen (nur dieses Gerät)"

    BankConnectionsSectionModel {
        id: connections
        storeContext: section.storeContext
        place: section
    }
    ConfirmDialog {
        id: removeDialog
        objectName: "bankConnectionRemove"
        parent: Overlay.overlay
        title: "Bankverbindung entfernen"
        ok: "Entfernen"
        danger: true
        onFinished: ok => {
            if (ok)
                connections.remove(section.removing);
            section.removing = "";
        }
    }

    Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: AppTheme.theme.onSurfaceVariant
        text: "Umsätze direkt von der Bank abrufen: über FinTS (PIN/TAN) bei Sparkassen, Volks- und Raiffeisenbanken und fast allen deutschen Banken, oder über die Lese-API eines Geschäftskontos. Zugangsdaten liegen im Schlüsselbund des Betriebssystems, nicht in der Datenbank."
    }
    Repeater {
        model: connections.rows
        delegate: RowLayout {
            required property var modelData
            objectName: "bankConnection:" + modelData.id
            Layout.fillWidth: true
            spacing: 12
            Icon {
                name: "account_balance"
                size: 24
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: modelData.title
                }
                Label {
                    objectName: "bankConnectionSubtitle"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: AppTheme.theme.onSurfaceVariant
                    text: modelData.subtitle
                }
            }
            ToolButton {
                objectName: "bankConnectionFetch"
                visible: connections.canFetch
                ToolTip.visible: hovered
                ToolTip.text: "Jetzt abrufen"
                contentItem: Icon {
                    name: "sync"
                    size: 20
                }
                onClicked: connections.fetchNow(modelData.id)
            }
            ToolButton {
                objectName: "bankConnectionEdit"
                ToolTip.visible: hovered
                ToolTip.text: "Bearbeiten"
                contentItem: Icon {
                    name: "edit"
                    size: 20
                }
                onClicked: connections.edit(modelData.id)
            }
            ToolButton {
                objectName: "bankConnectionDelete"
                ToolTip.visible: hovered
                ToolTip.text: "Entfernen"
                contentItem: Icon {
                    name: "delete"
                    size: 20
                }
                onClicked: {
                    section.removing = modelData.id;
                    removeDialog.message = connections.removeQuestion(modelData.id);
                    removeDialog.ask();
                }
            }
        }
    }
    Button {
        objectName: "bankConnectionAdd"
        flat: true
        text: "Bankverbindung hinzufügen"
        onClicked: connections.add()
    }
    FintsDirectoryTile {
        storeContext: section.storeContext
    }
}
