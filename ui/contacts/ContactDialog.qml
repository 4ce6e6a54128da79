import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// The contact editor: master data, further addresses, contact persons,
// inspections, categories, notes and tasks of one contact, on a working copy.
// `finished` gives the stored contact's id after "Speichern", else "".
PlainDialog {
    id: dialog
    property StoreContext storeContext: null
    readonly property alias editor: editorModel
    readonly property var form: editorModel.form
    property bool reported: false
    signal finished(string savedId)
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(700, Overlay.overlay ? Overlay.overlay.width - 32 : 700)
    height: Math.min(680, Overlay.overlay ? Overlay.overlay.height - 32 : 680)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: editorModel.title

    ContactEditorModel {
        id: editorModel
        storeContext: dialog.storeContext
        onFinished: savedId => dialog.finish(savedId)
        onAsk: (id, kind, content) => {
            confirm.questionId = id;
            confirm.title = content.title;
            confirm.message = content.message;
            confirm.ok = content.ok;
            confirm.danger = content.danger === true;
            confirm.ask();
        }
    }

    function openFor(contactId) {
        reported = false;
        editorModel.start(contactId);
        open();
    }
    function finish(savedId) {
        if (reported)
            return;
        reported = true;
        close();
        finished(savedId);
    }
    onClosed: finish("")

    ConfirmDialog {
        id: confirm
        property int questionId: 0
        objectName: "contactConfirm"
        onFinished: ok => editorModel.answer(questionId, ok)
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        clip: true
        contentWidth: availableWidth
        ColumnLayout {
            width: Math.min(640, scroll.availableWidth)
            spacing: 12

            RowLayout {
                spacing: 16
                Row {
                    spacing: 4
                    Repeater {
                        model: [["customer", "Kunde"], ["supplier", "Lieferant"], ["both", "beides"]]
                        delegate: FilterChip {
                            required property var modelData
                            text: modelData[1]
                            selected: dialog.form.role === modelData[0]
                            onClicked: editorModel.setRole(modelData[0])
                        }
                    }
                }
                Row {
                    spacing: 4
                    FilterChip {
                        text: "Organisation"
                        selected: dialog.form.isCompany === true
                        onClicked: editorModel.setCompany(true)
                    }
                    FilterChip {
                        text: "Person"
                        selected: dialog.form.isCompany === false
                        onClicked: editorModel.setCompany(false)
                    }
                }
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: [["name", "", 400, "", "", "contactName"], ["number", "Kundennummer", 150, "automatisch", "", ""], ["debtorAccount", "Debitor (Buchhaltung)", 170, "automatisch", "showDebtor", ""], ["creditorAccount", "Kreditor (Buchhaltung)", 170, "automatisch", "showCreditor", ""], ["contactPerson", "Ansprechpartner", 280, "", "showContactPerson", ""], ["addressExtra", "Adresszusatz", 270, "", "", ""], ["street", "Straße und Nr.", 300, "", "", "contactStreet"], ["postcode", "PLZ", 90, "", "", "contactPostcode"], ["city", "Ort", 170, "", "", "contactCity"], ["countryCode", "Land", 60, "", "", ""], ["email", "E-Mail", 280, "", "", "contactEmail"], ["invoiceEmail", "E-Mail für Rechnungen", 280, "", "", ""], ["phone", "Telefon", 200, "", "", ""], ["website", "Webseite", 240, "", "", ""]]
                    delegate: TextIn {
                        required property var modelData
                        objectName: modelData[5]
                        width: modelData[2]
                        label: modelData[0] === "name" ? (dialog.form.nameLabel || "") : modelData[1]
                        hint: modelData[3]
                        visible: modelData[4] === "" || dialog.form[modelData[4]] === true
                        value: dialog.form[modelData[0]] || ""
                        onEdited: t => editorModel.set(modelData[0], t)
                    }
                }
                DecimalField {
                    measure: "percent"
                    label: "Kundenrabatt"
                    suffix: "%"
                    width: 130
                    value: dialog.form.discount || ""
                    onEdited: v => editorModel.setDiscount(v)
                }
                Repeater {
                    model: [["vatId", "USt-IdNr.", 180, "", "", ""], ["leitwegId", "Leitweg-ID (öffentliche Auftraggeber)", 300, "", "", ""]]
                    delegate: TextIn {
                        required property var modelData
                        objectName: modelData[5]
                        width: modelData[2]
                        label: modelData[0] === "name" ? (dialog.form.nameLabel || "") : modelData[1]
                        hint: modelData[3]
                        visible: modelData[4] === "" || dialog.form[modelData[4]] === true
                        value: dialog.form[modelData[0]] || ""
                        onEdited: t => editorModel.set(modelData[0], t)
                    }
                }
                ColumnLayout {
                    width: 150
                    spacing: 2
                    Label {
                        text: "Belegsprache"
                        font.pixelSize: 12
                    }
                    DropDown {
                        objectName: "contactLanguage"
                        Layout.fillWidth: true
                        model: [{
                                "value": "",
                                "label": "Deutsch"
                            }, {
                                "value": "en",
                                "label": "Englisch"
                            }]
                        textRole: "label"
                        valueRole: "value"
                        currentIndex: dialog.form.language === "en" ? 1 : 0
                        onChosen: (index, value) => editorModel.setLanguage(value)
                    }
                }
                ColumnLayout {
                    width: 220
                    spacing: 2
                    Label {
                        text: "XRechnung-Format"
                        font.pixelSize: 12
                    }
                    DropDown {
                        objectName: "contactSyntax"
                        Layout.fillWidth: true
                        model: [{
                                "value": "",
                                "label": "wie Firmenstandard"
                            }, {
                                "value": "cii",
                                "label": "CII"
                            }, {
                                "value": "ubl",
                                "label": "UBL (z. B. PEPPOL)"
                            }]
                        textRole: "label"
                        valueRole: "value"
                        currentIndex: Math.max(0, entryOf(dialog.form.syntax || ""))
                        onChosen: (index, value) => editorModel.setSyntax(value)
                    }
                }
                Repeater {
                    model: [["paymentDays", "Zahlungsziel (Tage)", 130, "", "", ""]]
                    delegate: TextIn {
                        required property var modelData
                        objectName: modelData[5]
                        width: modelData[2]
                        label: modelData[0] === "name" ? (dialog.form.nameLabel || "") : modelData[1]
                        hint: modelData[3]
                        visible: modelData[4] === "" || dialog.form[modelData[4]] === true
                        value: dialog.form[modelData[0]] || ""
                        onEdited: t => editorModel.set(modelData[0], t)
                    }
                }
                ColumnLayout {
                    width: 300
                    spacing: 2
                    Label {
                        text: "Standard-Steuer für diesen Kunden"
                        font.pixelSize: 12
                    }
                    DropDown {
                        objectName: "contactTaxKey"
                        Layout.fillWidth: true
                        model: editorModel.taxKeys
                        textRole: "label"
                        valueRole: "name"
                        currentIndex: Math.max(0, entryOf(dialog.form.taxKey || ""))
                        onChosen: (index, value) => editorModel.setTaxKey(value)
                    }
                }
                DateField {
                    width: 200
                    label: "Freistellung § 48b EStG bis"
                    clearable: true
                    value: dialog.form.exemption
                    hasValue: dialog.form.exemption instanceof Date && !isNaN(dialog.form.exemption.getTime())
                    onPicked: d => editorModel.setExemption(d)
                    onCleared: editorModel.clearExemption()
                }
            }

            MenuSeparator {
                Layout.fillWidth: true
            }
            // Further addresses
            RowLayout {
                Layout.fillWidth: true
                Label {
                    text: "Weitere Anschriften"
                    font.weight: Font.Medium
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "addAddress"
                    flat: true
                    text: "Anschrift hinzufügen"
                    icon.name: "add_location"
                    onClicked: editorModel.addAddress()
                }
            }
            Label {
                visible: dialog.form.hasAddresses !== true
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                opacity: 0.7
                text: "Die Anschrift oben ist die Rechnungsanschrift. Hier Liefer-, Post- oder Abholanschriften ergänzen."
            }
            Repeater {
                model: editorModel.addresses
                delegate: Pane {
                    id: addressCard
                    required property var modelData
                    Layout.fillWidth: true
                    background: Rectangle {
                        radius: 8
                        color: "transparent"
                        border.width: 1
                        border.color: AppTheme.theme.outlineVariant
                    }
                    Flow {
                        width: addressCard.availableWidth
                        spacing: 8
                        ColumnLayout {
                            width: 180
                            spacing: 2
                            Label {
                                text: "Art"
                                font.pixelSize: 12
                            }
                            DropDown {
                                objectName: "addressKind"
                                Layout.fillWidth: true
                                model: editorModel.addressKinds
                                textRole: "label"
                                valueRole: "name"
                                currentIndex: Math.max(0, entryOf(addressCard.modelData.kind))
                                onChosen: (index, kind) => editorModel.setAddressKind(addressCard.modelData.index, kind)
                            }
                        }
                        Repeater {
                            model: [["name", "Empfänger (leer = Kontaktname)", 300], ["street", "Straße und Nr.", 240], ["extra", "Zusatz", 180], ["postcode", "PLZ", 80], ["city", "Ort", 160], ["countryCode", "Land", 60]]
                            delegate: TextIn {
                                required property var modelData
                                width: modelData[2]
                                label: modelData[1]
                                value: addressCard.modelData[modelData[0]] || ""
                                onEdited: t => {
                                    editorModel.setAddress(addressCard.modelData.index, modelData[0], t);
                                    value = t;
                                }
                            }
                        }
                        CheckBox {
                            text: "Standard"
                            checked: addressCard.modelData.isDefault
                            onToggled: editorModel.setAddressDefault(addressCard.modelData.index, checked)
                        }
                        ToolButton {
                            contentItem: Icon {
                                name: "delete"
                            }
                            ToolTip.text: "Anschrift entfernen"
                            ToolTip.visible: hovered
                            onClicked: editorModel.removeAddress(addressCard.modelData.index)
                        }
                    }
                }
            }

            // Contact persons
            RowLayout {
                Layout.fillWidth: true
                Label {
                    text: "Ansprechpartner"
                    font.weight: Font.Medium
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "addPerson"
                    flat: true
                    text: "Ansprechpartner hinzufügen"
                    onClicked: editorModel.addPerson()
                }
            }
            Repeater {
                model: editorModel.persons
                delegate: Pane {
                    id: personCard
                    required property var modelData
                    Layout.fillWidth: true
                    background: Rectangle {
                        radius: 8
                        color: "transparent"
                        border.width: 1
                        border.color: AppTheme.theme.outlineVariant
                    }
                    Flow {
                        width: personCard.availableWidth
                        spacing: 8
                        Repeater {
                            model: [["salutation", "Anrede", 80], ["firstName", "Vorname", 150], ["lastName", "Nachname", 170], ["position", "Position", 170], ["email", "E-Mail", 230], ["phone", "Telefon", 150], ["mobile", "Mobil", 150]]
                            delegate: TextIn {
                                required property var modelData
                                width: modelData[2]
                                label: modelData[1]
                                value: personCard.modelData[modelData[0]] || ""
                                onEdited: t => {
                                    editorModel.setPerson(personCard.modelData.index, modelData[0], t);
                                    value = t;
                                }
                            }
                        }
                        CheckBox {
                            text: "Hauptansprechpartner"
                            checked: personCard.modelData.isPrimary
                            onToggled: editorModel.setPersonPrimary(personCard.modelData.index, checked)
                        }
                        ToolButton {
                            contentItem: Icon {
                                name: "delete"
                            }
                            ToolTip.text: "Ansprechpartner entfernen"
                            ToolTip.visible: hovered
                            onClicked: editorModel.removePerson(personCard.modelData.index)
                        }
                    }
                }
            }

            // Recurring inspections, once their screen exists.
            Loader {
                Layout.fillWidth: true
                active: dialog.form.showInspections === true && editorModel.inspectionList !== ""
                visible: active
                source: editorModel.inspectionList
                onLoaded: {
                    item.editor = editorModel;
                    item.storeContext = dialog.storeContext;
                }
            }

            MenuSeparator {
                Layout.fillWidth: true
            }
            TextIn {
                Layout.fillWidth: true
                label: "Kategorien, mit Komma getrennt (z. B. Rahmenvertrag, Privatkunde)"
                value: dialog.form.tags || ""
                onEdited: t => editorModel.set("tags", t)
            }
            TextIn {
                Layout.fillWidth: true
                label: "Notizen"
                lines: 4
                value: dialog.form.notes || ""
                onEdited: t => editorModel.set("notes", t)
            }
            MenuSeparator {
                Layout.fillWidth: true
                visible: !editorModel.isNew
            }
            Label {
                visible: !editorModel.isNew
                text: "Aufgaben"
                font.weight: Font.Medium
            }
            TaskList {
                visible: !editorModel.isNew
                Layout.fillWidth: true
                storeContext: dialog.storeContext
                contactId: editorModel.isNew ? "" : editorModel.contactId
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "contactDelete"
            visible: !editorModel.isNew
            text: "Löschen"
            flat: true
            onClicked: editorModel.remove()
        }
        Button {
            text: "Abbrechen"
            flat: true
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "contactSave"
            text: "Speichern"
            onClicked: editorModel.save()
        }
    }
}
