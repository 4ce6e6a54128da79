/*
 * Checks the manual's text side: the lookup of a chapter by tab title, marker stripping, the
 * search with its scores and snippets, the loading of chapters and the parsing of release notes.
 * Most search cases hand searchHelpTexts one text per chapter, in the order of helpChapters(), so
 * a result depends on the given texts and the chapter titles alone. The later cases go through
 * searchHelp and loadHelpText, which work on the shipped chapters and a cached form of them. That
 * cache outlives a single case, so the case that seeds a text puts the shipped one back at its
 * end.
 */
#include "ui/help/help_content.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::ui {
namespace {

// The filler must not hold a searched term, or every chapter would be a hit and the checks for
// exactly one hit would fail. The index has to be below the chapter count.
std::vector<std::string> textsWith(std::size_t index, const std::string& text,
                                   const std::string& others = "nichts") {
  std::vector<std::string> texts(helpChapters().size(), others);
  texts[index] = text;
  return texts;
}

// An unknown id gives the chapter count, which is no valid index into the texts; the cases here
// pass ids that exist.
std::size_t indexOf(std::string_view id) {
  for (std::size_t i = 0; i < helpChapters().size(); ++i)
    if (helpChapters()[i].id == id) return i;
  return helpChapters().size();
}

TEST(HelpContent, ChapterForTabMatchesTitlesExactly) {
  // Some cases below build their vectors with a literal 20, so a change in the number of chapters
  // has to be made there too.
  ASSERT_EQ(helpChapters().size(), 20u);
  const HelpChapter* invoices = chapterForTab("Rechnungen");
  ASSERT_NE(invoices, nullptr);
  EXPECT_EQ(invoices->id, "04_rechnungen");
  EXPECT_EQ(invoices->asset(), "assets/hilfe/kapitel/04_rechnungen.md");
  // The whole title must match, case included: lower case, the singular and a longer title that
  // merely contains it give nullptr.
  EXPECT_EQ(chapterForTab("rechnungen"), nullptr);
  EXPECT_EQ(chapterForTab("Rechnung"), nullptr);
  EXPECT_EQ(chapterForTab("Offene Rechnungen"), nullptr);
  EXPECT_EQ(chapterForTab("Aufmaßblätter")->id, "17_aufmassblaetter");
}

// A marker goes only at the very start of a line and together with its blank, so "#ohne" and the
// indented dash stay. Four hashes, "* " and "12)" are no markers here. One marker goes per line:
// "- - doppelt" keeps its second dash.
TEST(HelpContent, PlainTextRemovesOneLeadingMarkerAndBold) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"# Titel", "Titel"},
      {"### Drei", "Drei"},
      {"#### Vier", "#### Vier"},
      {"#ohne", "#ohne"},
      {"> Tipp", "Tipp"},
      {"- Punkt", "Punkt"},
      {"  - eingerückt", "  - eingerückt"},
      {"* Stern", "* Stern"},
      {"12. Schritt", "Schritt"},
      {"12) Schritt", "12) Schritt"},
      {"- - doppelt", "- doppelt"},
      {"ein **fettes** Wort", "ein fettes Wort"},
      {"a\n# b\n> c", "a\nb\nc"},
  };
  for (const Case& c : cases) EXPECT_EQ(plainHelpText(c.in), c.out) << c.in;
}

TEST(HelpContent, SearchScoresTermsAndTitles) {
  // Chapter 5 ("Rechnungen") holds mahnung three times and mahnstufe once.
  auto texts = textsWith(indexOf("04_rechnungen"),
                         "Mahnung eins, mahnung zwei, MAHNUNG drei und die Mahnstufe.");
  // Three finds of "mahnung" in any case plus one of "mahnstufe" make 3 + 1 = 4.
  auto hits = searchHelpTexts("Mahnung mahnstufe", texts);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].chapter->id, "04_rechnungen");
  EXPECT_EQ(hits[0].score, 4);

  // Both terms must occur, each in the text or the title.
  EXPECT_TRUE(searchHelpTexts("Mahnung fehlt", texts).empty());
  // A term found in the title adds 20. "rechnungen" is not in the text and "mahnstufe" is there
  // once: 20 + 1 = 21.
  hits = searchHelpTexts("rechnungen mahnstufe", texts);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].score, 21);
  // Only in the title, first term: snippet empty, score at least 20.
  hits = searchHelpTexts("Rechnungen", texts);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].score, 20);
  EXPECT_EQ(hits[0].snippet, "");

  // No overlap: "aaaa" holds "aa" twice.
  hits = searchHelpTexts("aa", textsWith(0, "xaaaax"));
  ASSERT_EQ(hits.size(), 1u);
  // Counting goes on behind each find; overlapping finds would make 3.
  EXPECT_EQ(hits[0].score, 2);
}

