import QtQuick
import Korvane.Shell

// A legal text of the program in the manual's markdown.
HelpPageFrame {
    id: page
    objectName: "legalTextPage"
    property string asset
    MarkdownView {
        objectName: "legalText"
        width: page.bodyWidth
        text: page.asset !== "" ? HelpBook.text(page.asset) : ""
    }
}
