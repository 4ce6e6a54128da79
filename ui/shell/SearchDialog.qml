import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// The global search: records found as the user types, grouped.
Dialog {
    id: dialog
    // The theme's accent in its controls, also where no window sets it.
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property SearchModel search
    property KachelTheme theme
    signal openHit(int destination, int kind, string id)

    width: 720
    x: (parent ? (parent.width - width) / 2 : 0)
    y: 40
    modal: true
    padding: 12

    // Every search starts with an empty field.
    onAboutToShow: field.clear()
    onOpened: field.forceActiveFocus()

    background: Rectangle {
        color: dialog.theme ? dialog.theme.lowest : "white"
        radius: 28
    }

    function choose(hit) {
        dialog.close();
        dialog.openHit(hit.destination, hit.kind, hit.id);
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8
        TextField {
            id: field
            objectName: "searchField"
            Layout.fillWidth: true
            placeholderText: "Suchen: Rechnungsnummer, Kunde, Position, Betrag, Projekt, Lieferant …"
            leftPadding: 40
            onTextChanged: dialog.search.query = text
            onAccepted: if (dialog.search.hits.length > 0) dialog.choose(dialog.search.hits[0])
            Icon {
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
            }
        }
        Label {
            visible: dialog.search.empty
            text: "Nichts gefunden."
        }
        ListView {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 480)
            clip: true
            model: dialog.search.hits
            delegate: Column {
                id: row
                required property var modelData
                width: ListView.view.width
                Label {
                    visible: row.modelData.firstOfGroup
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 10
                    bottomPadding: 2
                    text: row.modelData.group
                    font.weight: 600
                }
                ItemDelegate {
                    width: parent.width
                    onClicked: dialog.choose(row.modelData)
                    contentItem: RowLayout {
                        Icon {
                            name: row.modelData.icon
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Label {
                                Layout.fillWidth: true
                                text: row.modelData.title
                                elide: Text.ElideRight
                            }
                            Label {
                                Layout.fillWidth: true
                                text: row.modelData.subtitle
                                elide: Text.ElideRight
                                opacity: 0.7
                            }
                        }
                    }
                }
            }
        }
    }
}
