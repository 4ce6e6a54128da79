import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The construction withholding tax (§ 48 EStG) of the edited expense: whether
// it is a construction service, what the check says, and the 15 % booking.
ColumnLayout {
    id: box
    property var check: ({})
    signal toggled(bool on)
    signal withhold
    spacing: 4

    readonly property string status: check.status || "notApplicable"
    readonly property color panelColor: status === "required" ? AppTheme.theme.errorContainer : status === "belowLimit" ? AppTheme.theme.warningContainer : AppTheme.theme.successContainer
    readonly property color panelText: status === "required" ? AppTheme.theme.onErrorContainer : status === "belowLimit" ? AppTheme.theme.warning : AppTheme.theme.success

    RowLayout {
        Layout.fillWidth: true
        CheckBox {
            objectName: "constructionService"
            checked: box.check.checked === true
            onToggled: box.toggled(checked)
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                Layout.fillWidth: true
                text: "Bauleistung (Bauabzugsteuer nach § 48 EStG prüfen)"
                wrapMode: Text.Wrap
            }
            Label {
                visible: box.check.automatic === true
                Layout.fillWidth: true
                text: "automatisch: Fremdleistungen gelten als Bauleistung"
                font.pixelSize: 12
                color: Qt.alpha(AppTheme.theme.onSurface, 0.75)
            }
        }
    }
    Rectangle {
        objectName: "constructionTaxPanel"
        visible: box.status !== "notApplicable"
        Layout.fillWidth: true
        implicitHeight: panel.implicitHeight + 16
        radius: 8
        color: box.panelColor
        RowLayout {
            id: panel
            anchors.fill: parent
            anchors.margins: 8
            spacing: 8
            Icon {
                name: box.check.icon || "info"
                size: 20
                color: box.panelText
                Layout.alignment: Qt.AlignTop
            }
            Label {
                objectName: "constructionTaxText"
                Layout.fillWidth: true
                text: box.check.text || ""
                wrapMode: Text.Wrap
                color: box.panelText
            }
            Button {
                objectName: "withhold"
                visible: box.status === "required"
                flat: true
                text: "15 % Einbehalt buchen"
                Layout.alignment: Qt.AlignTop
                onClicked: box.withhold()
            }
        }
    }
}
