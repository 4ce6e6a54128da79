import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The settings page's way into the manual, the release notes and the legal texts.
SectionCard {
    id: section
    objectName: "helpInfoSection"
    title: "Hilfe, Rechtliches & Info"
    property var storeContext: null
    property var settingsModel: null
    property KachelTheme theme: AppTheme.theme

    function show(page, properties) {
        if (ShellScope.shell)
            ShellScope.shell.push(Qt.resolvedUrl(page), properties || {});
    }

    Repeater {
        model: [{
                "title": "Bedienungsanleitung",
                "subtitle": "Alle Reiter Schritt für Schritt, mit Erklärvideos und Suche",
                "icon": "menu_book",
                "page": "HelpManualPage.qml"
            }, {
                "title": "Versionshinweise",
                "subtitle": "Neue Funktionen, Verbesserungen und Fehlerbehebungen",
                "icon": "new_releases",
                "page": "ReleaseNotesPage.qml"
            }, {
                "title": "Datenschutz",
                "subtitle": "Welche Daten Korvane wo verarbeitet",
                "icon": "privacy_tip",
                "page": "LegalTextPage.qml",
                "asset": "assets/hilfe/rechtliches/datenschutz.md"
            }, {
                "title": "Impressum",
                "subtitle": "Herausgeber von Korvane",
                "icon": "business",
                "page": "LegalTextPage.qml",
                "asset": "assets/hilfe/rechtliches/impressum.md"
            }, {
                "title": "Nutzungsbedingungen und Lizenz",
                "subtitle": "Lizenz, Abo, Haftung, keine Steuerberatung",
                "icon": "gavel",
                "page": "LegalTextPage.qml",
                "asset": "assets/hilfe/rechtliches/nutzungsbedingungen.md"
            }, {
                "title": "Lizenzen der Bibliotheken",
                "subtitle": "Lizenzen aller verwendeten Bibliotheken",
                "icon": "code",
                "page": "LicencesPage.qml"
            }]
        delegate: ItemDelegate {
            id: row
            required property var modelData
            objectName: "helpRow:" + modelData.title
            Layout.fillWidth: true
            contentItem: RowLayout {
                spacing: 12
                Rectangle {
                    implicitWidth: 40
                    implicitHeight: 40
                    radius: 20
                    color: section.theme.soft
                    Icon {
                        anchors.centerIn: parent
                        name: row.modelData.icon
                        color: section.theme.onSoft
                    }
                }
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Label {
                        text: row.modelData.title
                        font.pixelSize: 15
                    }
                    Label {
                        text: row.modelData.subtitle
                        font.pixelSize: 12
                        color: AppTheme.theme.onSurfaceVariant
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
                Icon {
                    name: "chevron_right"
                }
            }
            onClicked: {
                if (modelData.page === "LegalTextPage.qml")
                    section.show(modelData.page, {
                            "title": modelData.title,
                            "asset": modelData.asset
                        });
                else if (modelData.page === "LicencesPage.qml")
                    section.show(modelData.page, {
                            "versionLine": HelpBook.versionLine()
                        });
                else
                    section.show(modelData.page);
            }
        }
    }
    HelpVideoCacheTile {
        Layout.fillWidth: true
    }
}
