import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// "Controlling": a fiscal year from the ledger, by project or cost centre,
// and its key figures; only the shown tab computes.
Page {
    id: page
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property StoreContext storeContext: null
    readonly property alias controlling: controllingState
    readonly property alias centersDialog: centersDialog
    readonly property alias budgetDialog: budgetDialog
    implicitWidth: 1000
    implicitHeight: 700

    ControllingPageState {
        id: controllingState
        storeContext: page.storeContext
    }
    BudgetPlanDialog {
        id: budgetDialog
        objectName: "budgetPlanDialog"
        parent: Overlay.overlay
        storeContext: page.storeContext
    }
    CostCentersDialog {
        id: centersDialog
        objectName: "costCentersDialog"
        parent: Overlay.overlay
        storeContext: page.storeContext
    }

    // A paragraph that says where the figures come from.
    component Hint: Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: AppTheme.theme.onSurfaceVariant
    }
    // One dense row: title and subtitle, the amount at its end.
    component FigureRow: RowLayout {
        id: figure
        property string title
        property string subtitle
        property string value
        property bool negative: false
        property bool bold: false
        property bool positiveAccent: false
        property string leading
        Layout.fillWidth: true
        spacing: 12
        Label {
            visible: figure.leading.length > 0
            text: figure.leading
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                Layout.fillWidth: true
                text: figure.title
                textFormat: Text.PlainText
                font.weight: figure.bold ? Font.Bold : Font.Normal
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                visible: figure.subtitle.length > 0
                text: figure.subtitle
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: AppTheme.theme.onSurfaceVariant
                wrapMode: Text.Wrap
            }
        }
        Label {
            text: figure.value
            font.weight: Font.DemiBold
            color: figure.negative ? AppTheme.theme.error : figure.positiveAccent ? AppTheme.theme.accent : AppTheme.theme.onSurface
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
                text: "Controlling"
                font.pixelSize: 18
                font.weight: Font.Medium
            }
            DropDown {
                objectName: "controllingYear"
                Layout.preferredWidth: 220
                model: controllingState.years
                textRole: "label"
                valueRole: "value"
                currentIndex: Math.max(0, controllingState.years.findIndex(y => y.value === controllingState.year))
                onChosen: (index, value) => controllingState.year = value
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 12
        spacing: 8
        TabBar {
            id: tabs
            objectName: "controllingTabs"
            Layout.fillWidth: true
            onCurrentIndexChanged: controllingState.tab = currentIndex
            TabButton {
                objectName: "tabCosts"
                text: "Projekte und Kostenstellen"
                width: implicitWidth
            }
            TabButton {
                objectName: "tabPlan"
                text: "Plan gegen Ist"
                width: implicitWidth
            }
            TabButton {
                objectName: "tabCash"
                text: "Liquidität 12 Monate"
                width: implicitWidth
            }
            TabButton {
                objectName: "tabKpis"
                text: "Kennzahlen"
                width: implicitWidth
            }
        }
        // The tab the state shows, also when it is set from elsewhere.
        Binding {
            target: tabs
            property: "currentIndex"
            value: controllingState.tab
        }
        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: availableWidth
            ColumnLayout {
                width: scroll.availableWidth
                spacing: 10
                // "Projekte und Kostenstellen"
                Flow {
                    visible: controllingState.tab === 0
                    Layout.fillWidth: true
                    spacing: 8
                    Button {
                        objectName: "groupProjects"
                        text: "Projekte (KOST1)"
                        checkable: true
                        checked: !controllingState.byCostCenter
                        onClicked: controllingState.byCostCenter = false
                    }
                    Button {
                        objectName: "groupCenters"
                        text: "Kostenstellen (KOST2)"
                        checkable: true
                        checked: controllingState.byCostCenter
                        onClicked: controllingState.byCostCenter = true
                    }
                    Button {
                        objectName: "editCenters"
                        visible: controllingState.canEditCenters
                        flat: true
                        text: "Kostenstellen pflegen"
                        icon.name: "edit"
                        onClicked: centersDialog.openEditor()
                    }
                }
                Hint {
                    visible: controllingState.tab === 0
                    text: "Erlöse und Kosten aus den Erfolgskonten des Hauptbuchs. Projekte kommen über die Projektnummer an Rechnungen und Ausgaben, Kostenstellen über das Feld KOST2 an Ausgaben und freien Buchungen. Die Nachkalkulation mit Stunden steht unter „Nachkalkulation je Projekt“."
                }
                Label {
                    objectName: "noPostings"
                    visible: controllingState.tab === 0 && controllingState.costRows.length === 0
                    text: "Keine Buchungen im Wirtschaftsjahr."
                }
                Repeater {
                    model: controllingState.tab === 0 ? controllingState.costRows : []
                    delegate: FigureRow {
                        required property var modelData
                        objectName: "costRow:" + modelData.key
                        title: modelData.title
                        subtitle: modelData.subtitle
                        value: modelData.result
                        negative: modelData.negative
                    }
                }
                // "Plan gegen Ist"
                Hint {
                    visible: controllingState.tab === 1
                    text: "Jahresplan je BWA-Gruppe (netto). „Ist“ und „Plan bis heute“ reichen bis zum laufenden Monat, die Hochrechnung ist Ist plus Plan der restlichen Monate. Abweichung positiv = besser als geplant."
                }
                Flow {
                    visible: controllingState.tab === 1 && controllingState.canEditPlan
                    Layout.fillWidth: true
                    spacing: 8
                    FilledButton {
                        objectName: "editPlan"
                        text: "Plan " + controllingState.year + " bearbeiten"
                        icon.name: "edit_calendar"
                        onClicked: budgetDialog.openFor(controllingState.year)
                    }
                    Button {
                        objectName: "copyLastYear"
                        visible: controllingState.canCopyLastYear
                        text: "Ist des Vorjahres als Plan"
                        icon.name: "content_copy"
                        onClicked: controllingState.copyLastYear()
                    }
                }
                Repeater {
                    model: controllingState.tab === 1 ? controllingState.planRows : []
                    delegate: FigureRow {
                        required property var modelData
                        title: modelData.title
                        subtitle: modelData.subtitle
                        value: modelData.variance
                        negative: modelData.negative
                        bold: modelData.total
                        positiveAccent: true
                    }
                }
                // "Liquidität 12 Monate"
                Flow {
                    visible: controllingState.tab === 2
                    Layout.fillWidth: true
                    spacing: 12
                    DecimalField {
                        objectName: "cashBalance"
                        measure: "amount"
                        width: 260
                        label: "Kontostand heute (Bank und Kasse)"
                        suffix: "€"
                        negativeAllowed: true
                        value: controllingState.balance
                        onEdited: v => controllingState.setBalance(v)
                    }
                    CheckBox {
                        objectName: "includePlan"
                        text: "Plan einrechnen (ab dem 3. Monat)"
                        checked: controllingState.includePlan
                        onToggled: controllingState.includePlan = checked
                    }
                    Label {
                        objectName: "cashLowest"
                        text: controllingState.lowest
                        font.weight: Font.DemiBold
                        color: controllingState.lowestNegative ? AppTheme.theme.error : AppTheme.theme.onSurface
                    }
                }
                Hint {
                    visible: controllingState.tab === 2
                    text: "Offene Rechnungen und Ausgaben zum Fälligkeitsdatum, wiederkehrende Rechnungen und Ausgaben, geschätzte Umsatzsteuer. Mit Plan: geplante Erlöse brutto (19 %) minus geplante Kosten ohne Abschreibungen, ab dem dritten Monat, wenn die offenen Posten auslaufen. Der Kontostand kommt aus dem Hauptbuch (Bank- und Kassenkonten), er lässt sich überschreiben."
                }
                Repeater {
                    model: controllingState.tab === 2 ? controllingState.cashRows : []
                    delegate: FigureRow {
                        required property var modelData
                        leading: modelData.month
                        title: modelData.title
                        value: modelData.balance
                        negative: modelData.negative
                    }
                }
                // "Kennzahlen"
                Hint {
                    visible: controllingState.tab === 3
                    text: controllingState.kpiHint
                }
                Repeater {
                    model: controllingState.tab === 3 ? controllingState.kpiRows : []
                    delegate: FigureRow {
                        required property var modelData
                        title: modelData.title
                        subtitle: modelData.subtitle
                        value: modelData.value
                    }
                }
            }
        }
    }
}
