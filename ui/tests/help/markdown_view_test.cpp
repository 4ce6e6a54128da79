/*
 * Checks the help texts' small Markdown dialect at three levels: splitting a text into blocks,
 * turning a block's inline marks into rich text, and the list model that hands both to a view. The
 * first two are free functions tested with tables of input and expected output; the model is then
 * read through its roles.
 */
#include "ui/help/markdown_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::ui {
namespace {

// "kind:level:number:text" per block, to compare whole parses in one line.
std::vector<std::string> parsed(const std::string& text) {
  std::vector<std::string> out;
  // Level is 0 for all but headings and number is empty for all but numbered items, hence
  // "tip:0::drei" but "numbered:0:12:ja".
  for (const MarkdownBlock& b : markdownBlocks(text))
    out.push_back(std::string(markdownKindName(b.kind)) + ":" + std::to_string(b.level) + ":" +
                  b.number + ":" + b.text);
  return out;
}

using Blocks = std::vector<std::string>;

// An opening "# " title is dropped, a later one kept. Bullets may be indented, quotes may not.
// Neighbouring quote lines join with a space, so an empty first one leaves a leading space; a
// blank line starts a new tip.
TEST(MarkdownView, BlocksOfTheSubset) {
  struct Case {
    const char* text;
    Blocks blocks;
  } cases[] = {
      {"\n\n# Titel\n\nText\n# Zweiter", {"paragraph:0::Text", "heading:1::Zweiter"}},
      {"## Oben\nText", {"heading:2::Oben", "paragraph:0::Text"}},
      {"#### Vier\n#ohne", {"paragraph:0::#### Vier\n#ohne"}},
      {"   - eingerückt\n  > kein Zitat", {"bullet:0::eingerückt", "paragraph:0::> kein Zitat"}},
      {"* Stern", {"bullet:0::Stern"}},
      {"1) nein\n12. ja", {"paragraph:0::1) nein", "numbered:0:12:ja"}},
      {"> eins\n> zwei\n\n> drei", {"tip:0::eins zwei", "tip:0::drei"}},
      {">\n> nach leer", {"tip:0:: nach leer"}},
      {"a\nb\n\nc", {"paragraph:0::a\nb", "paragraph:0::c"}},
      {"- ", {"paragraph:0::-"}},
      {"- Punkt\nweiter", {"bullet:0::Punkt", "paragraph:0::weiter"}},
      {"> Tipp\nText", {"tip:0::Tipp", "paragraph:0::Text"}},
      {"Text\n> Tipp", {"paragraph:0::Text", "tip:0::Tipp"}},
      {"# Kopf **fett**", {}},
      {"Zeile\r\n## Kopf\r\n", {"paragraph:0::Zeile", "heading:2::Kopf"}},
      {"- 1. beides", {"bullet:0::1. beides"}},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.text), c.blocks) << c.text;
}

// Markup in the source is escaped, so the only tags in the result are those made here. A bold mark
// left open is closed at the end, and a lone "**" gives nothing rather than an empty tag pair.
TEST(MarkdownView, InlineBoldAndEscaping) {
  struct Case {
    const char* in;
    const char* rich;
  } cases[] = {
      {"ein **Wort** und ** Rest", "ein <b>Wort</b> und <b> Rest</b>"},
      {"a < b & c", "a &lt; b &amp; c"},
      {"<b>kein Tag</b>", "&lt;b&gt;kein Tag&lt;/b&gt;"},
      {"**", ""},
      {"zwei\nZeilen", "zwei<br>Zeilen"},
  };
  for (const Case& c : cases) EXPECT_EQ(markdownInline(c.in).toStdString(), c.rich) << c.in;
}

TEST(MarkdownView, ModelRolesShowHeadingsAsTyped) {
  MarkdownView view;
  view.setText(QStringLiteral("x\n## Kopf **so**\n- **fett**"));
  // No blank lines are needed: a heading or bullet ends the paragraph before it.
  ASSERT_EQ(view.rowCount(), 3);
  const auto role = [&](int row, MarkdownView::Role r) {
    return view.data(view.index(row), r).toString().toStdString();
  };
  EXPECT_EQ(role(1, MarkdownView::KindRole), "heading");
  // A heading keeps its asterisks, whereas the bullet below turns them into bold.
  EXPECT_EQ(role(1, MarkdownView::RichRole), "Kopf **so**");
  EXPECT_EQ(role(2, MarkdownView::RichRole), "<b>fett</b>");
  EXPECT_EQ(role(2, MarkdownView::SourceRole), "**fett**");
}

}  // namespace
}  // namespace korvane::ui
