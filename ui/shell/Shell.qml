import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// The main window's content: side dock when wide, drawer and floating dock when narrow.
Item {
    id: shell
    // The theme's accent in its controls, also where no window sets it.
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property KachelTheme theme
    // The open repository; null in tests that show the window without one.
    property StoreContext storeContext: null
    property alias model: shellModel
    property alias searchModel: searchModel
    property alias notice: notice
    readonly property bool dockLabels: shellModel.dockLabels
    readonly property bool isWide: shellModel.wide(width)
    // The page stack and the page of the current destination.
    readonly property Item navigator: stack
    readonly property Item destinationPage: pageArea.currentPage

    // Views inside reach the narrow flag, the drawer and this shell here.
    ShellScope.compact: !isWide
    ShellScope.drawer: drawer
    ShellScope.shell: shell

    ShellModel {
        id: shellModel
        storeContext: shell.storeContext
    }

    SearchModel {
        id: searchModel
        storeContext: shell.storeContext
    }

    // Notices of every screen: a floating bar at the foot of the window.
    Notice {
        id: notice
        objectName: "notice"
        parent: Overlay.overlay
    }

    Connections {
        target: shell.storeContext
        function onToastRequested(message: string, error: bool, details: string) {
            notice.show(message, error, details);
        }
    }

    // Puts a full page (a Component, a url or an Item) with these properties
    // over the main window and gives it back; `closed` is called once the
    // page has left the stack, however it was closed, and `pageClosed` tells
    // the same to code that waits in C++.
    function push(page, properties, closed) {
        const item = stack.push(page, properties || {});
        if (item)
            openPages.push({
                    "item": item,
                    "closed": closed || null
                });
        return item;
    }
    signal pageClosed(var page)
    // Whether the page is still on the stack, shown or covered by another.
    function holds(page) {
        return page !== null && stack.find(item => item === page) !== null;
    }
    // Pushed pages still waiting to tell that they were closed.
    property var openPages: []
    function reportClosed() {
        const gone = openPages.filter(p => stack.find(item => item === p.item) === null);
        if (gone.length === 0)
            return;
        openPages = openPages.filter(p => gone.indexOf(p) < 0);
        for (const p of gone) {
            if (p.closed)
                p.closed();
            shell.pageClosed(p.item);
        }
    }
    // The leave guard. A page that holds unsaved work defines `leave(done)`:
    // it asks the user and calls done(true) once it may go (saved or
    // discarded), done(false) when the user stays. Pages without one go freely.
    function askLeave(page, done) {
        if (page && typeof page.leave === "function")
            page.leave(done);
        else
            done(true);
    }
    // Closes the page on top; the main window itself stays. A page may hold
    // the close (`leave`, or `requestClose` and later `closePage`).
    // The back arrows, Escape and Alt+Left all come here.
    function pop() {
        if (stack.depth <= 1)
            return;
        const top = stack.currentItem;
        if (top && typeof top.leave === "function")
            top.leave(ok => {
                if (ok)
                    shell.closePage(top);
            });
        else if (top && typeof top.requestClose === "function")
            top.requestClose();
        else
            stack.pop();
    }
    // The window's close: the pages over the main window, top first, and then
    // the destination page each let go or hold it; done(true) once all let go.
    property bool leavingAll: false
    function leaveAll(done) {
        if (leavingAll) {
            done(false);
            return;
        }
        const next = () => {
            if (stack.depth > 1) {
                const top = stack.currentItem;
                askLeave(top, ok => {
                    if (!ok) {
                        leavingAll = false;
                        done(false);
                        return;
                    }
                    shell.closePage(top);
                    next();
                });
                return;
            }
            askLeave(pageArea.currentPage, ok => {
                leavingAll = false;
                done(ok);
            });
        };
        leavingAll = true;
        next();
    }
    // Takes the page off the stack when it is the one on top.
    function closePage(page) {
        if (stack.depth > 1 && stack.currentItem === page)
            stack.pop();
    }
    Shortcut {
        objectName: "backShortcut"
        sequences: ["Esc", "Alt+Left"]
        enabled: stack.depth > 1
        onActivated: shell.pop()
    }

    // The document editor on a stored document, or on a new one of a type;
    // `closed` is called once the editor has left the stack.
    function openDoc(docId, closed) {
        return push(docPage, {
                "storeContext": shell.storeContext,
                "docId": docId
            }, closed);
    }
    function newDoc(type, closed) {
        return push(docPage, {
                "storeContext": shell.storeContext,
                "newType": type
            }, closed);
    }
    // An editor of another document takes the page's place.
    function replaceDoc(page, docId) {
        if (stack.currentItem !== page)
            return null;
        const item = stack.replace(page, docPage, {
                "storeContext": shell.storeContext,
                "docId": docId
            });
        const waiting = openPages.filter(p => p.item === page);
        for (const p of waiting)
            p.item = item;
        return item;
    }
    Component {
        id: docPage
        DocPage {
        }
    }

    // The contact editor for a search hit; the contact it gives back is
    // stored once more.
    function editContact(contactId) {
        contactDialog.openFor(contactId);
    }
    ContactDialog {
        id: contactDialog
        objectName: "shellContactDialog"
        parent: Overlay.overlay
        storeContext: shell.storeContext
        onFinished: savedId => {
            if (savedId !== "")
                contactDialog.editor.saveAgain();
        }
    }

    // The client's audit note of a partial or final invoice of a project.
    function openReview(projectId, docId, closed) {
        return push(reviewPage, {
                "storeContext": shell.storeContext,
                "projectId": projectId,
                "docId": docId
            }, closed);
    }
    Component {
        id: reviewPage
        ReviewPage {
        }
    }

    // The article editor for a search hit.
    function editArticle(articleId) {
        articleDialog.openFor(articleId);
    }
    ArticleDialog {
        id: articleDialog
        objectName: "shellArticleDialog"
        parent: Overlay.overlay
        storeContext: shell.storeContext
    }

    // The preview of a PDF as a full page with print and save. `build` gives
    // the bytes, either as its result or through the function it is handed;
    // bytes themselves do as well. The file name defaults to the title with
    // ".pdf"; `closed` is called when the user has closed the page.
    function showPdf(title, build, fileName, closed) {
        const page = push(pdfPage, {
                "title": title,
                "fileName": fileName || "",
                "notice": notice
            }, closed);
        page.done.connect(() => {
                if (stack.currentItem === page)
                    stack.pop();
            });
        page.load(build);
        return page;
    }

    function openSearch() {
        searchDialog.open();
    }

    // The help chapter of the current destination is titled like its label.
    // The help pages come with their own subsystem, which takes this signal.
    signal helpRequested(string chapterTitle)
    function openHelp() {
        helpRequested(shellModel.title);
    }
    onHelpRequested: chapterTitle => openHelpChapter(HelpBook.chapterForTab(chapterTitle))
    // A chapter of the manual over the current page.
    function openHelpChapter(chapterId, closed) {
        return push(Qt.resolvedUrl("HelpChapterPage.qml"), {
                "chapterId": chapterId
            }, closed);
    }
    // Previous and next take the chapter page's place.
    function replaceHelpChapter(page, chapterId) {
        if (stack.currentItem !== page)
            return null;
        const item = stack.replace(page, Qt.resolvedUrl("HelpChapterPage.qml"), {
                "chapterId": chapterId
            });
        for (const p of openPages.filter(p => p.item === page))
            p.item = item;
        return item;
    }

    // The plus of the floating dock: the editor on a new invoice.
    function newInvoice() {
        if (shellModel.readOnly)
            return null;
        return newDoc("invoice");
    }

    Shortcut {
        sequences: ["Ctrl+K", "Meta+K"]
        onActivated: shell.openSearch()
    }
    Shortcut {
        sequence: "F1"
        onActivated: shell.openHelp()
    }

    SearchDialog {
        id: searchDialog
        objectName: "searchDialog"
        parent: Overlay.overlay
        search: searchModel
        theme: shell.theme
        // Documents open in the editor, contacts and articles in theirs.
        onOpenHit: (destination, kind, id) => {
            if (kind === 0)
                shell.openDoc(id);
            else if (kind === 1)
                shell.editContact(id);
            else if (kind === 4)
                shell.editArticle(id);
            else
                shellModel.openRecord(destination, kind, id);
        }
    }

    // Full pages (a PDF preview, a project from a search hit, reminders) go
    // on this stack over the main window; its first page is the window itself.
    StackView {
        id: stack
        objectName: "pageStack"
        anchors.fill: parent
        onCurrentItemChanged: shell.reportClosed()
        initialItem: Item {
            id: home
            RowLayout {
                anchors.fill: parent
                spacing: 0
                SideDock {
                    objectName: "sideDock"
                    visible: shell.isWide
                    Layout.fillHeight: true
                    model: shellModel
                    theme: shell.theme
                    showLabels: shell.dockLabels
                    onToggleLabels: shellModel.toggleDockLabels()
                    onSearch: shell.openSearch()
                    onHelp: shell.openHelp()
                }
                PageArea {
                    id: pageArea
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    model: shellModel
                    theme: shell.theme
                    storeContext: shell.storeContext
                }
            }

            FloatDock {
                visible: !shell.isWide
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 16
                model: shellModel
                theme: shell.theme
                onMenu: drawer.open()
                onNewInvoice: shell.newInvoice()
            }
        }
    }

    Component {
        id: pdfPage
        PdfPreviewPage {
        }
    }

    Drawer {
        id: drawer
        objectName: "drawer"
        width: 300
        height: shell.height
        // Without the style's shadow, which the software renderer does not draw.
        background: Rectangle {
            color: shell.theme ? shell.theme.lowest : "white"
        }
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 12
            RowLayout {
                Logo {
                    size: 36
                    fill: shell.theme.accent
                    foreground: shell.theme.onAccent
                }
                Label {
                    text: "Korvane"
                    font.pixelSize: 20
                    font.weight: 800
                    Layout.fillWidth: true
                }
                ToolButton {
                    contentItem: Icon {
                        name: "search"
                    }
                    ToolTip.text: "Suchen"
                    ToolTip.visible: hovered
                    onClicked: {
                        drawer.close();
                        shell.openSearch();
                    }
                }
            }
            ListView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                model: shellModel.visible
                delegate: ItemDelegate {
                    id: entry
                    required property int modelData
                    width: ListView.view.width
                    text: shellModel.labelOf(modelData)
                    highlighted: shellModel.index === modelData
                    contentItem: RowLayout {
                        spacing: 16
                        Icon {
                            name: shellModel.iconOf(entry.modelData)
                            color: shell.theme.onSurfaceVariant
                        }
                        Label {
                            Layout.fillWidth: true
                            text: entry.text
                            elide: Text.ElideRight
                        }
                    }
                    onClicked: {
                        drawer.close();
                        shellModel.index = modelData;
                    }
                }
            }
        }
    }
}
