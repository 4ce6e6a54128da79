import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// Full page with a top bar and the preview of a PDF. The screen sets `pdf` once its build
// produced the bytes (or hands the build to `load`); until then a progress indicator shows.
// Printing is offered where the platform can print, saving always; the document name is the
// file name or the title with ".pdf".
Page {
    id: preview
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property string fileName
    property var pdf: null
    // Why the document could not be made; empty while it is made or shown.
    property string error
    // Where the save step tells its outcome; none: no notice.
    property Notice notice: null
    property alias saveDialog: saveDialog
    signal done
    readonly property string documentName: actions.documentName(title, fileName)

    // `build` is the bytes, or a function that returns them, or one that later
    // hands them to its first argument (or the reason of a failure to its
    // second). What comes after the page was closed is dropped.
    function load(build) {
        error = "";
        pdf = null;
        if (typeof build !== "function") {
            pdf = build === undefined ? null : build;
            return;
        }
        const failed = reason => {
            if (preview)
                preview.error = "Das PDF konnte nicht erstellt werden: " + (reason && reason.message ? reason.message : reason);
        };
        try {
            const bytes = build(result => {
                if (preview)
                    preview.pdf = result;
            }, failed);
            if (bytes !== undefined && bytes !== null)
                pdf = bytes;
        } catch (e) {
            failed(e);
        }
    }

    FileActions {
        id: actions
    }

    // The bar on a plain surface in the theme's colours: the style's bar fills
    // through a shadow effect that the software renderer leaves out, which left
    // its light title on nothing.
    header: ToolBar {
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
            ToolButton {
                contentItem: Icon {
                    name: "arrow_back"
                }
                ToolTip.text: "Zurück"
                ToolTip.visible: hovered
                onClicked: preview.done()
            }
            Label {
                objectName: "pdfTitle"
                text: preview.title
                font.pixelSize: 18
                elide: Text.ElideRight
                color: AppTheme.theme.onSurface
                Layout.fillWidth: true
            }
            ToolButton {
                visible: actions.canPrint && preview.pdf !== null
                contentItem: Icon {
                    name: "print"
                }
                ToolTip.text: "Drucken"
                ToolTip.visible: hovered
                onClicked: actions.print(preview.documentName, preview.pdf)
            }
            ToolButton {
                objectName: "pdfSave"
                visible: preview.pdf !== null
                contentItem: Icon {
                    name: "save"
                }
                ToolTip.text: "Speichern"
                ToolTip.visible: hovered
                onClicked: saveDialog.open()
            }
        }
    }

    SaveBytesDialog {
        id: saveDialog
        fileName: preview.documentName
        bytes: preview.pdf
        notice: preview.notice
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: preview.pdf === null && preview.error === ""
        visible: running
    }
    Label {
        objectName: "pdfError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 560)
        visible: preview.error !== ""
        text: preview.error
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
    ListView {
        id: pages
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16
        visible: preview.pdf !== null
        model: first.pageCount
        clip: true
        delegate: PdfPageView {
            required property int index
            width: Math.min(pages.width, 900)
            height: width * aspect
            anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
            pdf: preview.pdf === null ? "" : preview.pdf
            page: index
        }
    }
    PdfPageView {
        id: first
        visible: false
        pdf: preview.pdf === null ? "" : preview.pdf
    }
}
