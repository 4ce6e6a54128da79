import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvane.Shell

// A help text as a column of blocks. Qt Quick 6.4 cannot select across text
// items, so the view selects itself: a drag from one block to another selects
// the end of the first, the blocks between and the start of the last, and
// Ctrl+C copies all of it, the blocks separated by an empty line.
Item {
    id: view
    property string text
    property KachelTheme theme: AppTheme.theme
    readonly property alias blocks: blocks
    property bool hasSelection: false
    property var anchorAt: null
    implicitHeight: column.height
    height: implicitHeight
    activeFocusOnTab: false

    MarkdownBlocks {
        id: blocks
        text: view.text
    }

    function textOf(i) {
        const b = repeater.itemAt(i);
        return b ? b.textItem : null;
    }
    // The block and character under a point of the view: a point between
    // blocks belongs to the block above it.
    function hit(x, y) {
        let at = 0;
        for (let i = 0; i < repeater.count; ++i) {
            const b = repeater.itemAt(i);
            if (b && b.y <= y)
                at = i;
        }
        const t = textOf(at);
        if (!t)
            return {
                block: at,
                pos: 0
            };
        const p = t.mapFromItem(view, x, y);
        return {
            block: at,
            pos: t.positionAt(p.x, p.y)
        };
    }
    function selectBetween(a, b) {
        const first = a.block < b.block || (a.block === b.block && a.pos <= b.pos) ? a : b;
        const last = first === a ? b : a;
        let any = false;
        for (let i = 0; i < repeater.count; ++i) {
            const t = textOf(i);
            if (!t)
                continue;
            if (i < first.block || i > last.block) {
                t.deselect();
                continue;
            }
            t.select(i === first.block ? first.pos : 0, i === last.block ? last.pos : t.length);
            any = any || t.selectionEnd > t.selectionStart;
        }
        hasSelection = any;
    }
    function selectAll() {
        if (repeater.count > 0)
            selectBetween({
                block: 0,
                pos: 0
            }, {
                block: repeater.count - 1,
                pos: textOf(repeater.count - 1) ? textOf(repeater.count - 1).length : 0
            });
    }
    function clearSelection() {
        for (let i = 0; i < repeater.count; ++i) {
            const t = textOf(i);
            if (t)
                t.deselect();
        }
        hasSelection = false;
    }
    function selectedText() {
        const parts = [];
        for (let i = 0; i < repeater.count; ++i) {
            const t = textOf(i);
            if (t && t.selectedText !== "")
                parts.push(t.selectedText.replace(/[\u2028\u2029]/g, "\n"));
        }
        return parts.join("\n\n");
    }
    function copySelection() {
        if (!hasSelection)
            return;
        clipboardText.text = selectedText();
        clipboardText.selectAll();
        clipboardText.copy();
    }

    Keys.onPressed: event => {
        if (event.matches(StandardKey.Copy)) {
            copySelection();
            event.accepted = true;
        } else if (event.matches(StandardKey.SelectAll)) {
            selectAll();
            event.accepted = true;
        }
    }

    // Only the way to the clipboard.
    TextEdit {
        id: clipboardText
        visible: false
        textFormat: TextEdit.PlainText
    }

    MouseArea {
        objectName: "markdownSelection"
        anchors.fill: parent
        z: 1
        cursorShape: Qt.IBeamCursor
        preventStealing: true
        onPressed: mouse => {
            view.forceActiveFocus();
            view.clearSelection();
            view.anchorAt = view.hit(mouse.x, mouse.y);
        }
        onPositionChanged: mouse => {
            if (pressed && view.anchorAt)
                view.selectBetween(view.anchorAt, view.hit(mouse.x, mouse.y));
        }
        onDoubleClicked: mouse => {
            const at = view.hit(mouse.x, mouse.y);
            const t = view.textOf(at.block);
            if (!t)
                return;
            view.clearSelection();
            t.cursorPosition = at.pos;
            t.selectWord();
            view.hasSelection = t.selectedText !== "";
        }
    }

    Column {
        id: column
        width: view.width
        spacing: 0

        Repeater {
            id: repeater
            model: blocks
            delegate: Item {
                id: block
                required property int index
                required property string kind
                required property int level
                required property string number
                required property string rich
                required property string source
                property TextEdit textItem: null
                width: view.width
                height: loader.item ? loader.item.implicitHeight + topGap + bottomGap : 0
                readonly property real topGap: kind === "heading" && index > 0 ? (level === 3 ? 6 : 14) : 0
                readonly property real bottomGap: kind === "heading" ? 8 : kind === "paragraph" ? 12 : kind === "tip" ? 14 : 8
                Loader {
                    id: loader
                    y: block.topGap
                    width: block.width
                    sourceComponent: block.kind === "heading" ? heading : block.kind === "tip" ? tip : block.kind === "bullet" || block.kind === "numbered" ? item : paragraph
                }
                Component {
                    id: heading
                    TextEdit {
                        readOnly: true
                        selectByMouse: false
                        persistentSelection: true
                        Component.onCompleted: block.textItem = this
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        text: block.source
                        color: view.theme.onSurface
                        font.family: AppTheme.textFamily
                        font.pixelSize: block.level === 1 ? 24 : block.level === 2 ? 22 : 16
                        font.weight: block.level === 1 ? Font.ExtraBold : Font.Bold
                    }
                }
                Component {
                    id: paragraph
                    TextEdit {
                        readOnly: true
                        selectByMouse: false
                        persistentSelection: true
                        Component.onCompleted: block.textItem = this
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.RichText
                        text: "<div style='line-height:155%'>" + block.rich + "</div>"
                        color: view.theme.onSurface
                        font.family: AppTheme.textFamily
                        font.pixelSize: 16
                    }
                }
                Component {
                    id: tip
                    Rectangle {
                        implicitHeight: tipRow.implicitHeight + 24
                        radius: 16
                        color: view.theme.soft
                        RowLayout {
                            id: tipRow
                            x: 16
                            y: 12
                            width: parent.width - 32
                            spacing: 12
                            Icon {
                                name: "lightbulb"
                                size: 20
                                color: view.theme.onSoft
                                Layout.alignment: Qt.AlignTop
                            }
                            TextEdit {
                                readOnly: true
                                selectByMouse: false
                                persistentSelection: true
                                Component.onCompleted: block.textItem = this
                                wrapMode: TextEdit.Wrap
                                textFormat: TextEdit.RichText
                                text: "<div style='line-height:150%'>" + block.rich + "</div>"
                                color: view.theme.onSoft
                                font.family: AppTheme.textFamily
                                font.pixelSize: 14
                                Layout.fillWidth: true
                            }
                        }
                    }
                }
                Component {
                    id: item
                    RowLayout {
                        spacing: 0
                        Item {
                            Layout.leftMargin: 4
                            Layout.alignment: Qt.AlignTop
                            implicitWidth: block.kind === "bullet" ? 6 + 7 + 14 : 26 + 12
                            implicitHeight: block.kind === "bullet" ? 17 : 26
                            Rectangle {
                                visible: block.kind === "bullet"
                                x: 6
                                y: 10
                                width: 7
                                height: 7
                                radius: 3.5
                                color: view.theme.accent
                            }
                            Rectangle {
                                visible: block.kind === "numbered"
                                width: 26
                                height: 26
                                radius: 13
                                color: view.theme.accent
                                Label {
                                    anchors.centerIn: parent
                                    text: block.number
                                    color: view.theme.onAccent
                                    font.bold: true
                                    font.pixelSize: 13
                                }
                            }
                        }
                        TextEdit {
                            readOnly: true
                            selectByMouse: false
                            persistentSelection: true
                            Component.onCompleted: block.textItem = this
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.RichText
                            text: "<div style='line-height:150%'>" + block.rich + "</div>"
                            color: view.theme.onSurface
                            font.family: AppTheme.textFamily
                            font.pixelSize: 16
                            Layout.fillWidth: true
                        }
                    }
                }
            }
        }
    }
}
