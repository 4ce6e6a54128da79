import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Korvane.Shell

// The destination "Mitarbeiter": the overview of the shown month, the
// monthly plan, and the ways to a new employee, the time import and the
// report to the payroll office.
Item {
    id: page
    // The theme's accent in its controls, also where no window sets it.
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property int destination: -1
    property string title
    property ShellModel model: null
    property KachelTheme theme: null
    property StoreContext storeContext: null
    readonly property alias staff: staffModel
    readonly property alias masterDialog: masterDialog
    readonly property alias importer: importer
    readonly property alias importDialog: importDialog
    readonly property alias importFileDialog: importFile
    readonly property alias payrollDialog: payrollDialog
    readonly property alias tabs: tabs

    // The number of a card's findings; the tooltip lists the first six.
    component IssueChip: Rectangle {
        id: chip
        property int count: 0
        property string tip
        objectName: "staffIssues"
        radius: 8
        implicitWidth: issueRow.implicitWidth + 16
        implicitHeight: 28
        color: "transparent"
        border.width: 1
        border.color: AppTheme.theme.outline
        RowLayout {
            id: issueRow
            anchors.centerIn: parent
            spacing: 4
            Icon {
                name: "warning"
                size: 16
                color: AppTheme.theme.error
            }
            Label {
                text: chip.count
            }
        }
        HoverHandler {
            id: issueHover
        }
        ToolTip.visible: issueHover.hovered
        ToolTip.text: chip.tip
    }

    StaffPageModel {
        id: staffModel
        storeContext: page.storeContext
    }

    // The employee page over the main window.
    function openEmployee(employeeId) {
        if (!ShellScope.shell)
            return null;
        return ShellScope.shell.push(Qt.resolvedUrl("EmployeePage.qml"), {
                "storeContext": page.storeContext,
                "employeeId": employeeId
            });
    }

    EmployeeMasterDialog {
        id: masterDialog
        objectName: "staffMasterDialog"
        parent: Overlay.overlay
        storeContext: page.storeContext
        onFinished: savedId => {
            if (savedId !== "")
                page.openEmployee(savedId);
        }
    }
    TimeImportModel {
        id: importer
        storeContext: page.storeContext
        onReviewReady: importDialog.open()
    }
    OpenFileDialog {
        id: importFile
        objectName: "staffImportFile"
        title: "Stundenzettel oder Arbeitszeitnachweis (Excel, CSV, PDF)"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Stundenzettel (*.xlsx *.csv *.txt *.pdf)"]
        onAccepted: importer.start(selectedFile, "")
    }
    TimeImportDialog {
        id: importDialog
        objectName: "staffImportDialog"
        parent: Overlay.overlay
        importer: importer
    }
    PayrollReportDialog {
        id: payrollDialog
        objectName: "payrollDialog"
        parent: Overlay.overlay
        storeContext: page.storeContext
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 20
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            MenuButton {
                objectName: "menuButton"
            }
            Label {
                objectName: "pageTitle"
                text: "Mitarbeiter"
                font.pixelSize: 30
                font.weight: 800
                Layout.fillWidth: true
                elide: Text.ElideRight
                color: page.theme ? page.theme.onSurface : "black"
            }
            ToolButton {
                objectName: "staffImport"
                visible: staffModel.canRead && staffModel.canWrite
                enabled: !importer.busy
                contentItem: Icon {
                    name: "upload"
                }
                ToolTip.text: "Stunden importieren (Excel, CSV, PDF mit Spalte Mitarbeiter)"
                ToolTip.visible: hovered
                onClicked: importFile.open()
            }
            ToolButton {
                objectName: "staffPayroll"
                visible: staffModel.canRead
                contentItem: Icon {
                    name: "outgoing_mail"
                }
                ToolTip.text: "Lohnmeldung an das Lohnbüro"
                ToolTip.visible: hovered
                onClicked: payrollDialog.openFor(staffModel.month)
            }
            MonthBar {
                objectName: "staffMonthBar"
                visible: staffModel.canRead
                title: staffModel.monthTitle
                onPrevious: staffModel.previousMonth()
                onNext: staffModel.nextMonth()
            }
        }

        TabBar {
            id: tabs
            objectName: "staffTabs"
            visible: staffModel.canRead
            Layout.fillWidth: true
            TabButton {
                objectName: "tabOverview"
                text: "Übersicht"
                width: implicitWidth
            }
            TabButton {
                objectName: "tabPlan"
                text: "Monatsplan"
                width: implicitWidth
            }
        }

        StackLayout {
            visible: staffModel.canRead
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            ListView {
                id: cards
                objectName: "pageFlick"
                clip: true
                model: staffModel.cards
                spacing: 4
                header: Item {
                    width: ListView.view.width
                    height: staffModel.cards.length > 0 ? 44 : 0
                    visible: staffModel.cards.length > 0
                    FilterChip {
                        objectName: "staffFormer"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: "auch Ausgeschiedene"
                        selected: staffModel.showFormer
                        onClicked: staffModel.showFormer = !staffModel.showFormer
                    }
                }
                delegate: ItemDelegate {
                    id: card
                    required property var modelData
                    required property int index
                    objectName: "staffCard:" + index
                    width: ListView.view.width
                    onClicked: page.openEmployee(modelData.id)
                    contentItem: RowLayout {
                        spacing: 12
                        Rectangle {
                            implicitWidth: 40
                            implicitHeight: 40
                            radius: 20
                            color: AppTheme.theme.secondaryContainer
                            Label {
                                anchors.centerIn: parent
                                text: card.modelData.initial
                                font.pixelSize: 16
                                color: AppTheme.theme.onSecondaryContainer
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Label {
                                Layout.fillWidth: true
                                text: card.modelData.title
                                elide: Text.ElideRight
                            }
                            Label {
                                objectName: "staffCardSubtitle"
                                Layout.fillWidth: true
                                text: card.modelData.subtitle
                                wrapMode: Text.Wrap
                                font.pixelSize: 12
                                opacity: 0.75
                            }
                        }
                        IssueChip {
                            visible: card.modelData.issues > 0
                            count: card.modelData.issues
                            tip: card.modelData.issueTip
                        }
                    }
                }
                footer: Item {
                    height: 88
                }
                EmptyState {
                    objectName: "staffEmpty"
                    anchors.fill: parent
                    visible: staffModel.cards.length === 0
                    icon: "badge"
                    text: "Noch keine Mitarbeiter. Zeiten, Urlaub und Lohnabrechnungen werden je Mitarbeiter geführt."
                }
            }

            TeamMonth {
                objectName: "teamMonth"
                team: staffModel.team
            }
        }

        EmptyState {
            objectName: "staffLocked"
            visible: !staffModel.canRead
            Layout.fillWidth: true
            Layout.fillHeight: true
            icon: "lock"
            text: "Keine Berechtigung für Personaldaten."
        }
    }

    FilledButton {
        objectName: "newEmployee"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        visible: staffModel.canRead && staffModel.canWrite
        text: "Mitarbeiter anlegen"
        icon.name: "person_add"
        onClicked: masterDialog.openNew(staffModel.today())
    }
}
