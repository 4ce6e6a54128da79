import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The tab "Lohn": the year's payslips from the payroll office and their totals.
ListView {
    id: tab
    property PayTabModel pay: null
    property bool canWrite: false
    signal addPayslip
    signal editPayslip(string id)
    clip: true
    leftMargin: 24
    rightMargin: 24
    topMargin: 16
    bottomMargin: 24
    model: pay ? pay.rows : []

    header: ColumnLayout {
        width: tab.width - tab.leftMargin - tab.rightMargin
        spacing: 8
        SectionCard {
            Layout.fillWidth: true
            title: tab.pay ? tab.pay.title : ""
            trailing: FilledButton {
                objectName: "addPayslip"
                visible: tab.canWrite
                text: "Lohnabrechnung erfassen"
                icon.name: "add"
                onClicked: tab.addPayslip()
            }
            Flow {
                Layout.fillWidth: true
                spacing: 16
                Repeater {
                    model: tab.pay ? tab.pay.figures : []
                    delegate: Label {
                        required property var modelData
                        text: modelData.text
                        font.weight: modelData.bold ? Font.Bold : Font.Normal
                    }
                }
            }
            Label {
                objectName: "payHint"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.pixelSize: 12
                opacity: 0.75
                text: tab.pay ? tab.pay.hint : ""
            }
        }
        Label {
            objectName: "noPayslips"
            visible: tab.count === 0
            text: "Keine Lohnabrechnungen in diesem Jahr."
            opacity: 0.75
        }
    }

    delegate: ItemDelegate {
        id: row
        required property var modelData
        required property int index
        objectName: "payslipRow:" + index
        width: tab.width - tab.leftMargin - tab.rightMargin
        enabled: tab.canWrite
        onClicked: tab.editPayslip(modelData.id)
        contentItem: RowLayout {
            spacing: 12
            Label {
                Layout.preferredWidth: 70
                text: row.modelData.leading
                color: AppTheme.theme.onSurface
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
                    visible: text !== ""
                    text: row.modelData.subtitle
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    opacity: 0.75
                }
            }
        }
    }
}
