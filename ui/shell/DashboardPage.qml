import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// The first destination: greeting, the set-up banner while the firm's data
// are incomplete, the tile grid, the further to-dos, overdue invoices and
// drafts, and the charts. The figures arrive after the first frame and again
// after each change of the repository; until then the tiles stand empty.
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
    readonly property DashboardModel dashboard: dash
    readonly property KachelTheme k: theme ? theme : AppTheme.theme
    readonly property real windowWidth: Window.window ? Window.window.width : width
    readonly property real margin: flick.width < 672 ? 16 : 28
    readonly property string arrangement: dash.arrangement(flick.width - 2 * margin)
    readonly property real gap: arrangement === "narrow" ? 12 : 14
    readonly property var tiles: dash.tiles

    DashboardModel {
        id: dash
        storeContext: page.storeContext
    }
    // The figures come once a frame of the page is on screen.
    Connections {
        target: page.Window.window
        enabled: !dash.ready
        function onFrameSwapped() {
            dash.start();
        }
    }
    Component.onCompleted: if (!page.Window.window)
        dash.start()

    TaskDialog {
        id: taskDialog
        storeContext: page.storeContext
    }

    function navigate(index: int) {
        if (page.model)
            page.model.index = index;
    }
    function openDoc(id: string) {
        if (ShellScope.shell)
            ShellScope.shell.openDoc(id);
    }
    function newDoc(type: string) {
        if (ShellScope.shell)
            ShellScope.shell.newDoc(type);
    }
    function openTodo(index: int) {
        const t = dash.openTodo(index);
        if (t.target === "doc")
            openDoc(t.docId);
        else if (t.target === "task")
            taskDialog.openFor(t.taskId, "", "");
        else if (t.target === "dunning")
            dash.openDunning(page);
        else if (t.target === "destination")
            navigate(t.destination);
        else if (t.target === "inspection" && !dash.openInspectionOffer(page, t.contactId) && ShellScope.shell)
            ShellScope.shell.editContact(t.contactId);
    }
    function action(name: string) {
        if (name === "invoice" || name === "offer")
            newDoc(name);
        else if (name === "bank")
            navigate(7);
        else if (name === "task")
            taskDialog.openFor("", "", "");
    }
    function pairOf(name: string): var {
        if (name === "accent")
            return [k.accent, k.onAccent];
        if (name === "soft")
            return [k.soft, k.onSoft];
        return [k.surfaceContainerHigh, k.onSurface];
    }

    Flickable {
        id: flick
        objectName: "pageFlick"
        anchors.fill: parent
        clip: true
        contentHeight: column.implicitHeight + 56
        ColumnLayout {
            id: column
            x: page.margin
            y: 24
            width: flick.width - 2 * x
            spacing: 14

            // Greeting and date, search and "Neu".
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                BackButton {
                    objectName: "backButton"
                    page: page
                }
                MenuButton {
                    objectName: "menuButton"
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        objectName: "greeting"
                        text: dash.greeting
                        font.pixelSize: 32
                        font.weight: 800
                        color: page.k.onSurface
                    }
                    Label {
                        Layout.fillWidth: true
                        text: dash.dateLine
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: page.k.onSurface
                    }
                }
                Rectangle {
                    objectName: "searchField"
                    visible: page.windowWidth >= 900
                    implicitWidth: 240
                    implicitHeight: 44
                    radius: 22
                    color: page.k.lowest
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        spacing: 8
                        Icon {
                            name: "search"
                            size: 20
                        }
                        Label {
                            Layout.fillWidth: true
                            text: "Suchen"
                            color: page.k.onSurfaceVariant
                        }
                        Label {
                            text: "Strg K"
                            font.pixelSize: 12
                            color: page.k.onSurfaceVariant
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: if (ShellScope.shell)
                            ShellScope.shell.openSearch()
                    }
                }
                Rectangle {
                    id: newButton
                    objectName: "newButton"
                    implicitWidth: newRow.implicitWidth + 36
                    implicitHeight: 44
                    radius: 22
                    color: page.k.dark
                    RowLayout {
                        id: newRow
                        anchors.centerIn: parent
                        spacing: 6
                        Icon {
                            name: "add"
                            size: 20
                            color: page.k.onDark
                        }
                        Label {
                            text: "Neu"
                            font.weight: 700
                            color: page.k.onDark
                        }
                    }
                    MouseArea {
                        id: newMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: newMenu.popup(newButton, 0, newButton.height)
                    }
                    ToolTip.text: "Neu anlegen"
                    ToolTip.visible: newMouse.containsMouse
                    FitMenu {
                        id: newMenu
                        objectName: "newMenu"
                        MenuItem {
                            text: "Rechnung"
                            icon.name: "receipt_long"
                            onTriggered: page.newDoc("invoice")
                        }
                        MenuItem {
                            text: "Angebot"
                            onTriggered: page.newDoc("offer")
                        }
                        MenuItem {
                            text: "Aufgabe"
                            onTriggered: taskDialog.openFor("", "", "")
                        }
                    }
                }
            }

            // The firm's master data or bank account are missing.
            DashTile {
                objectName: "setupBanner"
                visible: dash.setupNeeded
                Layout.fillWidth: true
                implicitHeight: bannerRow.implicitHeight + 2 * padding
                color: page.k.tertiaryContainer
                foreground: page.k.onTertiaryContainer
                clickable: true
                onTapped: page.navigate(10)
                RowLayout {
                    id: bannerRow
                    width: parent.width
                    spacing: 14
                    Icon {
                        name: "settings"
                        color: page.k.onTertiaryContainer
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            text: "Ersteinrichtung"
                            font.weight: 700
                            color: page.k.onTertiaryContainer
                        }
                        Label {
                            Layout.fillWidth: true
                            text: "Firmendaten, Steuernummer bzw. USt-IdNr. und Bankverbindung eintragen. Erst dann lassen sich Belege abschließen."
                            wrapMode: Text.Wrap
                            color: page.k.onTertiaryContainer
                        }
                    }
                    FilledButton {
                        visible: page.windowWidth >= 900
                        text: "Einstellungen"
                        onClicked: page.navigate(10)
                    }
                    Icon {
                        visible: page.windowWidth < 900
                        name: "chevron_right"
                        color: page.k.onTertiaryContainer
                    }
                }
            }

            // The tile grid in the arrangement of its width.
            Loader {
                objectName: "tileGrid"
                Layout.fillWidth: true
                Layout.preferredHeight: item ? item.implicitHeight : 0
                sourceComponent: page.arrangement === "wide" ? wideGrid : page.arrangement === "medium" ? mediumGrid : narrowGrid
            }

            SectionCard {
                objectName: "moreTodos"
                visible: dash.todoCount > 4
                Layout.fillWidth: true
                Layout.topMargin: 6
                title: "Weitere Aufgaben (" + (dash.todoCount - 4) + ")"
                Repeater {
                    model: dash.todos.slice(4, 19)
                    delegate: ItemDelegate {
                        id: more
                        required property var modelData
                        required property int index
                        Layout.fillWidth: true
                        onClicked: page.openTodo(index + 4)
                        contentItem: RowLayout {
                            spacing: 12
                            Icon {
                                name: more.modelData.icon
                                size: 20
                            }
                            Label {
                                Layout.fillWidth: true
                                text: more.modelData.text
                                elide: Text.ElideRight
                            }
                            Label {
                                visible: !more.modelData.hasTask && more.modelData.amount !== ""
                                text: more.modelData.amount
                                color: page.k.onSurfaceVariant
                            }
                            DoneButton {
                                visible: more.modelData.hasTask
                                onClicked: dash.done(more.index + 4)
                            }
                        }
                    }
                }
            }

            SectionCard {
                objectName: "overdueList"
                visible: dash.overdueRows.length > 0
                Layout.fillWidth: true
                title: "Überfällige Rechnungen"
                Repeater {
                    model: dash.overdueRows
                    delegate: DocTile {
                        required property var modelData
                        Layout.fillWidth: true
                        docId: modelData.docId
                        title: modelData.title
                        subtitle: modelData.subtitle
                        status: modelData.status
                        overdue: modelData.overdue
                        expired: modelData.expired
                        amount: modelData.amount
                        openText: modelData.openText
                    }
                }
            }

            SectionCard {
                objectName: "draftList"
                visible: dash.draftRows.length > 0
                Layout.fillWidth: true
                title: "Entwürfe"
                Repeater {
                    model: dash.draftRows
                    delegate: DocTile {
                        required property var modelData
                        Layout.fillWidth: true
                        docId: modelData.docId
                        title: modelData.title
                        subtitle: modelData.subtitle
                        status: modelData.status
                        overdue: modelData.overdue
                        expired: modelData.expired
                        amount: modelData.amount
                        openText: modelData.openText
                    }
                }
            }

            DashboardCharts {
                objectName: "dashboardCharts"
                visible: dash.hasDocs
                Layout.fillWidth: true
                storeContext: page.storeContext
                active: dash.ready && dash.hasDocs
                source: dash
                windowWidth: page.windowWidth
            }

            EmptyState {
                objectName: "welcome"
                visible: dash.ready && !dash.hasDocs
                Layout.fillWidth: true
                icon: "waving_hand"
                text: "Willkommen. Legen Sie in den Einstellungen Ihre Firmendaten an und schreiben Sie dann Ihr erstes Angebot oder Ihre erste Rechnung."
            }
        }
    }

    // ---- Arrangements ----

    Component {
        id: wideGrid
        Column {
            id: grid
            readonly property real g: page.gap
            readonly property real unit: (column.width - 2 * g) / 6
            readonly property real third: (column.width - 2 * g) / 3
            readonly property real half: (third - g) / 2
            spacing: g
            Row {
                spacing: grid.g
                Loader { width: 2 * grid.unit; height: 300; sourceComponent: receivablesTile }
                Loader { width: 3 * grid.unit; height: 300; sourceComponent: revenueTile }
                Loader { width: grid.unit; height: 300; sourceComponent: paymentsTile }
            }
            Row {
                spacing: grid.g
                Column {
                    spacing: grid.g
                    Row {
                        spacing: grid.g
                        Loader { width: grid.half; height: 153; sourceComponent: overdueTile }
                        Loader { width: grid.half; height: 153; sourceComponent: offersTile }
                    }
                    Loader { width: grid.third; height: 153; sourceComponent: actionsTile }
                }
                Loader { width: grid.third; height: 320; sourceComponent: todosTile }
                Column {
                    spacing: grid.g
                    Loader { width: grid.third; height: 320 - 153 - grid.g; sourceComponent: projectTile }
                    Row {
                        spacing: grid.g
                        Loader { width: grid.half; height: 153; sourceComponent: smallATile }
                        Loader { width: grid.half; height: 153; sourceComponent: smallBTile }
                    }
                }
            }
        }
    }

    Component {
        id: mediumGrid
        Column {
            id: grid
            readonly property real w: column.width
            readonly property real g: page.gap
            readonly property real fifth: (w - g) / 5
            readonly property real quarter: (w - 3 * g) / 4
            readonly property real half: (w - g) / 2
            spacing: g
            Row {
                spacing: grid.g
                Loader { width: 3 * grid.fifth; height: 290; sourceComponent: receivablesTile }
                Loader { width: 2 * grid.fifth; height: 290; sourceComponent: paymentsTile }
            }
            Loader { width: grid.w; height: 270; sourceComponent: revenueTile }
            Row {
                spacing: grid.g
                Loader { width: grid.quarter; height: 160; sourceComponent: overdueTile }
                Loader { width: grid.quarter; height: 160; sourceComponent: offersTile }
                Loader { width: grid.quarter; height: 160; sourceComponent: smallATile }
                Loader { width: grid.quarter; height: 160; sourceComponent: smallBTile }
            }
            Row {
                spacing: grid.g
                Loader { width: grid.half; height: 320; sourceComponent: todosTile }
                Column {
                    spacing: grid.g
                    Loader { width: grid.half; height: 320 - 150 - grid.g; sourceComponent: projectTile }
                    Loader { width: grid.half; height: 150; sourceComponent: actionsTile }
                }
            }
        }
    }

    Component {
        id: narrowGrid
        Column {
            id: grid
            readonly property real w: column.width
            readonly property real g: page.gap
            readonly property real half: (w - g) / 2
            spacing: g
            Loader { width: grid.w; height: 236; sourceComponent: receivablesTile }
            Row {
                spacing: grid.g
                Loader { width: grid.half; height: 140; sourceComponent: overdueTile }
                Loader { width: grid.half; height: 140; sourceComponent: offersTile }
            }
            Loader { width: grid.w; height: 260; sourceComponent: revenueTile }
            Loader { width: grid.w; height: 118; sourceComponent: actionsTile }
            Loader { width: grid.w; height: 290; sourceComponent: todosTile }
            Loader { width: grid.w; height: 150; sourceComponent: projectTile }
            Row {
                spacing: grid.g
                Loader { width: grid.half; height: 150; sourceComponent: smallATile }
                Loader { width: grid.half; height: 150; sourceComponent: smallBTile }
            }
            Loader { width: grid.w; height: 230; sourceComponent: paymentsTile }
        }
    }

    // ---- Tiles ----

    Component {
        id: receivablesTile
        DashTile {
            id: tile
            objectName: "receivablesTile"
            readonly property var data: page.tiles.receivables || {}
            readonly property var debtors: data.debtors || []
            color: page.k.dark
            foreground: page.k.onDark
            clickable: true
            onTapped: page.navigate(3)
            ColumnLayout {
                anchors.fill: parent
                spacing: 6
                DashLabel {
                    text: "Offene Forderungen"
                    color: tile.foreground
                }
                DashFigure {
                    objectName: "receivablesTotal"
                    Layout.fillWidth: true
                    text: tile.data.total || ""
                    color: tile.foreground
                }
                Repeater {
                    model: tile.debtors
                    delegate: ColumnLayout {
                        id: debtor
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 3
                        RowLayout {
                            Layout.fillWidth: true
                            Label {
                                Layout.fillWidth: true
                                text: debtor.modelData.name
                                elide: Text.ElideRight
                                font.pixelSize: 13
                                color: tile.foreground
                            }
                            Label {
                                text: debtor.modelData.amount
                                font.pixelSize: 13
                                font.weight: 600
                                color: tile.foreground
                            }
                        }
                        DashBar {
                            Layout.fillWidth: true
                            implicitHeight: 6
                            value: debtor.modelData.fraction
                            fill: Qt.alpha(page.k.highlight, debtor.modelData.opacity)
                            color: Qt.alpha(page.k.onDark, 0.16)
                        }
                    }
                }
                Label {
                    visible: tile.debtors.length === 0 && dash.ready
                    text: "Keine offenen Forderungen."
                    color: tile.foreground
                    opacity: 0.85
                }
                Label {
                    objectName: "receivablesCredits"
                    visible: (tile.data.credits || "") !== ""
                    Layout.fillWidth: true
                    text: tile.data.credits || ""
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    color: tile.foreground
                    opacity: 0.85
                }
                Item {
                    Layout.fillHeight: true
                }
            }
        }
    }

    Component {
        id: revenueTile
        DashTile {
            id: tile
            objectName: "revenueTile"
            readonly property var data: page.tiles.revenue || {}
            color: page.k.lowest
            clickable: true
            onTapped: page.navigate(3)
            ColumnLayout {
                anchors.fill: parent
                spacing: 4
                RowLayout {
                    Layout.fillWidth: true
                    DashLabel {
                        Layout.fillWidth: true
                        text: tile.data.label || ""
                        color: tile.foreground
                    }
                    DashPill {
                        visible: (tile.data.pill || "") !== ""
                        text: tile.data.pill || ""
                        color: page.k.soft
                        foreground: page.k.onSoft
                    }
                }
                DashFigure {
                    Layout.fillWidth: true
                    big: false
                    text: tile.data.total || ""
                    color: tile.foreground
                }
                Row {
                    visible: (tile.data.best || "") !== ""
                    spacing: 0
                    Label {
                        text: "Bester Monat "
                        font.pixelSize: 13
                        color: page.k.onSurfaceVariant
                    }
                    Label {
                        text: tile.data.best || ""
                        font.pixelSize: 13
                        font.weight: 700
                        color: page.k.onSoft
                    }
                }
                DashArea {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    values: tile.data.values || []
                    curve: tile.data.curve || []
                    lineColor: page.k.accent
                    gridColor: page.k.outlineVariant
                    labelColor: page.k.onSurfaceVariant
                    currentColor: page.k.onSoft
                    surfaceColor: page.k.lowest
                }
            }
        }
    }

    Component {
        id: paymentsTile
        DashTile {
            id: tile
            objectName: "paymentsTile"
            readonly property var data: page.tiles.payments || {}
            color: page.k.lowest
            clickable: (data.destination || -1) >= 0
            onTapped: page.navigate(data.destination)
            ColumnLayout {
                anchors.fill: parent
                spacing: 4
                DashLabel {
                    Layout.fillWidth: true
                    lines: 2
                    text: tile.data.label || ""
                    color: tile.foreground
                }
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    DashRing {
                        objectName: "paymentsRing"
                        anchors.centerIn: parent
                        width: Math.min(120, parent.width, parent.height)
                        height: width
                        value: tile.data.share || 0
                        fill: page.k.accent
                        track: page.k.soft
                    }
                    Label {
                        objectName: "paymentsPercent"
                        anchors.centerIn: parent
                        text: tile.data.percent || ""
                        font.pixelSize: 18
                        font.weight: 800
                        color: tile.foreground
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: tile.data.received || ""
                    font.weight: 600
                    elide: Text.ElideRight
                    color: tile.foreground
                }
                Label {
                    objectName: "paymentsInvoiced"
                    Layout.fillWidth: true
                    text: tile.data.invoiced || ""
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: page.k.onSurfaceVariant
                }
                Label {
                    objectName: "unassignedLine"
                    Layout.fillWidth: true
                    visible: (tile.data.unassigned || "") !== ""
                    text: tile.data.unassigned || ""
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: page.k.error
                }
            }
        }
    }

    Component {
        id: overdueTile
        DashTile {
            id: tile
            objectName: "overdueTile"
            readonly property var data: page.tiles.overdue || {}
            color: page.k.accent
            foreground: page.k.onAccent
            clickable: true
            onTapped: {
                if (tile.data.any && dash.dunningAvailable())
                    dash.openDunning(page);
                else
                    page.navigate(3);
            }
            ColumnLayout {
                anchors.fill: parent
                spacing: 2
                DashLabel {
                    text: "Überfällig"
                    color: tile.foreground
                }
                Item {
                    Layout.fillHeight: true
                }
                DashFigure {
                    Layout.fillWidth: true
                    text: tile.data.count || ""
                    color: tile.foreground
                }
                Label {
                    Layout.fillWidth: true
                    text: tile.data.sum || ""
                    elide: Text.ElideRight
                    color: tile.foreground
                }
            }
        }
    }

    Component {
        id: offersTile
        DashTile {
            id: tile
            objectName: "offersTile"
            readonly property var data: page.tiles.offers || {}
            color: page.k.sand
            foreground: page.k.onSand
            clickable: true
            onTapped: page.navigate(1)
            ColumnLayout {
                anchors.fill: parent
                spacing: 2
                DashLabel {
                    text: "Offene Angebote"
                    color: tile.foreground
                }
                Item {
                    Layout.fillHeight: true
                }
                DashFigure {
                    Layout.fillWidth: true
                    text: tile.data.count || ""
                    color: tile.foreground
                }
                Label {
                    Layout.fillWidth: true
                    text: tile.data.sum || ""
                    elide: Text.ElideRight
                    color: tile.foreground
                }
            }
        }
    }

    Component {
        id: actionsTile
        DashTile {
            id: tile
            objectName: "actionsTile"
            color: page.k.lowest
            padding: 12
            RowLayout {
                anchors.fill: parent
                spacing: 4
                Repeater {
                    model: page.tiles.actions || []
                    delegate: Item {
                        id: act
                        required property var modelData
                        readonly property var pair: page.pairOf(modelData.colors)
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.preferredWidth: 1
                        Column {
                            anchors.centerIn: parent
                            width: parent.width
                            spacing: 6
                            Rectangle {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 48
                                height: 48
                                radius: 24
                                color: act.pair[0]
                                Icon {
                                    anchors.centerIn: parent
                                    name: act.modelData.icon
                                    color: act.pair[1]
                                }
                            }
                            Label {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: act.modelData.caption
                                font.pixelSize: 12
                                font.weight: 600
                                elide: Text.ElideRight
                                color: page.k.onSurface
                            }
                        }
                        MouseArea {
                            objectName: "action-" + act.modelData.action
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: page.action(act.modelData.action)
                        }
                    }
                }
            }
        }
    }

    Component {
        id: todosTile
        DashTile {
            id: tile
            objectName: "todosTile"
            color: page.k.lowest
            ColumnLayout {
                anchors.fill: parent
                spacing: 8
                DashLabel {
                    text: dash.todoCount > 0 ? "Zu erledigen (" + dash.todoCount + ")" : "Zu erledigen"
                    color: tile.foreground
                }
                Label {
                    visible: dash.ready && dash.todoCount === 0
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: "Alles erledigt."
                    color: page.k.onSurfaceVariant
                }
                Repeater {
                    model: dash.todos.slice(0, 4)
                    delegate: Item {
                        id: row
                        required property var modelData
                        required property int index
                        readonly property var pair: index === 0 ? [page.k.accent, page.k.onAccent] : index === 1 ? [page.k.soft, page.k.onSoft] : [page.k.surfaceContainerHigh, page.k.onSurfaceVariant]
                        Layout.fillWidth: true
                        implicitHeight: 48
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: page.openTodo(row.index)
                        }
                        RowLayout {
                            anchors.fill: parent
                            spacing: 12
                            Rectangle {
                                implicitWidth: 40
                                implicitHeight: 40
                                radius: 14
                                color: row.pair[0]
                                Icon {
                                    anchors.centerIn: parent
                                    name: row.modelData.icon
                                    size: 20
                                    color: row.pair[1]
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                Label {
                                    Layout.fillWidth: true
                                    text: row.modelData.text
                                    font.weight: 700
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    color: tile.foreground
                                }
                                Label {
                                    visible: row.modelData.amount !== ""
                                    text: row.modelData.amount
                                    font.pixelSize: 12
                                    color: page.k.onSurfaceVariant
                                }
                            }
                            DoneButton {
                                visible: row.modelData.hasTask
                                onClicked: dash.done(row.index)
                            }
                        }
                    }
                }
                Item {
                    Layout.fillHeight: true
                }
            }
        }
    }

    Component {
        id: projectTile
        DashTile {
            id: tile
            objectName: "projectTile"
            readonly property var data: page.tiles.project || {}
            color: page.k.soft
            foreground: page.k.onSoft
            clickable: true
            onTapped: page.navigate(4)
            ColumnLayout {
                anchors.fill: parent
                spacing: 6
                DashLabel {
                    Layout.fillWidth: true
                    text: tile.data.label || "LV-Projekte"
                    color: tile.foreground
                }
                Item {
                    Layout.fillHeight: true
                }
                DashFigure {
                    Layout.fillWidth: true
                    big: false
                    text: tile.data.figure || ""
                    color: tile.foreground
                }
                DashBar {
                    visible: tile.data.shown || false
                    Layout.fillWidth: true
                    implicitHeight: 10
                    value: tile.data.fraction || 0
                    fill: page.k.accent
                    color: Qt.alpha(page.k.accent, 0.2)
                }
                Label {
                    Layout.fillWidth: true
                    text: tile.data.line || ""
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: tile.foreground
                }
            }
        }
    }

    Component {
        id: smallATile
        DashSmall {
            objectName: "smallTileA"
            data: page.tiles.smallA || {}
            k: page.k
            onTapped: page.navigate(data.destination)
        }
    }
    Component {
        id: smallBTile
        DashSmall {
            objectName: "smallTileB"
            data: page.tiles.smallB || {}
            k: page.k
            onTapped: page.navigate(data.destination)
        }
    }
}
