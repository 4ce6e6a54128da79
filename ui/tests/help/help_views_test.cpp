// Every help page and the settings section load offscreen without a QML
// warning and are grabbed to PNG; the overview's search waits for the last
// keystroke and keeps only the latest result.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <optional>

#include "core/tests/support/event_loop.h"
#include "core/tests/support/test_paths.h"
#include "ui/help/help_pages.h"
#include "ui/help/markdown_view.h"
#include "ui/tests/find_item.h"
#include "ui/tests/qml_warnings.h"
#include "ui/tests/screen_checks.h"
#include "ui/tests/view_window.h"

namespace korvane::ui {
namespace {

void spin(int ms) {
  testing::runLoopFor(ms);
}

// Shared setup for the tests that need a QML window. A test passes only if the warnings gathered
// over its whole life, window teardown included, come to none, so a test body need not check for
// them itself.
class HelpViews : public ::testing::Test {
 protected:
  void SetUp() override {
    // The warning collector comes before the window, so warnings raised while the window is built
    // count too.
    warnings_.emplace();
    views_.emplace();
  }
  void TearDown() override {
    // The window is destroyed while the collector still exists, and the list is copied before the
    // collector goes. In another order, warnings from the window's destruction would be lost.
    views_.reset();
    const QStringList seen = testing::QmlWarnings::list();
    warnings_.reset();
    EXPECT_TRUE(seen.isEmpty()) << seen.join("\n").toStdString();
  }
  QObject* load(const QString& body, int width = 1000, int height = 800) {
    return views_->load(body, nullptr, width, height);
  }
  void grab(const std::string& picture) {
    views_->grab(testing::testOutDir("screens/help") / picture);
  }
  std::optional<testing::QmlWarnings> warnings_;
  std::optional<testing::ViewWindow> views_;
};

TEST_F(HelpViews, PagesAndSectionLoad) {
  struct Case {
    const char* body;
    const char* picture;
  } cases[] = {
      {"HelpManualPage { id: piece; anchors.fill: parent }", "handbuch.png"},
      {"HelpChapterPage { id: piece; anchors.fill: parent; chapterId: \"04_rechnungen\" }",
       "kapitel-rechnungen.png"},
      {"HelpChapterPage { id: piece; anchors.fill: parent; chapterId: \"00_erste_schritte\" }",
       "kapitel-erste-schritte.png"},
      {"ReleaseNotesPage { id: piece; anchors.fill: parent }", "versionshinweise.png"},
      {"LegalTextPage { id: piece; anchors.fill: parent; title: \"Datenschutz\"; asset: "
       "\"assets/hilfe/rechtliches/datenschutz.md\" }",
       "datenschutz.png"},
      {"LegalTextPage { id: piece; anchors.fill: parent; title: \"Fehlt\"; asset: "
       "\"assets/hilfe/rechtliches/fehlt.md\" }",
       "fehlt.png"},
      {"LicencesPage { id: piece; anchors.fill: parent; versionLine: \"Version 1.0.0\" }",
       "lizenzen.png"},
      {"Flickable { anchors.fill: parent; HelpInfoSection { id: piece; width: 600 } }",
       "hilfe-info.png"},
  };
  for (const Case& c : cases) {
    QObject* piece = load(c.body);
    // A page that fails to load ends the loop here, since there would be nothing to picture. The
    // page whose asset is missing has to load like the others.
    ASSERT_NE(piece, nullptr) << c.body;
    grab(c.picture);
  }
}

TEST_F(HelpViews, ChapterPagingAndMissingText) {
  QObject* first =
      load("HelpChapterPage { id: piece; anchors.fill: parent; chapterId: \"00_erste_schritte\" }");
  ASSERT_NE(first, nullptr);
  // The chapter at either end hides the button that would lead out of the book, so one button of
  // each pair is visible.
  EXPECT_FALSE(testing::findItem(first, "helpPrevious")->property("visible").toBool());
  EXPECT_TRUE(testing::findItem(first, "helpNext")->property("visible").toBool());

  QObject* last =
      load("HelpChapterPage { id: piece; anchors.fill: parent; chapterId: \"15_mitarbeiter\" }");
  EXPECT_TRUE(testing::findItem(last, "helpPrevious")->property("visible").toBool());
  EXPECT_FALSE(testing::findItem(last, "helpNext")->property("visible").toBool());

  QObject* lv =
      load("HelpChapterPage { id: piece; anchors.fill: parent; chapterId: \"05_lv_projekte\" }");
  // Reading order is not the order of the numbers in the ids: 05 is followed by 17, while 15 is
  // the last chapter.
  EXPECT_EQ(lv->property("nextId").toString(), "17_aufmassblaetter");
  EXPECT_EQ(testing::findItem(lv, "helpNext")->property("text").toString(), "Aufmaßblätter  ›");

  // A missing text shows only the fallback's paragraph.
  QObject* missing = load(
      "LegalTextPage { id: piece; anchors.fill: parent; title: \"X\"; asset: \"assets/hilfe/x.md\" "
      "}");
  auto* view = testing::findItem(missing, "legalText")->property("blocks").value<MarkdownView*>();
  // value() gives null when the property holds no MarkdownView, so this is checked before the
  // blocks are read.
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->blocks().size(), 1u);
  EXPECT_EQ(view->blocks()[0].text, "Dieses Kapitel wird gerade geschrieben.");
}

TEST_F(HelpViews, OverviewColumnsFollowTheWidth) {
  // These widths straddle the switch: 652 - 32 = 620 still gives one column, 653 - 32 = 621 gives
  // two.
  for (auto [width, columns] : {std::pair{652, 1}, std::pair{653, 2}, std::pair{400, 1}}) {
    // The body is the window less 16 px on each side.
    QObject* page = load("HelpManualPage { id: piece; anchors.fill: parent }", width);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->property("columns").toInt(), columns) << width;
  }
}

