import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// The client's audit note of one partial or final invoice: who audited and
// when, the result, and per position the approved quantity and price and
// the reason of a cut. Leaving by the back arrow discards the edits.
Page {
    id: page
    property StoreContext storeContext: null
    property string projectId: ""
    property string docId: ""
    readonly property alias review: reviewModel
    // The page fills the stack; its content follows the width, never the other way round.
    implicitWidth: 800
    implicitHeight: 600

    ReviewPageModel {
        id: reviewModel
        storeContext: page.storeContext
        onFinished: {
            if (ShellScope.shell)
                ShellScope.shell.closePage(page);
        }
        onAsk: (id, kind, content) => {
            confirm.questionId = id;
            confirm.title = content.title;
            confirm.message = content.message;
            confirm.ok = content.ok;
            confirm.danger = content.danger === true;
            confirm.ask();
        }
    }
    Component.onCompleted: reviewModel.start(projectId, docId)

    ConfirmDialog {
        id: confirm
        property int questionId: 0
        objectName: "reviewConfirm"
        parent: Overlay.overlay
        onFinished: ok => reviewModel.answer(questionId, ok)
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
                page: page
            }
            Label {
                objectName: "reviewTitle"
                Layout.leftMargin: 12
                text: reviewModel.title
                font.pixelSize: 18
                font.weight: Font.Medium
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "reviewDelete"
                visible: !reviewModel.isNew
                contentItem: Icon {
                    name: "delete"
                }
                ToolTip.text: "Prüfvermerk löschen"
                ToolTip.visible: hovered
                onClicked: reviewModel.remove()
            }
            FilledButton {
                objectName: "reviewSave"
                Layout.rightMargin: 8
                text: "Speichern"
                icon.name: "save"
                enabled: reviewModel.canSave
                onClicked: reviewModel.save()
            }
        }
    }

    component Fact: ColumnLayout {
        property string label
        property string value
        property color valueColor: AppTheme.theme.onSurface
        spacing: 2
        Label {
            text: parent.label
            font.pixelSize: 12
            color: AppTheme.theme.onSurfaceVariant
        }
        Label {
            text: parent.value
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: parent.valueColor
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        ColumnLayout {
            width: scroll.availableWidth
            spacing: 12

            Item {
                implicitHeight: 4
            }
            SectionCard {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                title: "Prüfung durch den Auftraggeber"
                Flow {
                    Layout.fillWidth: true
                    spacing: 12
                    DateField {
                        width: 160
                        label: "Prüfdatum"
                        value: reviewModel.date
                        hasValue: true
                        onPicked: d => reviewModel.setDate(d)
                    }
                    TextIn {
                        objectName: "reviewer"
                        width: 300
                        label: "Geprüft von (Bauleitung, Architekt)"
                        value: reviewModel.reviewer
                        onEdited: text => reviewModel.setReviewer(text)
                    }
                    TextIn {
                        width: 360
                        label: "Bemerkung zum Prüfvermerk"
                        value: reviewModel.note
                        onEdited: text => reviewModel.setNote(text)
                    }
                    Button {
                        objectName: "approveAll"
                        text: "Alles wie berechnet anerkennen"
                        icon.name: "done_all"
                        onClicked: reviewModel.approveAll()
                    }
                }
            }
            SectionCard {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                title: "Ergebnis (netto, vor Nachlässen)"
                RowLayout {
                    spacing: 32
                    Fact {
                        label: "berechnet"
                        value: reviewModel.totals.billed
                    }
                    Fact {
                        label: "anerkannt"
                        value: reviewModel.totals.approved
                    }
                    Fact {
                        label: "gekürzt"
                        value: reviewModel.totals.cut
                        valueColor: reviewModel.totals.cutPositive ? AppTheme.theme.error : AppTheme.theme.onSurface
                    }
                }
            }
            SectionCard {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                title: reviewModel.positionsTitle
                Repeater {
                    model: reviewModel.lines
                    delegate: ColumnLayout {
                        id: line
                        required property var modelData
                        required property int index
                        // What the edits made of this line; the row itself stays.
                        readonly property var edits: {
                            reviewModel.revision;
                            return reviewModel.lineState(line.modelData.oz);
                        }
                        Layout.fillWidth: true
                        spacing: 6
                        Rectangle {
                            visible: line.index > 0
                            Layout.fillWidth: true
                            implicitHeight: 1
                            color: AppTheme.theme.outlineVariant
                        }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 12
                            Label {
                                width: 220
                                text: line.modelData.oz + "  " + line.modelData.name
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }
                            Label {
                                width: 180
                                text: line.modelData.billing + "\n" + line.modelData.billed
                                font.pixelSize: 12
                            }
                            DecimalField {
                                objectName: "q-" + line.modelData.oz
                                measure: "quantity"
                                width: 120
                                label: "anerkannte Menge"
                                negativeAllowed: true
                                value: line.edits.quantity
                                onEdited: v => reviewModel.setQuantity(line.modelData.oz, v)
                            }
                            DecimalField {
                                objectName: "p-" + line.modelData.oz
                                measure: "price"
                                width: 190
                                label: "anerk. EP (leer = wie berechnet)"
                                suffix: "€"
                                value: line.edits.unitPrice
                                onEdited: v => reviewModel.setUnitPrice(line.modelData.oz, v)
                            }
                            TextIn {
                                objectName: "r-" + line.modelData.oz
                                width: 200
                                label: "Grund der Kürzung"
                                value: line.edits.reason
                                onEdited: text => reviewModel.setReason(line.modelData.oz, text)
                            }
                            Label {
                                width: 110
                                horizontalAlignment: Text.AlignRight
                                text: line.edits.cut
                                font.weight: Font.DemiBold
                                color: line.edits.cutPositive ? AppTheme.theme.error : AppTheme.theme.onSurface
                            }
                        }
                    }
                }
            }
            Item {
                implicitHeight: 16
            }
        }
    }
}
