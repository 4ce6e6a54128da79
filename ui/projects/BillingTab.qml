import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The tab "Abrechnung": project data, the commercial state, the VOB/B
// deadlines, the billing per position, the documents to make, the project's
// files and its documents with the client's audit notes.
Item {
    id: tab
    property ProjectPageModel project: null
    property StoreContext storeContext: null
    property bool narrow: false
    readonly property alias billing: billingModel
    readonly property alias saveDialog: saveDialog
    readonly property alias flick: scroll

    BillingTabModel {
        id: billingModel
        project: tab.project
    }

    SaveBytesDialog {
        id: saveDialog
        objectName: "x84SaveDialog"
        notice: ShellScope.shell ? ShellScope.shell.notice : null
        onFinished: saved => billingModel.x84Saved(saved)
    }

    // Positions without a price are named before the file is saved; the user may save anyway.
    ConfirmDialog {
        id: unpricedConfirm
        objectName: "x84Unpriced"
        ok: "Trotzdem speichern"
        onFinished: ok => {
            if (ok)
                saveDialog.open();
        }
    }

    function exportX84() {
        const file = billingModel.x84();
        if (!file.fileName)
            return;
        saveDialog.fileName = file.fileName;
        saveDialog.bytes = file.bytes;
        if (file.unpriced) {
            unpricedConfirm.message = file.unpriced + ". Die X84 trotzdem speichern?";
            unpricedConfirm.ask();
        } else {
            saveDialog.open();
        }
    }

    ScrollView {
        id: scroll
        objectName: "billingScroll"
        anchors.fill: parent
        contentWidth: availableWidth
        ColumnLayout {
            width: scroll.availableWidth - 32
            x: 16
            spacing: 4

            Item {
                implicitHeight: 8
            }
            ProjectDataCard {
                objectName: "projectDataCard"
                Layout.fillWidth: true
                project: tab.project
            }
            SectionCard {
                objectName: "billingState"
                Layout.fillWidth: true
                title: "Stand"
                Flow {
                    Layout.fillWidth: true
                    spacing: 24
                    Repeater {
                        model: billingModel.facts
                        delegate: ProjectFact {
                            required property var modelData
                            objectName: "fact:" + modelData.key
                            label: modelData.label
                            value: modelData.value
                        }
                    }
                }
            }
            VobDeadlinesSection {
                objectName: "vobSection"
                Layout.fillWidth: true
                project: tab.project
            }
            SectionCard {
                Layout.fillWidth: true
                title: "Abrechnungsstand je Position"
                // It shows the page's billing state instead of computing its own.
                PositionBillingTable {
                    id: table
                    objectName: "positionBilling"
                    Layout.fillWidth: true
                    visible: billingModel.hasPositions
                    Component.onCompleted: billingModel.share(table.billing)
                }
                Label {
                    visible: !billingModel.hasPositions
                    text: "Kein LV im Projekt."
                }
            }
            SectionCard {
                Layout.fillWidth: true
                title: "Belege erstellen"
                Flow {
                    Layout.fillWidth: true
                    spacing: 8
                    Button {
                        objectName: "offerFromLv"
                        visible: billingModel.canWriteDocs
                        text: "Angebot aus LV"
                        onClicked: billingModel.offer()
                    }
                    Button {
                        objectName: "bidX84"
                        text: "Angebotsabgabe GAEB X84"
                        onClicked: tab.exportX84()
                    }
                    TonalButton {
                        objectName: "partialInvoice"
                        visible: billingModel.canWriteDocs
                        text: "Abschlagsrechnung (kumuliert)"
                        enabled: billingModel.invoicesEnabled
                        onClicked: billingModel.invoice(false)
                    }
                    FilledButton {
                        objectName: "finalInvoice"
                        visible: billingModel.canWriteDocs
                        text: "Schlussrechnung"
                        enabled: billingModel.invoicesEnabled
                        onClicked: billingModel.invoice(true)
                    }
                }
                Repeater {
                    model: billingModel.hints
                    delegate: Label {
                        required property string modelData
                        objectName: "billingHint"
                        Layout.fillWidth: true
                        text: modelData
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        color: AppTheme.theme.onSurfaceVariant
                    }
                }
            }
            AttachmentsSection {
                objectName: "projectFiles"
                Layout.fillWidth: true
                storeContext: tab.storeContext
                owner: "project"
                ownerId: tab.project ? tab.project.projectId : ""
                sectionTitle: "Unterlagen zum Projekt"
            }
            SectionCard {
                objectName: "projectDocs"
                Layout.fillWidth: true
                title: "Belege zum Projekt"
                Label {
                    visible: billingModel.docCount === 0
                    text: "Noch keine Belege."
                }
                Repeater {
                    model: billingModel
                    delegate: RowLayout {
                        id: docRow
                        required property string docId
                        required property string title
                        required property string subtitle
                        required property string status
                        required property bool overdue
                        required property bool expired
                        required property string amount
                        required property string openText
                        required property bool reviewable
                        required property string reviewLabel
                        required property bool reviewed
                        Layout.fillWidth: true
                        DocTile {
                            Layout.fillWidth: true
                            docId: docRow.docId
                            title: docRow.title
                            subtitle: docRow.subtitle
                            status: docRow.status
                            overdue: docRow.overdue
                            expired: docRow.expired
                            amount: docRow.amount
                            openText: docRow.openText
                        }
                        Button {
                            objectName: "review:" + docRow.docId
                            visible: docRow.reviewable
                            flat: true
                            text: docRow.reviewLabel
                            icon.name: docRow.reviewed ? "check_circle" : "check_circle_outline"
                            onClicked: billingModel.openReview(docRow.docId)
                        }
                    }
                }
            }
            Item {
                implicitHeight: 24
            }
        }
    }
}
