import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// The document editor over the main window: the app bar with the status and
// the actions, then one list whose rows are the sections and the lines, so
// that only the rows on screen exist; wider than 1100 pixels the totals
// stand in a column of their own.
Page {
    id: page
    property StoreContext storeContext: null
    property string docId: ""
    property string newType: ""
    readonly property alias editor: editorModel
    readonly property alias questions: questions
    readonly property alias body: body

    // The shell's leave guard: asks while there are unsaved changes.
    property var leaving: null
    function leave(done) {
        leaving = done;
        editorModel.requestClose();
    }
    function answerLeave(ok) {
        const done = leaving;
        leaving = null;
        if (done)
            done(ok);
        return done !== null;
    }

    DocPageModel {
        id: editorModel
        storeContext: page.storeContext
        docId: page.docId
        newType: page.newType
        page: page
        wide: page.width > 1100
        onCloseNow: {
            if (!page.answerLeave(true) && ShellScope.shell)
                ShellScope.shell.closePage(page);
        }
        onStayed: page.answerLeave(false)
        onReplaceWith: id => {
            if (ShellScope.shell)
                ShellScope.shell.replaceDoc(page, id);
        }
        onShowPdf: (title, fileName, job) => {
            if (!ShellScope.shell)
                return;
            ShellScope.shell.showPdf(title, (deliver, fail) => {
                    job.done.connect(deliver);
                    job.failed.connect(fail);
                    job.start();
                }, fileName);
        }
        onSaveFile: (fileName, bytes) => {
            saveDialog.fileName = fileName;
            saveDialog.bytes = bytes;
            saveDialog.open();
        }
        onAsk: (id, kind, content) => questions.show(id, kind, content)
    }

    DocQuestions {
        id: questions
        editor: editorModel
        storeContext: page.storeContext
    }

    SaveBytesDialog {
        id: saveDialog
        objectName: "docSaveDialog"
        notice: ShellScope.shell ? ShellScope.shell.notice : null
    }

    // A plain bar like the PDF preview's: the style's coloured bar would
    // need light text and icons throughout.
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
                objectName: "docBack"
                page: page
            }
            Label {
                objectName: "docTitle"
                text: editorModel.title
                font.pixelSize: 18
                font.weight: Font.Medium
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            StatusChip {
                status: editorModel.status
                overdue: editorModel.overdue
            }
            ToolButton {
                objectName: "docPdf"
                contentItem: Icon {
                    name: "picture_as_pdf"
                }
                ToolTip.text: "PDF-Vorschau"
                ToolTip.visible: hovered
                onClicked: editorModel.pdf()
            }
            Button {
                objectName: "docSave"
                visible: editorModel.editable
                enabled: editorModel.dirty
                flat: true
                text: "Speichern"
                onClicked: editorModel.save()
            }
            FilledButton {
                objectName: "docFinalize"
                visible: editorModel.editable
                text: "Abschließen"
                icon.name: "lock"
                onClicked: editorModel.finalize()
            }
            Button {
                objectName: "docFinalizeAndSend"
                visible: editorModel.editable && editorModel.canSend
                text: "Abschließen und senden"
                onClicked: editorModel.finalizeAndMail()
            }
            ToolButton {
                objectName: "docDraftMenu"
                visible: editorModel.editable
                contentItem: Icon {
                    name: "more_vert"
                }
                onClicked: draftMenu.open()
                FitMenu {
                    id: draftMenu
                    Repeater {
                        model: editorModel.draftMenu
                        delegate: MenuItem {
                            required property var modelData
                            text: modelData.label
                            onTriggered: editorModel.menuAction(modelData.value)
                        }
                    }
                }
            }
            DocFinalActions {
                objectName: "docFinalActions"
                visible: !editorModel.editable
                editor: editorModel
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        ListView {
            id: body
            objectName: "docBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: editorModel.rows
            spacing: 0
            cacheBuffer: 400
            // The row of one section or line; only rows on screen exist.
            delegate: Loader {
                id: row
                required property string kind
                required property string lineId
                required property var line
                width: ListView.view.width
                sourceComponent: {
                    switch (kind) {
                    case "cancelled":
                        return cancelledRow;
                    case "queued":
                        return queuedRow;
                    case "recipient":
                        return recipientRow;
                    case "meta":
                        return metaRow;
                    case "head":
                        return headRow;
                    case "linesHeader":
                        return linesHeaderRow;
                    case "line":
                        return lineRow;
                    case "linesFooter":
                        return linesFooterRow;
                    case "foot":
                        return footRow;
                    case "sheets":
                        return sheetsRow;
                    case "attachments":
                        return attachmentsRow;
                    case "tasks":
                        return tasksRow;
                    case "accounting":
                        return accountingRow;
                    case "summary":
                        return summaryRow;
                    case "payments":
                        return paymentsRow;
                    }
                    return null;
                }
                Binding {
                    target: row.item
                    property: "line"
                    value: row.line
                    when: row.status === Loader.Ready && row.kind === "line"
                }
            }
            footer: Item {
                height: 32
            }
        }
        ScrollView {
            visible: editorModel.wide
            Layout.preferredWidth: 340
            Layout.fillHeight: true
            contentWidth: availableWidth
            DocSummaryCard {
                objectName: "docSummaryWide"
                x: 8
                y: 12
                width: 324
                editor: editorModel
            }
        }
    }

    Component {
        id: cancelledRow
        RowPad {
            DocBanner {
                Layout.fillWidth: true
                icon: "block"
                title: "Dieser Beleg ist storniert."
                error: true
            }
        }
    }
    Component {
        id: queuedRow
        RowPad {
            DocBanner {
                Layout.fillWidth: true
                icon: "schedule_send"
                title: "Abschluss vorgemerkt"
                subtitle: editorModel.banners.queuedText || ""
                action: "Vormerkung aufheben"
                onActionClicked: editorModel.unqueue()
            }
        }
    }
    Component {
        id: recipientRow
        RowPad {
            DocRecipientCard {
                Layout.fillWidth: true
                editor: editorModel
            }
        }
    }
    Component {
        id: metaRow
        RowPad {
            DocDetailsCard {
                Layout.fillWidth: true
                editor: editorModel
            }
        }
    }
    Component {
        id: headRow
        RowPad {
            DocTextCard {
                Layout.fillWidth: true
                editor: editorModel
                textCard: editorModel.headCard
            }
        }
    }
    Component {
        id: footRow
        RowPad {
            DocTextCard {
                Layout.fillWidth: true
                editor: editorModel
                textCard: editorModel.footCard
            }
        }
    }
    Component {
        id: linesHeaderRow
        DocLinesHeader {
            editor: editorModel
        }
    }
    Component {
        id: lineRow
        DocLineRow {
            editor: editorModel
        }
    }
    Component {
        id: linesFooterRow
        DocLinesFooter {
            editor: editorModel
        }
    }
    Component {
        id: sheetsRow
        RowPad {
            DocSheetsCard {
                Layout.fillWidth: true
                editor: editorModel
            }
        }
    }
    Component {
        id: attachmentsRow
        RowPad {
            AttachmentsSection {
                Layout.fillWidth: true
                storeContext: page.storeContext
                owner: "doc"
                ownerId: editorModel.docId
                sectionTitle: "Anhänge"
                locked: !editorModel.editable
            }
        }
    }
    Component {
        id: tasksRow
        RowPad {
            SectionCard {
                Layout.fillWidth: true
                title: "Aufgaben"
                TaskList {
                    Layout.fillWidth: true
                    storeContext: page.storeContext
                    docId: editorModel.docId
                }
            }
        }
    }
    Component {
        id: accountingRow
        RowPad {
            DocAccountingCard {
                Layout.fillWidth: true
                editor: editorModel
            }
        }
    }
    Component {
        id: summaryRow
        RowPad {
            DocSummaryCard {
                Layout.fillWidth: true
                editor: editorModel
            }
        }
    }
    Component {
        id: paymentsRow
        RowPad {
            DocPaymentsCard {
                Layout.fillWidth: true
                editor: editorModel
            }
        }
    }
}
