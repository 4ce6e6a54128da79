import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Korvane.Shell

// One employee over the main window, in five tabs for one month at a time.
Page {
    id: page
    // The theme's accent in its controls, also where no window sets it.
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property StoreContext storeContext: null
    property string employeeId: ""
    readonly property alias employee: pageModel
    readonly property alias tabs: tabs
    readonly property alias timeDialog: timeDialog
    readonly property alias absenceDialog: absenceDialog
    readonly property alias payslipDialog: payslipDialog
    readonly property alias masterDialog: masterDialog
    readonly property alias saveDialog: saveDialog
    readonly property alias importer: importer
    readonly property alias importDialog: importDialog
    readonly property alias importFileDialog: importFile
    readonly property alias confirm: confirm

    EmployeePageModel {
        id: pageModel
        storeContext: page.storeContext
        employeeId: page.employeeId
        onAsk: (id, kind, content) => confirm.show(id, content)
        onCloseNow: {
            if (ShellScope.shell)
                ShellScope.shell.closePage(page);
        }
    }

    ConfirmDialog {
        id: confirm
        property int questionId: 0
        objectName: "employeeConfirm"
        function show(id, content) {
            questionId = id;
            title = content.title;
            message = content.message;
            ok = content.ok;
            danger = content.danger === true;
            ask();
        }
        onFinished: ok => pageModel.answer(questionId, ok)
    }
    SaveBytesDialog {
        id: saveDialog
        objectName: "employeeSaveDialog"
        notice: ShellScope.shell ? ShellScope.shell.notice : null
    }
    function offer(fileName, bytes) {
        saveDialog.fileName = fileName;
        saveDialog.bytes = bytes;
        saveDialog.open();
    }
    Connections {
        target: pageModel.times
        function onSaveFile(fileName: string, bytes: var) {
            page.offer(fileName, bytes);
        }
    }

    WorkTimeDialog {
        id: timeDialog
        objectName: "workTimeDialog"
        parent: Overlay.overlay
        storeContext: page.storeContext
    }
    AbsenceDialog {
        id: absenceDialog
        objectName: "absenceDialog"
        parent: Overlay.overlay
        storeContext: page.storeContext
    }
    PayslipDialog {
        id: payslipDialog
        objectName: "payslipDialog"
        parent: Overlay.overlay
        storeContext: page.storeContext
    }
    EmployeeMasterDialog {
        id: masterDialog
        objectName: "employeeMasterDialog"
        parent: Overlay.overlay
        storeContext: page.storeContext
    }
    TimeImportModel {
        id: importer
        storeContext: page.storeContext
        onReviewReady: importDialog.open()
    }
    OpenFileDialog {
        id: importFile
        objectName: "employeeImportFile"
        title: "Stundenzettel oder Arbeitszeitnachweis (Excel, CSV, PDF)"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Stundenzettel (*.xlsx *.csv *.txt *.pdf)"]
        onAccepted: importer.start(selectedFile, page.employeeId)
    }
    TimeImportDialog {
        id: importDialog
        objectName: "employeeImportDialog"
        parent: Overlay.overlay
        importer: importer
    }

    // A plain bar like the document editor's.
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
                objectName: "employeeBack"
                page: page
            }
            Label {
                objectName: "employeeTitle"
                text: pageModel.name
                font.pixelSize: 18
                font.weight: Font.Medium
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            MonthBar {
                objectName: "employeeMonthBar"
                visible: pageModel.found
                title: pageModel.monthTitle
                onPrevious: pageModel.previousMonth()
                onNext: pageModel.nextMonth()
            }
        }
    }

    Label {
        objectName: "employeeMissing"
        visible: !pageModel.found
        anchors.centerIn: parent
        text: "Mitarbeiter nicht gefunden"
    }

    ColumnLayout {
        visible: pageModel.found
        anchors.fill: parent
        spacing: 0
        TabBar {
            id: tabs
            objectName: "employeeTabs"
            Layout.fillWidth: true
            Repeater {
                model: ["Zeiten", "Abwesenheiten", "Lohn", "Prüfung", "Stammdaten"]
                delegate: TabButton {
                    required property string modelData
                    objectName: "tab:" + modelData
                    text: modelData
                    width: implicitWidth
                }
            }
        }
        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex
            TimesTab {
                objectName: "timesTab"
                times: pageModel.times
                canWrite: pageModel.canWrite
                onAddTime: timeDialog.openFor(page.employeeId, "")
                onEditTime: id => timeDialog.openFor(page.employeeId, id)
                onImportTimes: importFile.open()
            }
            AbsencesTab {
                objectName: "absencesTab"
                absences: pageModel.absences
                canWrite: pageModel.canWrite
                onAddAbsence: absenceDialog.openFor(page.employeeId, "")
                onEditAbsence: id => absenceDialog.openFor(page.employeeId, id)
            }
            PayTab {
                objectName: "payTab"
                pay: pageModel.pay
                canWrite: pageModel.canWrite
                onAddPayslip: payslipDialog.openFor(page.employeeId, "", pageModel.month)
                onEditPayslip: id => payslipDialog.openFor(page.employeeId, id, pageModel.month)
            }
            ChecksTab {
                objectName: "checksTab"
                checks: pageModel.checks
            }
            MasterDataTab {
                objectName: "masterTab"
                master: pageModel.master
                canWrite: pageModel.canWrite
                onEdit: masterDialog.openFor(page.employeeId)
                onRemove: pageModel.removeEmployee()
            }
        }
    }
}
