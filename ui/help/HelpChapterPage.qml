import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// One chapter: its text, then buttons to the previous and next chapter, which
// take this page's place so paging through the manual does not grow the stack.
HelpPageFrame {
    id: page
    objectName: "helpChapterPage"
    property string chapterId
    readonly property var chapter: HelpBook.chapter(chapterId)
    readonly property string previousId: HelpBook.previousId(chapterId)
    readonly property string nextId: HelpBook.nextId(chapterId)
    readonly property alias markdown: markdown
    readonly property alias video: video
    title: chapter.title || ""

    function goTo(id) {
        if (ShellScope.shell)
            ShellScope.shell.replaceHelpChapter(page, id);
    }

    HelpVideo {
        id: video
        width: page.bodyWidth
        chapterId: page.chapterId
    }
    Item {
        width: page.bodyWidth
        height: 16
    }
    MarkdownView {
        id: markdown
        objectName: "chapterText"
        width: page.bodyWidth
        text: page.chapter.asset ? HelpBook.text(page.chapter.asset) : ""
    }
    Rectangle {
        width: page.bodyWidth
        height: 1
        color: AppTheme.theme.outlineVariant
    }
    Item {
        width: page.bodyWidth
        height: 16
    }
    RowLayout {
        width: page.bodyWidth
        Button {
            objectName: "helpPrevious"
            flat: true
            visible: page.previousId !== ""
            text: "‹  " + (HelpBook.chapter(page.previousId).title || "")
            onClicked: page.goTo(page.previousId)
        }
        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "helpNext"
            flat: true
            visible: page.nextId !== ""
            text: (HelpBook.chapter(page.nextId).title || "") + "  ›"
            onClicked: page.goTo(page.nextId)
        }
    }
}