TEST(HelpManual, SearchWaitsForTheLastKeyAndKeepsTheLatest) {
  HelpManualModel manual;
  for (const char* q : {"M", "Ma", "Mah", "Mahn", "Mahnung"}) {
    manual.setQuery(q);
    // Five keys 30 ms apart take about 150 ms, and no search may have run by the end of them.
    spin(30);
  }
  EXPECT_EQ(manual.searchesRun(), 0);
  // The wait itself plus 150 ms for the result to arrive through the event loop. One run, not
  // five, shows that the earlier keys were dropped.
  spin(HelpManualModel::kDebounceMs + 150);
  EXPECT_EQ(manual.searchesRun(), 1);
  ASSERT_TRUE(manual.searching());
  ASSERT_FALSE(manual.hits().isEmpty());
  EXPECT_EQ(manual.hits()[0].toMap()["id"].toString(), "04_rechnungen");

  // One letter: a search with no hits.
  manual.setQuery("M");
  // Runs the search without the typing delay, so the result can be checked at once.
  manual.searchNow();
  // searching() tells that a query is in force, not that work is under way: it stays true with an
  // empty result and turns false only for a blank query.
  EXPECT_TRUE(manual.searching());
  EXPECT_TRUE(manual.hits().isEmpty());
  // Blank: the overview again.
  manual.setQuery("  ");
  manual.searchNow();
  EXPECT_FALSE(manual.searching());

  // Two overlapping searches: the older one ending last changes nothing.
  const unsigned older = manual.startSearch();
  const unsigned newer = manual.startSearch();
  manual.deliver(newer, "Aufmaß", searchHelp("Aufmaß"));
  manual.deliver(older, "Mahnung", searchHelp("Mahnung"));
  ASSERT_EQ(manual.hits().size(), 1);
  EXPECT_EQ(manual.hits()[0].toMap()["id"].toString(), "17_aufmassblaetter");
}

TEST(HelpManual, IntrosReleaseRowsAndVersionLine) {
  // The intro is the first line with text after the title. Lines of nothing but spaces count as
  // empty, and the line after the intro is left out.
  EXPECT_EQ(chapterIntro("# Titel\n\n  \nErste Zeile\nZweite"), "Erste Zeile");
  EXPECT_EQ(chapterIntro("# Nur ein Titel"), "");
  HelpManualModel manual;
  manual.loadIntros();
  EXPECT_EQ(manual.intros().size(), 20);
  EXPECT_FALSE(manual.intros()["04_rechnungen"].toString().isEmpty());

  // Month 13, day 40 is no date: the release keeps its row and shows an empty date, while a valid
  // one is turned into day.month.year. The first entry is the current release and also supplies
  // the version line.
  const auto notes = parseReleaseNotes(
      R"({"versionen":[{"version":"2.1","datum":"2026-13-40"},{"version":"2.0","datum":"2026-03-05"}]})");
  const QVariantList rows = releaseNoteRows(notes);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_TRUE(rows[0].toMap()["current"].toBool());
  EXPECT_EQ(rows[0].toMap()["date"].toString(), "");
  EXPECT_EQ(rows[1].toMap()["date"].toString(), "05.03.2026");
  EXPECT_EQ(licenceVersionLine(notes), "Version 2.1");
  // Without releases the whole line is empty, not a bare "Version".
  EXPECT_EQ(licenceVersionLine({}), "");

  HelpBook book;
  EXPECT_EQ(book.chapterForTab("Rechnungen"), "04_rechnungen");
  // A tab without a chapter of its own leads to the first chapter.
  EXPECT_EQ(book.chapterForTab("Unbekannt"), "00_erste_schritte");
  // A lower bound, so that adding a licence does not break the test.
  EXPECT_GT(book.licences().size(), 10);
}

}  // namespace
}  // namespace korvane::ui
