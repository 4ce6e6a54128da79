import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// "Änderungsprotokoll": every recorded change, newest first, filtered by
// area, days and text; the filtered list as CSV.
Page {
    id: page
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property StoreContext storeContext: null
    readonly property alias log: logModel
    readonly property alias saveDialog: saveDialog
    implicitWidth: 1000
    implicitHeight: 700

    AuditLogPageModel {
        id: logModel
        storeContext: page.storeContext
    }
    BooksSaveDialog {
        id: saveDialog
        objectName: "auditSaveDialog"
        storeContext: page.storeContext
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
                text: logModel.title
                font.pixelSize: 18
                font.weight: Font.Medium
                elide: Text.ElideRight
            }
            Button {
                objectName: "auditCsv"
                flat: true
                enabled: logModel.count > 0
                text: "Als CSV exportieren"
                icon.name: "download"
                onClicked: saveDialog.offer(logModel.csvName(), logModel.csvBytes())
            }
        }
    }

    BusyIndicator {
        objectName: "auditLoading"
        anchors.centerIn: parent
        running: logModel.loading
        visible: logModel.loading
    }
    Label {
        objectName: "auditError"
        anchors.centerIn: parent
        width: Math.min(560, parent.width - 48)
        visible: logModel.error.length > 0
        text: logModel.error
        color: AppTheme.theme.error
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 12
        spacing: 8
        visible: !logModel.loading && logModel.error.length === 0

        Flow {
            Layout.fillWidth: true
            spacing: 12
            ColumnLayout {
                spacing: 2
                Label {
                    text: "Bereich"
                    font.pixelSize: 12
                }
                DropDown {
                    objectName: "auditArea"
                    Layout.preferredWidth: 200
                    model: logModel.areas
                    textRole: "label"
                    valueRole: "value"
                    currentIndex: Math.max(0, entryOf(logModel.area))
                    onChosen: (index, value) => logModel.area = value
                }
            }
            DateField {
                objectName: "auditFrom"
                width: 160
                label: "von"
                clearable: true
                value: logModel.from
                hasValue: !isNaN(logModel.from.getTime())
                onPicked: d => logModel.setFrom(d)
                onCleared: logModel.clearFrom()
            }
            DateField {
                objectName: "auditTo"
                width: 160
                label: "bis"
                clearable: true
                value: logModel.to
                hasValue: !isNaN(logModel.to.getTime())
                onPicked: d => logModel.setTo(d)
                onCleared: logModel.clearTo()
            }
            SearchHeader {
                objectName: "auditSearch"
                width: 340
                hint: "Suche (Nummer, Text, Benutzer)"
                onSearched: text => logModel.search = text
            }
        }
        Rectangle {
            Layout.fillWidth: true
            height: 1
            color: AppTheme.theme.outlineVariant
        }
        ListView {
            objectName: "auditList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            // Rows are made as they come into view, none ahead in the background:
            // a filter that resets the list meanwhile makes Qt warn about the row.
            cacheBuffer: 0
            model: logModel
            delegate: BookRowDelegate {
                leadingWidth: 130
            }
            Label {
                anchors.centerIn: parent
                visible: logModel.count === 0
                text: "Keine Einträge in dieser Auswahl."
            }
        }
    }
}
