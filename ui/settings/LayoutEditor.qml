import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// The design of every document PDF, in the page's card "Belegdesign (Layout)". Each control
// hands a new layout to the page's working copy; "Speichern" of the page
// keeps it. A measure counts once its edit ends, so typing "30" is not
// clamped at the "3".
ColumnLayout {
    id: section
    objectName: "layoutEditor"
    spacing: 8
    property SettingsModel settingsModel: null
    property StoreContext storeContext: null
    readonly property var l: editor.layout
    property KachelTheme theme: AppTheme.theme

    LayoutEditorModel {
        id: editor
        settingsModel: section.settingsModel
        storeContext: section.storeContext
    }

    component GroupTitle: Label {
        font.pixelSize: 14
        font.weight: Font.Medium
        Layout.topMargin: 6
    }
    component Drop: ColumnLayout {
        id: drop
        property string key
        property string label
        property int fieldWidth: 230
        spacing: 2
        Label {
            text: drop.label
            font.pixelSize: 12
        }
        DropDown {
            objectName: "layout:" + drop.key
            // Never narrower than its longest choice.
            implicitContentWidthPolicy: ComboBox.WidestText
            Layout.preferredWidth: Math.max(drop.fieldWidth, implicitWidth)
            textRole: "label"
            valueRole: "value"
            model: editor.options(drop.key)
            currentIndex: entryOf(section.l[drop.key])
            onChosen: (index, value) => editor.setChoice(drop.key, value)
        }
    }
    component Measure: DecimalField {
        id: measure
        property string key
        property int fieldWidth: suffix === "pt" ? 130 : 110
        objectName: "layout:" + key
        Layout.preferredWidth: fieldWidth
        negativeAllowed: true
        value: section.l[key] || ""
        property string pending: value
        onEdited: v => pending = v
        onFinished: editor.setMeasure(key, pending)
    }
    // A filter chip: filled while the flag is on, in colours readable in every palette.
    component Chip: AbstractButton {
        id: chip
        property string key
        objectName: "layout:" + key
        checkable: true
        checked: section.l[key] === true
        padding: 8
        leftPadding: 12
        rightPadding: 12
        onClicked: editor.setFlag(key, checked)
        contentItem: RowLayout {
            spacing: 6
            Icon {
                visible: chip.checked
                name: "check"
                size: 16
                color: section.theme.onFilled
            }
            Label {
                text: chip.text
                color: chip.checked ? section.theme.onFilled : AppTheme.theme.onSurface
            }
        }
        background: Rectangle {
            radius: 8
            color: chip.checked ? section.theme.filled : "transparent"
            border.width: chip.checked ? 0 : 1
            border.color: AppTheme.theme.outline
        }
    }

    GroupTitle {
        text: "Vorlage"
    }
    Flow {
        Layout.fillWidth: true
        spacing: 12
        Drop {
            key: "style"
            label: "Aufbau"
            fieldWidth: 240
        }
        Drop {
            key: "font"
            label: "Schrift"
            fieldWidth: 150
        }
        Button {
            objectName: "layoutClassic"
            text: "Klassische Vorlage einstellen"
            flat: true
            onClicked: editor.classicPreset()
        }
    }

    GroupTitle {
        text: "Farbe und Logo"
    }
    Flow {
        Layout.fillWidth: true
        spacing: 12
        Repeater {
            model: editor.swatches
            delegate: AbstractButton {
                id: swatch
                required property var modelData
                objectName: "swatch:" + modelData.name
                width: 28
                height: 28
                ToolTip.text: modelData.name
                ToolTip.visible: hovered
                onClicked: editor.setAccent(modelData.colour)
                background: Rectangle {
                    radius: 14
                    color: swatch.modelData.colour
                    border.width: section.l.accentColor === swatch.modelData.colour ? 3 : 1
                    border.color: AppTheme.theme.onSurface
                }
            }
        }
        Drop {
            key: "logoPosition"
            label: "Logo-Position"
            fieldWidth: 150
        }
        Measure {
            key: "logoHeightMm"
            label: "Logo-Höhe"
            suffix: "mm"
        }
        Label {
            visible: !editor.hasLogo
            text: "Logo oben unter „Firma“ hochladen."
            color: AppTheme.theme.onSurfaceVariant
        }
    }

    GroupTitle {
        text: "Briefpapier"
    }
    Flow {
        Layout.fillWidth: true
        spacing: 12
        Button {
            objectName: "letterheadUpload"
            text: editor.hasLetterhead ? "Briefpapier ersetzen" : "Briefpapier hochladen"
            onClicked: letterheadDialog.open()
        }
        Image {
            visible: editor.hasLetterhead
            // Turned as the documents print it.
            source: UprightImages.source(editor.letterheadBytes)
            height: 60
            fillMode: Image.PreserveAspectFit
            sourceSize.height: 120
        }
        ToolButton {
            objectName: "letterheadRemove"
            visible: editor.hasLetterhead
            contentItem: Icon {
                name: "delete"
            }
            ToolTip.text: "Briefpapier entfernen"
            ToolTip.visible: hovered
            onClicked: editor.clearLetterhead()
        }
        Chip {
            visible: editor.hasLetterhead
            key: "letterheadFirstPageOnly"
            text: "nur auf Seite 1"
        }
        Chip {
            visible: editor.hasLetterhead
            key: "hideHeaderWithLetterhead"
            text: "eigenen Kopf und Fuß weglassen"
        }
        Label {
            visible: !editor.hasLetterhead
            width: Math.min(section.width - 32, 520)
            wrapMode: Text.Wrap
            text: "A4-Seite als PDF (die erste Seite wird übernommen) oder als Bild, z. B. 2480 × 3508 Pixel."
            color: AppTheme.theme.onSurfaceVariant
        }
    }

    GroupTitle {
        text: "Seite und Anschriftfeld"
    }
    Flow {
        Layout.fillWidth: true
        spacing: 12
        Measure {
            key: "marginLeftMm"
            label: "Rand links"
            suffix: "mm"
        }
        Measure {
            key: "marginRightMm"
            label: "Rand rechts"
            suffix: "mm"
        }
        Measure {
            key: "marginTopMm"
            label: "Rand oben"
            suffix: "mm"
        }
        Measure {
            key: "marginBottomMm"
            label: "Rand unten"
            suffix: "mm"
        }
        Measure {
            key: "addressTopMm"
            label: "Anschrift von oben"
            suffix: "mm"
            fieldWidth: 150
        }
        Measure {
            key: "addressLeftMm"
            label: "Anschrift Einzug"
            suffix: "mm"
            fieldWidth: 150
        }
        Chip {
            key: "senderLine"
            text: "Rücksendeangabe"
        }
        Chip {
            key: "foldMarks"
            text: "Falz- und Lochmarken"
        }
    }

    GroupTitle {
        text: "Positionen und Schrift"
    }
    Flow {
        Layout.fillWidth: true
        spacing: 12
        Chip {
            key: "showPosColumn"
            text: "Spalte Pos."
        }
        Chip {
            key: "showUnitColumn"
            text: "Spalte Einheit"
        }
        Drop {
            key: "taxColumn"
            label: "Spalte USt"
        }
        Measure {
            key: "tableFontSize"
            label: "Schrift Positionen"
            suffix: "pt"
        }
        Measure {
            key: "textFontSize"
            label: "Schrift Kopf-/Fußtext"
            suffix: "pt"
        }
    }

    GroupTitle {
        text: "Fußzeile und Folgeseiten"
    }
    Flow {
        Layout.fillWidth: true
        spacing: 12
        Drop {
            key: "footer"
            label: "Fußzeile"
            fieldWidth: 200
        }
        Chip {
            key: "pageNumbers"
            text: "Seitenzahl"
        }
        Chip {
            key: "docIdOnFollowPages"
            text: "Belegkennung auf Folgeseiten"
        }
        Chip {
            key: "offerSignature"
            text: "Unterschriftsfeld unter Angeboten"
        }
    }

    Flow {
        Layout.fillWidth: true
        Layout.topMargin: 8
        spacing: 12
        Button {
            objectName: "layoutPreview"
            text: "Vorschau mit Beispielrechnung"
            highlighted: true
            onClicked: {
                const job = editor.preview();
                if (!job || !ShellScope.shell)
                    return;
                ShellScope.shell.showPdf("Vorschau Belegdesign", (deliver, fail) => {
                        job.done.connect(deliver);
                        job.failed.connect(fail);
                        job.start();
                    }, "Vorschau.pdf");
            }
        }
        Button {
            objectName: "layoutReset"
            text: "Auf Standard zurücksetzen"
            flat: true
            onClicked: editor.reset()
        }
    }

    OpenFileDialog {
        id: letterheadDialog
        objectName: "letterheadDialog"
        title: "Briefpapier wählen (A4 als PDF, PNG oder JPG)"
        fileMode: OpenFileDialog.OpenFile
        nameFilters: ["Briefpapier (*.pdf *.png *.jpg *.jpeg)"]
        onAccepted: editor.chooseLetterhead(selectedFile)
    }
}
