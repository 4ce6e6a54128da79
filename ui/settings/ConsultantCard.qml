import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Steuerberater (DATEV)": consultant and client number, fiscal year,
// payroll office, the DATEV upload addresses, and the consultant's key.
SectionCard {
    id: card
    property SettingsModel settings: null
    property StoreContext storeContext: null
    readonly property var f: settings ? settings.fields : ({})
    title: "Steuerberater (DATEV)"

    Flow {
        Layout.fillWidth: true
        spacing: 12
        TextIn {
            objectName: "consultant:datevConsultant"
            width: 180
            label: "Beraternummer"
            value: card.f.datevConsultant || ""
            onEdited: t => card.settings.setText("datevConsultant", t)
        }
        TextIn {
            objectName: "consultant:datevClient"
            width: 180
            label: "Mandantennummer"
            value: card.f.datevClient || ""
            onEdited: t => card.settings.setText("datevClient", t)
        }
        TextIn {
            objectName: "consultant:fiscalYearStartMonth"
            width: 200
            label: "Wirtschaftsjahr beginnt im Monat"
            value: card.f.fiscalYearStartMonth || ""
            onEdited: t => card.settings.setInteger("fiscalYearStartMonth", t)
        }
        TextIn {
            objectName: "consultant:payrollEmail"
            width: 320
            label: "E-Mail Lohnbüro (Lohnmeldung)"
            value: card.f.payrollEmail || ""
            onEdited: t => card.settings.setText("payrollEmail", t)
        }
    }
    MenuSeparator {
        Layout.fillWidth: true
    }
    Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: AppTheme.theme.onSurfaceVariant
        text: "DATEV Upload Mail: Zieladressen aus DATEV Unternehmen online (Belege › Konfiguration › Upload Mail). Darüber überträgt Korvane unter Auswertungen › Steuerberater Ausgangsrechnungen und Ausgabenbelege. Die Absenderadresse aus „E-Mail-Versand“ muss dort als berechtigter Absender bestätigt sein."
    }
    TextIn {
        objectName: "consultant:datevUploadOutgoing"
        Layout.fillWidth: false
        Layout.preferredWidth: 460
        label: "Zieladresse Rechnungsausgang"
        hint: card.f.datevUploadHint || ""
        value: card.f.datevUploadOutgoing || ""
        error: card.f.datevUploadOutgoingError || ""
        onEdited: t => card.settings.setText("datevUploadOutgoing", t)
    }
    TextIn {
        objectName: "consultant:datevUploadIncoming"
        Layout.fillWidth: false
        Layout.preferredWidth: 460
        label: "Zieladresse Rechnungseingang (Ausgaben)"
        hint: card.f.datevUploadHint || ""
        value: card.f.datevUploadIncoming || ""
        error: card.f.datevUploadIncomingError || ""
        onEdited: t => card.settings.setText("datevUploadIncoming", t)
    }
    DateField {
        objectName: "consultant:datevUploadFrom"
        Layout.fillWidth: false
        Layout.preferredWidth: 340
        label: "DATEV-Übertragung ab (ältere nicht vorauswählen)"
        clearable: true
        hasValue: card.f.datevUploadFromSet === true
        value: card.f.datevUploadFrom || new Date(NaN)
        onPicked: d => card.settings.setDate("datevUploadFrom", d)
        onCleared: card.settings.clearDate("datevUploadFrom")
    }
    MenuSeparator {
        Layout.fillWidth: true
        visible: sealedKeys.visible
    }
    SettingsSlot {
        id: sealedKeys
        name: "sealedKeys"
        settingsModel: card.settings
        storeContext: card.storeContext
    }
}