TEST(HelpContent, SearchWithoutTermsOrUmlautFoldingFindsNothing) {
  const std::vector<std::string> texts(20, "Übersicht und mehr");
  EXPECT_TRUE(searchHelpTexts("a b c", texts).empty());
  // Blanks and a tab hold no term. "Every term must occur" would be true of any chapter then, so
  // the empty query needs its own answer: no hits.
  EXPECT_TRUE(searchHelpTexts("   \t ", texts).empty());
  // "U" does not stand for "Ü", but case is folded beyond ASCII as well, so the upper-case form
  // hits all twenty texts.
  EXPECT_TRUE(searchHelpTexts("Ubersicht", texts).empty());
  EXPECT_EQ(searchHelpTexts("ÜBERSICHT", texts).size(), 20u);
}

// Both texts hold the term once, so the scores tie. Chapter 17 comes before 06: a tie does not
// follow the number in the id.
TEST(HelpContent, EqualScoresKeepTheManualsOrder) {
  std::vector<std::string> texts(20, "nichts");
  texts[indexOf("06_kontakte")] = "Wort";
  texts[indexOf("17_aufmassblaetter")] = "Wort";
  const auto hits = searchHelpTexts("wort", texts);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].chapter->title, "Aufmaßblätter");
  EXPECT_EQ(hits[1].chapter->title, "Kontakte");
}

TEST(HelpContent, SnippetWindowEllipsesAndLineBreaks) {
  // Longer than the snippet reaches to either side, so the side with the filler must be cut.
  const std::string filler(300, 'x');
  // Term at position 10: no leading ellipsis, a trailing one.
  auto hits = searchHelpTexts("treffer", textsWith(0, "0123456789treffer " + filler));
  ASSERT_EQ(hits.size(), 1u);
  // Only ten units stand before the term, fewer than the snippet reaches back, so it begins with
  // the text itself.
  EXPECT_EQ(hits[0].snippet.substr(0, 17), "0123456789treffer");
  EXPECT_TRUE(hits[0].snippet.ends_with(" …"));
  // Near the end: a leading ellipsis, no trailing one.
  hits = searchHelpTexts("treffer", textsWith(0, filler + " treffer am Ende"));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_TRUE(hits[0].snippet.starts_with("… "));
  EXPECT_TRUE(hits[0].snippet.ends_with("treffer am Ende"));
  // Line feeds become blanks; markers and "**" are gone.
  hits = searchHelpTexts("punkt", textsWith(0, "# Kopf\n- **punkt**\n> zwei"));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].snippet, "Kopf punkt zwei");
}

TEST(HelpContent, SnippetStaysOnTheTermWhenLowerCasingChangesTheLength) {
  // "İ" lower-cases to two units, "ẞ" to "ß": the term must still head the cut.
  for (const char* prefix : {"İ", "ẞ", "İİİẞ"}) {
    // The eighty y keep the prefix out of the sixty units before the term. That stretch is plain
    // ASCII, so its bytes can be counted as units.
    const std::string text = std::string(prefix) + std::string(80, 'y') + " Zielwort und Rest";
    const auto hits = searchHelpTexts("zielwort", textsWith(0, text));
    ASSERT_EQ(hits.size(), 1u) << prefix;
    const std::string& s = hits[0].snippet;
    const auto at = s.find("Zielwort");
    ASSERT_NE(at, std::string::npos) << s;
    // Sixty units of the original before the term: 59 y and the blank.
    EXPECT_EQ(s.substr(at), "Zielwort und Rest") << s;
    // "… " takes four bytes, so the term stands at byte 64. A position taken from the lower-cased
    // text without mapping it back would be off by three units for the three "İ".
    EXPECT_EQ(at - std::string("… ").size(), 60u) << s;
  }
}

TEST(HelpContent, ShippedChaptersAnswerTheSearchFieldsExamples) {
  struct Case {
    const char* query;
    const char* chapter;
  } cases[] = {{"Mahnung", "04_rechnungen"},
               {"XRechnung", "04_rechnungen"},
               {"Aufmaß", "17_aufmassblaetter"}};
  for (const Case& c : cases) {
    const auto hits = searchHelp(c.query);
    // Exactly one hit: a shipped text of another chapter that takes up one of these words breaks
    // this case.
    ASSERT_EQ(hits.size(), 1u) << c.query;
    EXPECT_EQ(hits[0].chapter->id, c.chapter) << c.query;
    EXPECT_FALSE(hits[0].snippet.empty()) << c.query;
  }
  // A chapter that cannot be loaded raises no error but reads as the fallback text, so the
  // comparison is what reveals it.
  for (const HelpChapter& c : helpChapters())
    EXPECT_NE(loadHelpText(c.asset()), helpFallbackText()) << c.id;
}

