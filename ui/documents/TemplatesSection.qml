import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The firm's text templates and payment terms, with their dialogs, over the
// settings page's working copy; the page's "Speichern" stores them.
ColumnLayout {
    id: section
    property SettingsModel settingsModel: null
    readonly property alias templates: templatesModel
    readonly property alias templateDialog: templateDialog
    readonly property alias termDialog: termDialog
    spacing: 16

    TemplatesModel {
        id: templatesModel
        host: section.settingsModel
    }

    SectionCard {
        objectName: "templatesCard"
        Layout.fillWidth: true
        title: templatesModel.templatesTitle
        trailing: Button {
            objectName: "newTemplate"
            text: "Neue Vorlage"
            icon.name: "add"
            onClicked: {
                templatesModel.editTemplate(-1);
                templateDialog.open();
            }
        }
        Label {
            visible: templatesModel.groups.length === 0
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "Noch keine Vorlagen. Ohne Vorlage gelten die eingebauten Standardtexte."
        }
        Repeater {
            model: templatesModel.groups
            delegate: ColumnLayout {
                id: group
                required property var modelData
                Layout.fillWidth: true
                spacing: 0
                Label {
                    text: group.modelData.label
                    font.weight: Font.Medium
                    Layout.topMargin: 6
                }
                Repeater {
                    model: group.modelData.rows
                    delegate: ItemDelegate {
                        id: row
                        required property var modelData
                        Layout.fillWidth: true
                        onClicked: {
                            templatesModel.editTemplate(row.modelData.index);
                            templateDialog.open();
                        }
                        contentItem: RowLayout {
                            Icon {
                                name: row.modelData.isDefault ? "star" : "notes"
                                color: row.modelData.isDefault ? AppTheme.theme.primary : AppTheme.theme.onSurfaceVariant
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                Label {
                                    text: row.modelData.title
                                    Layout.fillWidth: true
                                    elide: Text.ElideRight
                                }
                                Label {
                                    text: row.modelData.subtitle
                                    font.pixelSize: 12
                                    opacity: 0.7
                                    Layout.fillWidth: true
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                            }
                            ToolButton {
                                contentItem: Icon {
                                    name: "delete"
                                }
                                ToolTip.text: "Löschen"
                                ToolTip.visible: hovered
                                onClicked: templatesModel.removeTemplate(row.modelData.index)
                            }
                        }
                    }
                }
            }
        }
    }

    SectionCard {
        objectName: "termsCard"
        Layout.fillWidth: true
        title: templatesModel.termsTitle
        trailing: Button {
            objectName: "newTerm"
            text: "Neue Bedingung"
            icon.name: "add"
            onClicked: {
                templatesModel.editTerm(-1);
                termDialog.open();
            }
        }
        Label {
            visible: templatesModel.terms.length === 0
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: templatesModel.noTermsText
        }
        Repeater {
            model: templatesModel.terms
            delegate: ItemDelegate {
                id: term
                required property var modelData
                Layout.fillWidth: true
                onClicked: {
                    templatesModel.editTerm(term.modelData.index);
                    termDialog.open();
                }
                contentItem: RowLayout {
                    Icon {
                        name: term.modelData.isDefault ? "star" : "schedule"
                        color: term.modelData.isDefault ? AppTheme.theme.primary : AppTheme.theme.onSurfaceVariant
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            text: term.modelData.title
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                        }
                        Label {
                            text: term.modelData.subtitle
                            font.pixelSize: 12
                            opacity: 0.7
                        }
                    }
                    ToolButton {
                        contentItem: Icon {
                            name: "delete"
                        }
                        ToolTip.text: "Löschen"
                        ToolTip.visible: hovered
                        onClicked: templatesModel.removeTerm(term.modelData.index)
                    }
                }
            }
        }
    }

    TemplateDialog {
        id: templateDialog
        parent: Overlay.overlay
        edit: templatesModel.templateEdit
        onApplied: templatesModel.applyTemplate()
    }
    PaymentTermDialog {
        id: termDialog
        parent: Overlay.overlay
        edit: templatesModel.termEdit
        onApplied: templatesModel.applyTerm()
    }
}
