import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The tab "Prüfung": the findings of the year up to today, by kind.
Flickable {
    id: tab
    property ChecksTabModel checks: null
    clip: true
    contentHeight: column.implicitHeight + 40
    ColumnLayout {
        id: column
        x: 24
        y: 16
        width: tab.width - 48
        spacing: 8
        Label {
            objectName: "checksTitle"
            text: tab.checks ? tab.checks.title : ""
            font.pixelSize: 16
            font.weight: Font.Medium
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.pixelSize: 12
            opacity: 0.75
            text: "Hinweise nach ArbZG (§§ 3, 4, 5, 9), MiLoG, Minijob-Grenze (§ 8 SGB IV) und BUrlG. Sie ersetzen keine arbeitsrechtliche Prüfung im Einzelfall."
        }
        Label {
            objectName: "noFindings"
            visible: tab.checks && tab.checks.groups.length === 0
            text: "Keine Auffälligkeiten."
        }
        Repeater {
            model: tab.checks ? tab.checks.groups : []
            delegate: ColumnLayout {
                id: group
                required property var modelData
                Layout.fillWidth: true
                spacing: 2
                Label {
                    objectName: "findingHeading"
                    text: group.modelData.heading
                    font.weight: Font.DemiBold
                    topPadding: 8
                }
                Repeater {
                    model: group.modelData.lines
                    delegate: Label {
                        required property string modelData
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: modelData
                    }
                }
            }
        }
    }
}
