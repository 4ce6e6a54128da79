import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The card "Fristen nach VOB/B": terms and event dates of the project, and
// the deadlines that follow from them and from its invoices.
SectionCard {
    id: card
    property ProjectPageModel project: null
    readonly property alias vob: vobModel
    readonly property bool editable: project !== null && project.canWrite
    title: "Fristen nach VOB/B"

    VobDeadlinesModel {
        id: vobModel
        project: card.project
    }

    trailing: Switch {
        id: vobSwitch
        objectName: "vobEnabled"
        checked: vobModel.enabled
        enabled: card.editable
        onToggled: vobModel.setEnabled(checked)
        // Track and knob as plain shapes: the style's knob needs a shadow
        // effect that the software renderer leaves out.
        indicator: Rectangle {
            x: vobSwitch.leftPadding
            y: (vobSwitch.height - height) / 2
            implicitWidth: 44
            implicitHeight: 24
            radius: 12
            color: vobSwitch.checked ? AppTheme.theme.filled : AppTheme.theme.surfaceContainerHighest
            border.width: 1
            border.color: vobSwitch.checked ? AppTheme.theme.filled : AppTheme.theme.outline
            opacity: vobSwitch.enabled ? 1 : 0.5
            Rectangle {
                x: vobSwitch.checked ? parent.width - width - 4 : 4
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                radius: 8
                color: vobSwitch.checked ? AppTheme.theme.onFilled : AppTheme.theme.outline
            }
        }
    }

    Label {
        objectName: "vobOff"
        visible: !vobModel.enabled
        text: "VOB/B nicht vereinbart, keine Fristenüberwachung."
    }

    ColumnLayout {
        visible: vobModel.enabled
        Layout.fillWidth: true
        spacing: 12
        Flow {
            Layout.fillWidth: true
            spacing: 12
            Repeater {
                model: vobModel.selects
                delegate: ColumnLayout {
                    required property var modelData
                    width: Math.min(modelData.width, card.width - 32)
                    spacing: 2
                    Label {
                        text: parent.modelData.label
                        font.pixelSize: 12
                    }
                    DropDown {
                        objectName: "vob:" + parent.modelData.key
                        Layout.fillWidth: true
                        enabled: card.editable
                        model: parent.modelData.choices
                        currentIndex: parent.modelData.index
                        onChosen: index => vobModel.choose(parent.modelData.key, index)
                    }
                }
            }
        }
        Label {
            text: "Zugang beim Empfänger (leer = nicht geschehen)"
            font.pixelSize: 12
            color: AppTheme.theme.onSurfaceVariant
        }
        Flow {
            Layout.fillWidth: true
            spacing: 12
            Repeater {
                model: vobModel.dates
                delegate: DateField {
                    required property var modelData
                    objectName: "vobDate:" + modelData.key
                    width: 230
                    label: modelData.label
                    hasValue: modelData.has
                    value: modelData.has ? modelData.date : new Date()
                    clearable: true
                    fieldEnabled: card.editable
                    onPicked: d => vobModel.setDate(modelData.key, d)
                    onCleared: vobModel.clearDate(modelData.key)
                }
            }
        }
        Label {
            objectName: "vobNone"
            visible: vobModel.deadlines.length === 0
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "Noch keine Fristen: Sie entstehen mit abgeschlossenen Abschlags- und Schlussrechnungen und den Daten oben."
        }
        Repeater {
            model: vobModel.deadlines
            delegate: ColumnLayout {
                id: deadline
                required property var modelData
                Layout.fillWidth: true
                spacing: 4
                RowLayout {
                    spacing: 8
                    Label {
                        text: deadline.modelData.date
                        font.weight: Font.DemiBold
                        Layout.preferredWidth: 96
                    }
                    Rectangle {
                        readonly property var colours: {
                            const t = AppTheme.theme;
                            switch (deadline.modelData.state) {
                            case "done":
                                return [t.successContainer, t.success];
                            case "dueSoon":
                                return [t.warningContainer, t.warning];
                            case "overdue":
                                return [t.errorContainer, t.onErrorContainer];
                            default:
                                return [t.surfaceContainerHighest, t.onSurface];
                            }
                        }
                        Layout.preferredWidth: 84
                        implicitHeight: chipText.implicitHeight + 6
                        radius: height / 2
                        color: colours[0]
                        Label {
                            id: chipText
                            anchors.centerIn: parent
                            text: deadline.modelData.chip
                            color: parent.colours[1]
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            Layout.fillWidth: true
                            text: deadline.modelData.title
                            wrapMode: Text.Wrap
                            font.weight: deadline.modelData.emphasised ? Font.DemiBold : Font.Normal
                        }
                        Label {
                            Layout.fillWidth: true
                            text: deadline.modelData.detail
                            wrapMode: Text.Wrap
                            font.pixelSize: 12
                            color: AppTheme.theme.onSurfaceVariant
                        }
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: AppTheme.theme.outlineVariant
                }
            }
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: AppTheme.theme.onSurfaceVariant
            text: "Fristen nach VOB/B 2016; abweichende Vereinbarungen im Bauvertrag gehen vor. Werktage ohne Sonn- und Feiertage im Bundesland der Firma."
        }
    }
}
