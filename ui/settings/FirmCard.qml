import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Firma (erscheint auf allen Belegen)": the firm as the documents print it.
// The asterisks mark what a legal invoice needs; nothing here checks them.
SectionCard {
    id: card
    property SettingsModel settings: null
    readonly property var f: settings ? settings.fields : ({})
    readonly property alias logoDialog: logoDialog
    title: "Firma (erscheint auf allen Belegen)"

    // One text input per key; every keystroke goes into the working copy.
    component Fields: Repeater {
        id: fields
        property var values: ({})
        property SettingsModel settings: null
        delegate: Component {
            TextIn {
                required property var modelData
                objectName: "firm:" + modelData.key
                width: modelData.width
                label: modelData.label
                value: fields.values[modelData.key] || ""
                onEdited: t => fields.settings.setText(modelData.key, t)
            }
        }
    }

    Flow {
        Layout.fillWidth: true
        spacing: 12
        Fields {
            values: card.f
            settings: card.settings
            model: [
                { "key": "name", "label": "Firmenname *", "width": 400 },
                { "key": "contactName", "label": "Ansprechpartner", "width": 250 },
                { "key": "street", "label": "Straße und Nr. *", "width": 300 },
                { "key": "postcode", "label": "PLZ *", "width": 90 },
                { "key": "city", "label": "Ort *", "width": 200 }
            ]
        }
        ColumnLayout {
            width: 240
            spacing: 2
            Label {
                text: "Bundesland (Feiertage, Finanzamt)"
                font.pixelSize: 12
            }
            DropDown {
                objectName: "firm:state"
                Layout.fillWidth: true
                model: card.settings ? card.settings.states : []
                currentIndex: card.f.stateIndex !== undefined ? card.f.stateIndex : -1
                onChosen: (index, value, text) => card.settings.setChoice("state", text)
            }
        }
        Fields {
            values: card.f
            settings: card.settings
            model: [
                { "key": "phone", "label": "Telefon", "width": 200 },
                { "key": "email", "label": "E-Mail *", "width": 280 },
                { "key": "website", "label": "Webseite", "width": 260 },
                { "key": "taxNumber", "label": "Steuernummer", "width": 200 },
                { "key": "vatId", "label": "USt-IdNr.", "width": 200 },
                { "key": "legalInfo", "label": "Pflichtangaben Geschäftsbrief (z. B. Amtsgericht, HRB, Geschäftsführer)", "width": 620 }
            ]
        }
    }

    RowLayout {
        spacing: 12
        OutlinedButton {
            objectName: "logoButton"
            iconName: "image"
            text: card.f.logoButton || "Logo hochladen"
            onClicked: logoDialog.open()
        }
        Image {
            objectName: "logoImage"
            visible: card.settings !== null && card.settings.hasLogo
            // As the documents print it: a phone's JPEG turned by its EXIF orientation.
            source: card.settings ? UprightImages.source(card.settings.logoBytes) : ""
            Layout.preferredHeight: 40
            Layout.preferredWidth: implicitHeight > 0 ? implicitWidth * 40 / implicitHeight : 0
            fillMode: Image.PreserveAspectFit
            asynchronous: true
        }
        ToolButton {
            objectName: "logoRemove"
            visible: card.settings !== null && card.settings.hasLogo
            contentItem: Icon {
                name: "delete"
            }
            ToolTip.text: "Logo entfernen"
            ToolTip.visible: hovered
            onClicked: card.settings.removeLogo()
        }
    }
    Label {
        objectName: "logoError"
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        visible: text.length > 0
        text: card.settings ? card.settings.logoError : ""
        color: AppTheme.theme.error
        font.pixelSize: 12
    }

    OpenFileDialog {
        id: logoDialog
        objectName: "logoDialog"
        title: "Logo wählen (PNG oder JPG)"
        fileMode: OpenFileDialog.OpenFile
        nameFilters: ["Bilder (*.png *.jpg *.jpeg)"]
        onAccepted: card.settings.chooseLogo(selectedFile)
    }
}
