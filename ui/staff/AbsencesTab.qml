import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The tab "Abwesenheiten": the year's vacation account, the carry-over and
// the absences of the year.
ListView {
    id: tab
    property AbsencesTabModel absences: null
    property bool canWrite: false
    signal addAbsence
    signal editAbsence(string id)
    clip: true
    leftMargin: 24
    rightMargin: 24
    topMargin: 16
    bottomMargin: 24
    model: absences ? absences.rows : []

    header: ColumnLayout {
        width: tab.width - tab.leftMargin - tab.rightMargin
        spacing: 8
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.pixelSize: 12
            opacity: 0.75
            text: "Anspruch aus den Urlaubstagen im Jahr, genommen und geplant aus den eingetragenen Urlauben."
        }
        SectionCard {
            Layout.fillWidth: true
            title: tab.absences ? tab.absences.title : ""
            trailing: FilledButton {
                objectName: "addAbsence"
                visible: tab.canWrite
                text: "Abwesenheit eintragen"
                icon.name: "add"
                onClicked: tab.addAbsence()
            }
            Flow {
                Layout.fillWidth: true
                spacing: 16
                Repeater {
                    model: tab.absences ? tab.absences.figures : []
                    delegate: Label {
                        required property var modelData
                        text: modelData.text
                        font.weight: modelData.bold ? Font.Bold : Font.Normal
                        color: modelData.negative ? AppTheme.theme.error : AppTheme.theme.onSurface
                    }
                }
            }
            DecimalField {
                objectName: "carryOver"
                measure: "quantity"
                visible: tab.canWrite
                Layout.preferredWidth: 150
                Layout.fillWidth: false
                label: tab.absences ? tab.absences.carryLabel : ""
                value: tab.absences ? tab.absences.carryOver : ""
                onEdited: v => tab.absences.setCarryOver(v)
            }
        }
        Label {
            objectName: "noAbsences"
            visible: tab.count === 0
            text: "Keine Abwesenheiten in diesem Jahr."
            opacity: 0.75
        }
    }

    delegate: ItemDelegate {
        id: row
        required property var modelData
        required property int index
        objectName: "absenceRow:" + index
        width: tab.width - tab.leftMargin - tab.rightMargin
        enabled: tab.canWrite
        onClicked: tab.editAbsence(modelData.id)
        contentItem: RowLayout {
            spacing: 12
            Icon {
                name: row.modelData.icon
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label {
                    Layout.fillWidth: true
                    text: row.modelData.title
                    elide: Text.ElideRight
                    color: AppTheme.theme.onSurface
                }
                Label {
                    Layout.fillWidth: true
                    text: row.modelData.subtitle
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    opacity: 0.75
                }
            }
        }
    }

    footer: Label {
        width: tab.width - tab.leftMargin - tab.rightMargin
        topPadding: 12
        wrapMode: Text.Wrap
        font.pixelSize: 12
        opacity: 0.75
        text: tab.absences ? tab.absences.footnote : ""
    }
}
