import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// Colour mode and accent colour of this device.
SectionCard {
    id: section
    // The theme's accent in its controls, also where no window sets it.
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    // The repository whose device preferences the section shows and stores.
    property StoreContext storeContext: null
    property AppearanceModel model: AppearanceModel {
        storeContext: section.storeContext
    }
    title: "Darstellung (nur dieses Gerät)"

    // A segmented choice; the stored mode is the selected segment. Flat
    // segments, since raised buttons draw their fill through a shader effect
    // that the software renderer leaves out.
    Rectangle {
        implicitWidth: segments.implicitWidth + 2
        implicitHeight: segments.implicitHeight + 2
        radius: height / 2
        color: "transparent"
        border.width: 1
        border.color: AppTheme.theme.outlineVariant
        Row {
            id: segments
            anchors.centerIn: parent
            Repeater {
                model: [
                    { "label": "Wie System", "icon": "brightness_auto", "mode": "system" },
                    { "label": "Hell", "icon": "light_mode", "mode": "light" },
                    { "label": "Dunkel", "icon": "dark_mode", "mode": "dark" }
                ]
                delegate: Button {
                    id: segment
                    required property var modelData
                    objectName: "mode:" + modelData.mode
                    flat: true
                    checkable: true
                    checked: section.model.themeMode === segment.modelData.mode
                    topInset: 0
                    bottomInset: 0
                    onClicked: section.model.chooseMode(segment.modelData.mode)
                    background: Rectangle {
                        implicitHeight: 40
                        radius: 20
                        color: segment.checked ? Qt.alpha(section.Material.accent, 0.18) : "transparent"
                    }
                    contentItem: Row {
                        spacing: 6
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: segment.checked ? "check" : segment.modelData.icon
                            size: 18
                            color: section.Material.foreground
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: segment.modelData.label
                        }
                    }
                }
            }
        }
    }
    Label {
        text: "Akzentfarbe"
        font.pixelSize: 14
        font.weight: Font.Medium
    }
    Flow {
        Layout.fillWidth: true
        spacing: 12
        Repeater {
            model: section.model.swatches
            delegate: Rectangle {
                id: swatch
                required property var modelData
                required property int index
                objectName: "swatch:" + index
                width: 40
                height: 40
                radius: 20
                color: modelData.colour
                border.width: modelData.selected ? 3 : 1
                border.color: modelData.selected ? section.Material.foreground : AppTheme.theme.outlineVariant
                Icon {
                    anchors.centerIn: parent
                    visible: swatch.modelData.selected
                    name: "check"
                    size: 20
                    color: "white"
                }
                ToolTip.text: modelData.name
                ToolTip.visible: hover.hovered
                HoverHandler {
                    id: hover
                }
                TapHandler {
                    onTapped: section.model.chooseSwatch(swatch.index)
                }
            }
        }
        Column {
            Label {
                text: "Eigene Farbe (Hex)"
                font.pixelSize: 12
            }
            TextField {
                objectName: "accent-hex"
                width: 150
                placeholderText: "#0E7C7B"
                text: section.model.hexText
                onTextEdited: section.model.hexText = text
                onAccepted: section.model.applyHex()
            }
        }
        Button {
            flat: true
            text: "Übernehmen"
            onClicked: section.model.applyHex()
        }
        Button {
            flat: true
            visible: section.model.hasAccent
            text: "Zurücksetzen"
            onClicked: section.model.reset()
        }
    }
    Label {
        visible: section.model.hexError.length > 0
        text: section.model.hexError
        color: AppTheme.theme.error
        font.pixelSize: 12
    }
    Label {
        objectName: "appearanceSaveError"
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        visible: section.model.saveError.length > 0
        text: section.model.saveError
        color: AppTheme.theme.error
        font.pixelSize: 12
    }
    Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: "Die Farbe wirkt in der App. Belege (PDF) behalten ihr eigenes Layout aus dem Belegdesign."
        font.pixelSize: 12
        opacity: 0.75
    }
}
