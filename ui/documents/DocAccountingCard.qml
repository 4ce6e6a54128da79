import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Kontierung (DATEV)": revenue account and cost centre of the export; on a
// final document they are saved on their own.
SectionCard {
    id: card
    property DocPageModel editor
    readonly property var info: editor.accounting
    title: "Kontierung (DATEV)"
    trailing: Button {
        objectName: "saveAccounting"
        visible: card.info.final === true
        text: "Kontierung speichern"
        onClicked: card.editor.saveAccounting()
    }
    Flow {
        Layout.fillWidth: true
        spacing: 8
        TextIn {
            objectName: "revenueAccount"
            width: 280
            label: "Erlöskonto (leer = nach Steuersatz)"
            value: card.info.revenue || ""
            onEdited: t => card.editor.setAccounting("revenueAccount", t)
        }
        TextIn {
            objectName: "costCenter"
            width: 280
            label: "Kostenstelle KOST1 (leer = Projekt)"
            value: card.info.cost || ""
            onEdited: t => card.editor.setAccounting("costCenter", t)
        }
    }
}