TEST(HelpContent, SeededTextsAnswerTheCachedSearchLikeTheGivenOnes) {
  const std::string asset = helpChapters()[3].asset();
  const std::string shipped = loadHelpText(asset);
  ASSERT_FALSE(searchHelp("Auftrag").empty());  // the shipped form is cached now
  std::vector<std::string> texts;
  for (const HelpChapter& c : helpChapters()) texts.push_back(loadHelpText(c.asset()));
  texts[3] = "# Gesät\n\nEin **Zielwort** steht hier, das Zielwort noch einmal.";
  // Seeding has to replace the loaded text and also the cached search form made by the search
  // above, or searchHelp would go on answering from the shipped text.
  seedHelpTextForTesting(asset, texts[3]);
  EXPECT_EQ(loadHelpText(asset), texts[3]);
  for (const char* query : {"zielwort", "Auftrag", "zielwort gesät"}) {
    const auto cached = searchHelp(query), given = searchHelpTexts(query, texts);
    ASSERT_EQ(cached.size(), given.size()) << query;
    for (std::size_t i = 0; i < cached.size(); ++i) {
      // Pointers are compared: both searches must refer to the same entry of helpChapters().
      EXPECT_EQ(cached[i].chapter, given[i].chapter) << query;
      EXPECT_EQ(cached[i].score, given[i].score) << query;
      EXPECT_EQ(cached[i].snippet, given[i].snippet) << query;
    }
  }
  // Seeding the shipped text back must renew the cached form too; the search after it proves that
  // the seeded word is gone.
  seedHelpTextForTesting(asset, shipped);
  EXPECT_TRUE(searchHelp("zielwort").empty());
}

TEST(HelpContent, MissingAssetGivesTheFallbackOnce) {
  const std::string path = "assets/hilfe/kapitel/fehlt.md";
  EXPECT_EQ(loadHelpText(path), helpFallbackText());
  // The second load must give the same answer as the first, whether or not the miss was
  // remembered.
  EXPECT_EQ(loadHelpText(path), helpFallbackText());
  auto hits = searchHelpTexts("verfügbar", textsWith(0, std::string(helpFallbackText())));
  ASSERT_EQ(hits.size(), 1u);
  // The two blanks in a row stay: the snippet does not fold them into one.
  EXPECT_EQ(hits[0].snippet, "Noch nicht verfügbar  Dieses Kapitel wird gerade geschrieben.");
}

TEST(HelpContent, ReleaseNotesAreTakenWholeOrNotAtAll) {
  // A null "datum" reads as empty, an unknown key is passed over, and the title and the lists may
  // be left out.
  const auto good = parseReleaseNotes(R"({"versionen":[
      {"version":"2.0","datum":null,"neu":["A"],"andere":1},
      {"version":"1.0","datum":"2026-05-01","titel":"T","verbessert":["B"],"behoben":["C"]}]})");
  ASSERT_EQ(good.size(), 2u);
  EXPECT_EQ(good[0].version, "2.0");
  EXPECT_EQ(good[0].datum, "");
  EXPECT_EQ(good[0].neu, std::vector<std::string>{"A"});
  EXPECT_EQ(good[1].titel, "T");
  EXPECT_EQ(good[1].behoben, std::vector<std::string>{"C"});

  // One bad entry voids the whole list: in the fifth-from-first kind of case, a good version "1"
  // is dropped because its neighbour has none. Wrong types count as bad too, as does text that is
  // no complete JSON.
  for (const char* bad :
       {"", "[]", "{}", R"({"versionen":{}})", R"({"versionen":[1]})",
        R"({"versionen":[{"version":"1"},{"datum":"2026-01-01"}]})",
        R"({"versionen":[{"version":1}]})", R"({"versionen":[{"version":"1","neu":[2]}]})",
        R"({"versionen":[{"version":"1","titel":5}]})",
        R"({"versionen":[{"version":"1","neu":"x"}]})", "{\"versionen\":[", "\xff\xfe"})
    EXPECT_TRUE(parseReleaseNotes(bad).empty()) << bad;

  const auto shipped = loadReleaseNotes();
  // As a parse failure gives an empty list, this also shows that the shipped notes are
  // well-formed.
  ASSERT_FALSE(shipped.empty());
  EXPECT_FALSE(shipped[0].version.empty());
}

}  // namespace
}  // namespace korvane::ui
