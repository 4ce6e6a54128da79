// The manual and the document design on a real display, only by clicks,
// keys and typing: the help button opens the chapter of the current page;
// from "Einstellungen" the manual's search finds "Mahnung", its first hit
// opens, "next" pages on and back returns to the hits. Then "Rand links" set
// to 30 mm moves the preview's lines 5 mm to the right and is saved.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>
#include <filesystem>

#include "core/tests/support/run_tool.h"
#include "ui/tests/display/display_app.h"
#include "ui/tests/settings/preview_words.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;

class DisplayHelpRoad : public DisplayTest {
 protected:
  // The preview opened, saved under `name` into the documents folder, closed.
  fs::path savePreview(const std::string& name) {
    click("layoutPreview");
    EXPECT_NE(waitItem("pdfSave", 30000), nullptr);
    shot("vorschau-" + name);
    click("pdfSave");
    EXPECT_NE(waitItem("saveFileName"), nullptr);
    press(Qt::Key_A, "saveFileName", Qt::ControlModifier);
    type(QString::fromStdString(name), "saveFileName");
    press(Qt::Key_Return, "saveFileName");
    const fs::path file = documents / name;
    EXPECT_TRUE(waitFor([&] { return fs::exists(file); })) << file;
    EXPECT_TRUE(waitGone("saveFileName"));
    press(Qt::Key_Escape, "pdfTitle");
    EXPECT_TRUE(waitGone("pdfSave"));
    // "Gespeichert: …" stands over the preview button until it goes.
    EXPECT_TRUE(waitGone("noticeText"));
    return file;
  }
};

TEST_F(DisplayHelpRoad, SearchOpensChapter) {
  startProgram();
  firstStart();

  // The help button on "Übersicht" opens that chapter; back closes it.
  click("dock:Hilfe");
  ASSERT_NE(waitItem("helpChapterPage"), nullptr);
  EXPECT_EQ(textOf("helpChapterPage", "title"), "Übersicht");
  EXPECT_NE(item("helpVideo"), nullptr);
  shot("kapitel-uebersicht");
  click("helpBack");
  ASSERT_TRUE(waitGone("helpChapterPage"));

  go("Einstellungen");
  ASSERT_NE(waitItem("helpRow:Bedienungsanleitung"), nullptr);
  reveal(item("helpRow:Bedienungsanleitung"));
  click("helpRow:Bedienungsanleitung");
  ASSERT_NE(waitItem("helpManualPage"), nullptr);
  shot("bedienungsanleitung");

  click("helpSearch");
  type("Mahnung");
  ASSERT_TRUE(waitFor([&] { return item("hit:0") != nullptr; }));
  EXPECT_TRUE(textOf("hitCount").endsWith(" Kapitel gefunden")) << textOf("hitCount").toStdString();
  shot("suche-mahnung");

  click("hit:0");
  ASSERT_NE(waitItem("helpChapterPage"), nullptr);
  const QString first = textOf("helpChapterPage", "title");
  EXPECT_FALSE(first.isEmpty());
  shot("kapitel");
  const QString next = textOf("helpNext");
  click("helpNext");
  ASSERT_TRUE(waitFor([&] { return textOf("helpChapterPage", "title") != first; }));
  EXPECT_TRUE(next.startsWith(textOf("helpChapterPage", "title"))) << next.toStdString();
  shot("naechstes-kapitel");
  click("helpBack");
  ASSERT_TRUE(waitGone("helpChapterPage"));
  ASSERT_NE(waitItem("hit:0"), nullptr);
  shot("zurueck-zu-den-treffern");
  EXPECT_EQ(errorsBesidesStalls(), "");
}

TEST_F(DisplayHelpRoad, MarginMovesPreview) {
  startProgram();
  firstStart();
  go("Einstellungen");
  ASSERT_NE(waitItem("layoutEditor"), nullptr);
  reveal(item("layoutEditor"));
  shot("belegdesign");

  const fs::path before = savePreview("vorschau-vorher.pdf");

  // "30" typed into "Rand links", the edit ended with Enter.
  fill("layout:marginLeftMm", "30");
  press(Qt::Key_Return);
  settle();
  EXPECT_EQ(inputOf(item("layout:marginLeftMm"))->property("text").toString(), "30");
  shot("rand-links-30");

  const fs::path after = savePreview("vorschau-nachher.pdf");
  click("settingsSave");
  ASSERT_TRUE(waitFor([&] { return storedLayoutMeasure("marginLeftMm") == 30.0; }));
  shot("gespeichert");

  const double left0 = firstLineLeft(before);
  const double left1 = firstLineLeft(after);
  ASSERT_GT(left0, 0);
  EXPECT_NEAR(left1 - left0, 5 * 72 / 25.4, 0.5);
  EXPECT_EQ(errorsBesidesStalls(), "");
}

// The chapter's text is selected with the mouse from its first paragraph
// over the heading into the list below, and Ctrl+C copies all of it; Ctrl+A
// takes the whole chapter.
TEST_F(DisplayHelpRoad, ChapterTextCopiedAcrossBlocks) {
  startProgram();
  firstStart();
  click("dock:Hilfe");
  ASSERT_NE(waitItem("helpChapterPage"), nullptr);
  ASSERT_EQ(textOf("helpChapterPage", "title"), "Übersicht");
  QQuickItem* text = waitItem("chapterText");
  ASSERT_NE(text, nullptr);
  // The chapter's text items from the top: paragraph, heading, first bullet.
  QList<QQuickItem*> blocks;
  for (QQuickItem* i : shownOf("QQuickTextEdit"))
    if (text->isAncestorOf(i)) blocks.push_back(i);
  std::sort(blocks.begin(), blocks.end(),
            [](QQuickItem* a, QQuickItem* b) { return sceneRect(a).top() < sceneRect(b).top(); });
  ASSERT_GE(blocks.size(), 3);
  reveal(blocks[2]);
  // The page coasts a little after the wheel: the drag starts where the text
  // stands once it holds still.
  QRectF last;
  waitFor([&] {
    settle(60);
    const QRectF now = sceneRect(blocks[0]);
    const bool still = now == last;
    last = now;
    return still;
  });
  ASSERT_TRUE(inSight(blocks[0]));
  QGuiApplication::clipboard()->clear();
  drag(sceneRect(blocks[0]).topLeft() + QPointF(1, 6), sceneRect(blocks[2]).center());
  shot("auswahl");
  press(Qt::Key_C, Qt::ControlModifier);
  QString copied;
  ASSERT_TRUE(waitFor([&] {
    copied = QGuiApplication::clipboard()->text();
    return !copied.isEmpty();
  })) << "nichts kopiert";
  EXPECT_TRUE(copied.startsWith("Die Übersicht zeigt beim Start")) << copied.toStdString();
  EXPECT_TRUE(copied.contains("\n\nDie Kacheln\n\n")) << copied.toStdString();

  press(Qt::Key_A, Qt::ControlModifier);
  press(Qt::Key_C, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] {
    return QGuiApplication::clipboard()->text().endsWith("Sie müssen nichts neu laden.");
  })) << QGuiApplication::clipboard()->text().toStdString();
}

}  // namespace
}  // namespace korvane::testing
