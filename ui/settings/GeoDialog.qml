import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// "Standort eingeben": coordinates typed or pasted (a pair or a map link);
// "Übernehmen" hands the position to `taken` and closes, or shows why not.
PlainDialog {
    id: dialog
    readonly property alias form: form
    signal taken(var point)
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(460, Overlay.overlay ? Overlay.overlay.width - 32 : 460)
    height: Math.min(implicitHeight, Overlay.overlay ? Overlay.overlay.height - 32 : implicitHeight)
    title: "Standort eingeben"
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    GeoDialogModel {
        id: form
    }

    // Opens on the position (null: none); every field starts anew (the
    // paste field, which keeps only what is typed while it has the focus,
    // lets go of it when the dialog closes).
    function openWith(point) {
        form.begin(point);
        open();
    }
    function take() {
        const point = form.accept();
        if (!point)
            return;
        dialog.taken(point);
        close();
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth
        ColumnLayout {
            width: dialog.availableWidth
            spacing: 10
            TextIn {
                objectName: "geoPaste"
                Layout.fillWidth: true
                label: "Koordinaten oder Kartenlink einfügen"
                hint: form.pasteHint
                onEdited: t => form.paste(t)
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                TextIn {
                    objectName: "geoLat"
                    Layout.fillWidth: true
                    label: "Breitengrad"
                    value: form.lat
                    onEdited: t => form.lat = t
                }
                TextIn {
                    objectName: "geoLon"
                    Layout.fillWidth: true
                    label: "Längengrad"
                    value: form.lon
                    onEdited: t => form.lon = t
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                RowLayout {
                    Layout.fillWidth: true
                    TextIn {
                        objectName: "geoAccuracy"
                        Layout.fillWidth: true
                        label: "Genauigkeit (optional)"
                        value: form.accuracy
                        onEdited: t => form.accuracy = t
                    }
                    Label {
                        text: "m"
                        Layout.alignment: Qt.AlignBottom
                        Layout.bottomMargin: 12
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    TextIn {
                        objectName: "geoAltitude"
                        Layout.fillWidth: true
                        label: "Höhe (optional)"
                        value: form.altitude
                        onEdited: t => form.altitude = t
                    }
                    Label {
                        text: "m"
                        Layout.alignment: Qt.AlignBottom
                        Layout.bottomMargin: 12
                    }
                }
            }
            Label {
                objectName: "geoError"
                visible: form.error !== ""
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: AppTheme.theme.error
                text: form.error
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "geoCancel"
            flat: true
            text: "Abbrechen"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        FilledButton {
            objectName: "geoAccept"
            text: "Übernehmen"
            onClicked: dialog.take()
        }
    }
}
