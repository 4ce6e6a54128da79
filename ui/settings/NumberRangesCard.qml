import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Nummernkreise": format and next number per sequence, the number each
// would give today, and under a row what "Speichern" would refuse.
SectionCard {
    id: card
    property SettingsModel settings: null
    readonly property var ranges: settings ? settings.numberRanges : []
    title: "Nummernkreise"

    Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: AppTheme.theme.onSurfaceVariant
        text: "Platzhalter: %YYYY Jahr, %YY Jahr zweistellig, %MM Monat, %NUMBER fortlaufende Nummer (%NUMBER4 = vierstellig mit Nullen). Rechnungen, Abschlags- und Schlussrechnungen teilen sich einen Nummernkreis."
    }
    // By count, so that typing into a row keeps its inputs.
    Repeater {
        model: card.ranges.length
        delegate: ColumnLayout {
            id: row
            required property int index
            readonly property var r: card.ranges[index] || ({})
            objectName: "range:" + (r.key || "")
            Layout.fillWidth: true
            spacing: 2
            Flow {
                Layout.fillWidth: true
                spacing: 12
                Label {
                    width: 170
                    height: 48
                    verticalAlignment: Text.AlignVCenter
                    text: row.r.label || ""
                    wrapMode: Text.Wrap
                }
                TextIn {
                    objectName: "rangeFormat"
                    width: 200
                    label: "Format"
                    value: row.r.format || ""
                    onEdited: t => card.settings.setNumberFormat(row.r.key, t)
                }
                TextIn {
                    objectName: "rangeNext"
                    width: 200
                    label: "nächste Nummer"
                    value: row.r.next || ""
                    onEdited: t => card.settings.setNextNumber(row.r.key, t)
                }
                Label {
                    objectName: "rangePreview"
                    height: 48
                    verticalAlignment: Text.AlignVCenter
                    text: row.r.preview || ""
                }
            }
            Label {
                objectName: "rangeError"
                visible: (row.r.error || "") !== ""
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: AppTheme.theme.error
                font.pixelSize: 12
                text: row.r.error || ""
            }
        }
    }
}
