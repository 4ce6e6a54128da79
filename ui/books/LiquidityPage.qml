import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// "Liquiditätsvorschau": eight weeks from this week's Monday, every expected
// payment under its week. Writes nothing; the typed balance lives as long
// as the page.
Page {
    id: page
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property StoreContext storeContext: null
    readonly property alias liquidity: liquidityState
    implicitWidth: 1000
    implicitHeight: 700

    LiquidityPageState {
        id: liquidityState
        storeContext: page.storeContext
    }

    // One dense row: leading text, title and subtitle, the amount at its end.
    component CashRow: RowLayout {
        id: row
        property string leading
        property string title
        property string subtitle
        property string value
        property bool negative: false
        property bool bold: false
        Layout.fillWidth: true
        spacing: 12
        Label {
            visible: row.leading.length > 0
            text: row.leading
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                visible: row.subtitle.length > 0
                text: row.subtitle
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: AppTheme.theme.onSurfaceVariant
                wrapMode: Text.Wrap
            }
        }
        Label {
            text: row.value
            font.weight: row.bold ? Font.Bold : Font.DemiBold
            color: row.negative ? AppTheme.theme.error : AppTheme.theme.onSurface
        }
    }

    header: ToolBar {
        Material.foreground: AppTheme.theme.onSurface
        background: Rectangle {
            implicitHeight: 56
            color: AppTheme.theme.surfaceContainer
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: AppTheme.theme.outlineVariant
            }
        }
        RowLayout {
            anchors.fill: parent
            spacing: 4
            BackButton {
                objectName: "backButton"
                page: page
            }
            Label {
                objectName: "pageTitle"
                Layout.leftMargin: 12
                Layout.fillWidth: true
                text: "Liquiditätsvorschau"
                font.pixelSize: 18
                font.weight: Font.Medium
            }
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 12
        clip: true
        contentWidth: availableWidth
        ColumnLayout {
            width: scroll.availableWidth
            spacing: 8
            SectionCard {
                Layout.fillWidth: true
                title: "Ausgangslage"
                Flow {
                    Layout.fillWidth: true
                    spacing: 16
                    DecimalField {
                        objectName: "liquidityBalance"
                        measure: "amount"
                        width: 260
                        label: "Kontostand heute"
                        suffix: "€"
                        negativeAllowed: true
                        value: liquidityState.balance
                        onEdited: v => liquidityState.setBalance(v)
                    }
                    Label {
                        objectName: "liquidityDefault"
                        width: Math.min(implicitWidth, parent.width)
                        text: liquidityState.defaultHint
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                    }
                    Label {
                        objectName: "liquidityLowest"
                        text: liquidityState.lowest
                        font.weight: Font.DemiBold
                        color: liquidityState.lowestNegative ? AppTheme.theme.error : AppTheme.theme.onSurface
                    }
                }
            }
            Repeater {
                model: liquidityState.weeks
                delegate: Pane {
                    id: week
                    required property var modelData
                    objectName: "week:" + modelData.index
                    Layout.fillWidth: true
                    padding: 16
                    // The same hairline card as the section above, without its title row.
                    background: Rectangle {
                        color: week.Material.backgroundColor
                        radius: 12
                        border.width: 1
                        border.color: Qt.alpha(week.Material.foreground, 0.12)
                    }
                    ColumnLayout {
                        width: week.availableWidth
                        spacing: 8
                        CashRow {
                            objectName: "weekRow:" + week.modelData.index
                            title: week.modelData.title
                            subtitle: week.modelData.subtitle
                            value: week.modelData.balance
                            negative: week.modelData.negative
                            bold: true
                            TapHandler {
                                onTapped: liquidityState.toggleWeek(week.modelData.index)
                            }
                        }
                        Repeater {
                            model: week.modelData.items
                            delegate: CashRow {
                                required property var modelData
                                leading: modelData.date
                                title: modelData.title
                                subtitle: modelData.subtitle
                                value: modelData.amount
                                negative: modelData.negative
                            }
                        }
                    }
                }
            }
            Label {
                Layout.fillWidth: true
                Layout.bottomMargin: 16
                text: "Annahmen: Rechnungen gehen zum Fälligkeitsdatum ein, überfällige in dieser Woche. Ausgaben ohne Fälligkeit 14 Tage nach Belegdatum. Umsatzsteuer monatlich am 10. des Folgemonats ohne Dauerfristverlängerung, geschätzt aus den erfassten Belegen. Löhne, Miete und Leasing nur, soweit sie als wiederkehrende Ausgaben angelegt sind."
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: AppTheme.theme.onSurfaceVariant
            }
        }
    }
}
