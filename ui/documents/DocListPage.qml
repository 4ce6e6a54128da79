import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The page of one group of documents: search, status chips, further filters,
// the totals line and the rows; the new document of the group, the exports
// and, for invoices, the dunning proposals.
Item {
    id: page
    property int destination: -1
    property string title
    property ShellModel model: null
    property KachelTheme theme: null
    property StoreContext storeContext: null
    property bool moreFilters: false
    readonly property alias list: docs

    DocListModel {
        id: docs
        storeContext: page.storeContext
        group: page.destination === 1 ? "offers" : page.destination === 2 ? "orders" : "invoices"
    }

    function has(d) {
        return d instanceof Date && !isNaN(d.getTime());
    }
    function exportAs(kind) {
        if (kind === "csv") {
            saveDialog.fileName = docs.csvFileName();
            saveDialog.bytes = docs.csvBytes();
            saveDialog.open();
            return;
        }
        const job = docs.pdfJob();
        if (!job || !ShellScope.shell)
            return;
        ShellScope.shell.showPdf(docs.groupLabel, (deliver, fail) => {
                job.done.connect(deliver);
                job.failed.connect(fail);
                job.start();
            }, docs.pdfFileName());
    }

    SaveBytesDialog {
        id: saveDialog
        objectName: "listSaveDialog"
        notice: ShellScope.shell ? ShellScope.shell.notice : null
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
                text: docs.groupLabel
                font.pixelSize: 30
                font.weight: 800
                Layout.fillWidth: true
                elide: Text.ElideRight
                color: page.theme ? page.theme.onSurface : "black"
            }
            Button {
                objectName: "dunningButton"
                visible: docs.invoices && docs.dunningAvailable
                flat: true
                text: docs.dunningLabel
                icon.name: "notifications"
                onClicked: docs.openDunning(page)
            }
            ToolButton {
                objectName: "exportButton"
                contentItem: Icon {
                    name: "download"
                }
                ToolTip.text: "Liste exportieren"
                ToolTip.visible: hovered
                onClicked: exportMenu.open()
                FitMenu {
                    id: exportMenu
                    MenuItem {
                        objectName: "exportCsv"
                        text: "Liste als CSV (Excel)"
                        onTriggered: page.exportAs("csv")
                    }
                    MenuItem {
                        objectName: "exportPdf"
                        text: "Liste als PDF"
                        onTriggered: page.exportAs("pdf")
                    }
                }
            }
        }

        SearchHeader {
            objectName: "listSearch"
            Layout.fillWidth: true
            Layout.leftMargin: -16
            Layout.rightMargin: -16
            hint: "Nummer, Kunde, Betreff, Position, Betrag"
            onSearched: text => docs.searchText = text
        }

        Flow {
            Layout.fillWidth: true
            spacing: 6
            Repeater {
                model: docs.statusChips
                delegate: FilterChip {
                    required property var modelData
                    objectName: "chip:" + modelData.value
                    selected: modelData.selected
                    text: modelData.label
                    onClicked: docs.statusFilter = modelData.value
                }
            }
            FilterChip {
                objectName: "moreFilters"
                text: page.moreFilters ? "Weniger Filter" : "Weitere Filter"
                iconName: page.moreFilters ? "expand_less" : "tune"
                onClicked: page.moreFilters = !page.moreFilters
            }
            Button {
                objectName: "resetFilters"
                visible: docs.hasFilters
                flat: true
                text: "Filter zurücksetzen"
                onClicked: docs.resetFilters()
            }
        }

        Flow {
            visible: page.moreFilters
            Layout.fillWidth: true
            spacing: 8
            ColumnLayout {
                width: 220
                spacing: 2
                Label {
                    text: "Kunde"
                    font.pixelSize: 12
                }
                DropDown {
                    objectName: "filterCustomer"
                    Layout.fillWidth: true
                    model: docs.customers
                    textRole: "name"
                    valueRole: "id"
                    currentIndex: Math.max(0, entryOf(docs.contactId))
                    onChosen: (index, value) => docs.contactId = value
                }
            }
            ColumnLayout {
                visible: docs.projects.length > 0
                width: 220
                spacing: 2
                Label {
                    text: "Projekt"
                    font.pixelSize: 12
                }
                DropDown {
                    objectName: "filterProject"
                    Layout.fillWidth: true
                    model: docs.projects
                    textRole: "name"
                    valueRole: "id"
                    currentIndex: Math.max(0, entryOf(docs.projectId))
                    onChosen: (index, value) => docs.projectId = value
                }
            }
            DateField {
                width: 150
                label: "Datum von"
                clearable: true
                value: docs.dateFrom
                hasValue: page.has(docs.dateFrom)
                onPicked: d => docs.setDateFrom(d)
                onCleared: docs.setDateFrom(new Date(NaN))
            }
            DateField {
                width: 150
                label: "bis"
                clearable: true
                value: docs.dateTo
                hasValue: page.has(docs.dateTo)
                onPicked: d => docs.setDateTo(d)
                onCleared: docs.setDateTo(new Date(NaN))
            }
            Repeater {
                model: [["monat", "Monat"], ["quartal", "Quartal"], ["jahr", "Jahr"], ["vorjahr", "Vorjahr"]]
                delegate: FilterChip {
                    required property var modelData
                    text: modelData[1]
                    onClicked: docs.setPeriod(modelData[0])
                }
            }
            DecimalField {
                measure: "amount"
                width: 130
                label: "Betrag ab"
                suffix: "€"
                value: docs.minAmount
                onEdited: v => docs.minAmount = v
            }
            DecimalField {
                measure: "amount"
                width: 130
                label: "bis"
                suffix: "€"
                value: docs.maxAmount
                onEdited: v => docs.maxAmount = v
            }
            ColumnLayout {
                width: 240
                spacing: 2
                Label {
                    text: "Sortierung"
                    font.pixelSize: 12
                }
                DropDown {
                    objectName: "listSort"
                    Layout.fillWidth: true
                    model: docs.sorts
                    textRole: "label"
                    valueRole: "value"
                    currentIndex: Math.max(0, entryOf(docs.sort))
                    onChosen: (index, value) => docs.sort = value
                }
            }
        }

        Label {
            objectName: "totalsLine"
            Layout.fillWidth: true
            text: docs.totalsLine
            opacity: 0.8
        }

        ListView {
            id: rows
            objectName: "pageFlick"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            // Rows are made as they come into view, none ahead in the background:
            // a filter that resets the list meanwhile makes Qt warn about the row.
            cacheBuffer: 0
            model: docs
            delegate: DocTile {
            }
            footer: Item {
                height: 88
            }
            EmptyState {
                anchors.fill: parent
                visible: docs.count === 0
                icon: "description"
                text: docs.emptyText
            }
        }
    }

    FilledButton {
        objectName: "newDocument"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        visible: page.model ? !page.model.readOnly : true
        text: docs.newTypeLabel
        icon.name: "add"
        onClicked: {
            if (ShellScope.shell)
                ShellScope.shell.newDoc(docs.newType);
        }
    }
}
