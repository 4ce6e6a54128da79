import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// Full page with a top bar and the preview of a PDF. The screen sets `pdf` once its build
// produced the bytes; until then a progress indicator shows. Printing is offered where the
// platform can print; the document name is the file name or the title with ".pdf".
Page {
    id: preview
    property string fileName
    property var pdf: null
    signal done
    readonly property string documentName: actions.documentName(title, fileName)

    FileActions {
        id: actions
    }

    header: ToolBar {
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
                text: preview.title
                font.pixelSize: 18
                elide: Text.ElideRight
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
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: preview.pdf === null
        visible: running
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
