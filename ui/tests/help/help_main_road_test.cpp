// The manual tried as a new user would on a fresh data folder: the help
// button opens the chapter of the current page; from "Einstellungen" the
// manual's search finds "Mahnung", its first hit opens, "next" pages on and
// back returns to the hits.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <filesystem>
#include <fstream>

#include "core/tests/support/test_paths.h"
#include "ui/help/markdown_view.h"
#include "ui/shell/shell.h"
#include "ui/tests/main_road.h"
#include "ui/tests/screen_checks.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

class HelpMainRoad : public testing::MainRoad {
 protected:
  // Null while the stack is missing or has no current item, so the waits below can poll it at any
  // moment.
  QObject* topPage() {
    QObject* stack = find("pageStack");
    return stack ? stack->property("currentItem").value<QObject*>() : nullptr;
  }
  // Empty when there is no page and also when the page has no object name. The case relies on
  // this: an empty name means that no help page is on top.
  QString topName() {
    QObject* page = topPage();
    return page ? page->objectName() : QString();
  }
};

TEST_F(HelpMainRoad, SearchOpensChapter) {
  shots = "help";
  ASSERT_NE(startApp(), nullptr);
  ASSERT_EQ(screen(), "setup");
  click(find("plain"));
  ASSERT_TRUE(opened(find("plainDialog")));
  find("plainCheck")->setProperty("checked", true);
  click(find("plainConfirm"));
  // The steps below dereference shell(), so the wait covers it as well as the screen name.
  ASSERT_TRUE(waitFor([&] { return screen() == "main" && shell() != nullptr; }));

  // The help button on "Übersicht" opens that chapter; back closes it.
  click(find("dock:Hilfe"));
  ASSERT_TRUE(waitFor([&] { return topName() == "helpChapterPage"; }));
  EXPECT_EQ(topPage()->property("chapterId").toString(), "01_uebersicht");
  shot("kapitel-uebersicht");
  // The button is looked up below the top page rather than in the whole window, as more than one
  // help page has a "helpBack".
  click(in(topPage(), "helpBack"));
  ASSERT_TRUE(waitFor([&] { return topName().isEmpty(); }));

  // "Einstellungen" → "Bedienungsanleitung".
  click(find("dock:Einstellungen"));
  QObject* settings = nullptr;
  // Right after the click the destination may still be the earlier page, so the wait goes on until
  // the title fits and leaves the page in settings for the steps below.
  ASSERT_TRUE(waitFor([&] {
    settings = shell()->property("destinationPage").value<QObject*>();
    return settings && settings->property("title").toString() == "Einstellungen";
  }));
  QObject* row = nullptr;
  // The row may come later than its page; findItem gives nullptr until it is there.
  ASSERT_TRUE(waitFor([&] { return (row = testing::findItem(settings, "helpRow:Bedienungsanleitung")) != nullptr; }));
  click(row);
  ASSERT_TRUE(waitFor([&] { return topName() == "helpManualPage"; }));
  // Kept to tell, after going back, that the very same page is on top again.
  QObject* manualPage = topPage();
  shot("bedienungsanleitung");

  // "Mahnung" typed key by key: one search after the last key.
  QObject* search = in(manualPage, "helpSearch");
  auto* manual = manualPage->property("manual").value<QObject*>();
  ASSERT_NE(manual, nullptr);
  // The counter is read before the first key, as the check is about the difference and not the
  // total.
  const int before = manual->property("searchesRun").toInt();
  QString typed;
  // The text is set to "M", "Ma" and so on, seven changes in all. The pause between them must stay
  // shorter than the delay after which the field searches, or half-typed words would be searched
  // too.
  for (QChar c : QString("Mahnung")) {
    typed += c;
    search->setProperty("text", typed);
    settle(20);
  }
  ASSERT_TRUE(waitFor([&] { return manual->property("searchesRun").toInt() > before; }));
  // The wait ends at any rise and the exact comparison follows, so a search run for a half-typed
  // word shows up as a higher count.
  EXPECT_EQ(manual->property("searchesRun").toInt(), before + 1);
  const QVariantList hits = manual->property("hits").toList();
  ASSERT_FALSE(hits.isEmpty());
  EXPECT_EQ(in(manualPage, "hitCount")->property("text").toString(),
            QString::number(hits.size()) + " Kapitel gefunden");
  shot("suche-mahnung");

  click(in(manualPage, "hit:0"));
  ASSERT_TRUE(waitFor([&] { return topName() == "helpChapterPage"; }));
  QObject* chapter = topPage();
  const QString opened = chapter->property("chapterId").toString();
  // hits is a copy taken before the click, so its first entry can still be compared once the
  // chapter page is on top.
  EXPECT_EQ(opened, hits[0].toMap()["id"].toString());
  auto* blocks = chapter->property("markdown")
                     .value<QObject*>()
                     ->property("blocks")
                     .value<ui::MarkdownView*>();
  ASSERT_NE(blocks, nullptr);
  ASSERT_GT(blocks->count(), 3);
  shot("kapitel");
  // Read now, while this chapter page is on top: the next step replaces it, and its blocks must
  // not be needed after that.
  QJsonArray blockRows;
  for (const ui::MarkdownBlock& b : blocks->blocks())
    blockRows.append(QJsonObject{{"kind", QString::fromUtf8(ui::markdownKindName(b.kind).data())},
                                 {"level", b.level},
                                 {"number", QString::fromStdString(b.number)},
                                 {"text", QString::fromStdString(b.text)}});

  // Next replaces the page; back returns to the hits.
  const QString next = chapter->property("nextId").toString();
  click(in(chapter, "helpNext"));
  // Both chapters have the same page name, so the name alone would be true before the click took
  // effect. The changed page object shows that the step is done.
  ASSERT_TRUE(waitFor([&] { return topPage() != chapter && topName() == "helpChapterPage"; }));
  EXPECT_EQ(topPage()->property("chapterId").toString(), next);
  shot("naechstes-kapitel");
  click(in(topPage(), "helpBack"));
  // A single step back is enough because "next" replaced the chapter instead of stacking another
  // one on it.
  ASSERT_TRUE(waitFor([&] { return topPage() == manualPage; }));
  // The page comes back with its search still on, not with the plain list of chapters.
  EXPECT_TRUE(manual->property("searching").toBool());
  shot("zurueck");

  // The hits, the opened id and the blocks go into search.json beside the test's other output, so
  // the result can be looked at after the run.
  QJsonArray hitRows;
  for (const QVariant& h : hits) {
    const QVariantMap m = h.toMap();
    hitRows.append(QJsonObject{{"id", m["id"].toString()},
                               {"score", m["score"].toInt()},
                               {"snippet", m["snippet"].toString()}});
  }
  const fs::path out = testing::testOutDir("ui-help");
  fs::create_directories(out);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement.
  std::ofstream(out / "search.json") << QJsonDocument(QJsonObject{{"query", "Mahnung"},
                                                                  {"hits", hitRows},
                                                                  {"opened", opened},
                                                                  {"blocks", blockRows}})
                                            .toJson()
                                            .toStdString();
  closeApp();
}

}  // namespace
}  // namespace korvane
