/*
 * Turns a small markdown text into blocks in one pass over its lines, and a single block's text
 * into rich text. Paragraph and quote lines wait in two pending lists until a line of another
 * kind, a blank line or the end of the text flushes them as one block, while list items and
 * headings are handled at once. Flushing before a new block is added keeps the blocks in source
 * order.
 */
#include "ui/help/markdown_blocks.h"

#include "ui/common/qstr.h"

namespace korvane::ui {

namespace {

bool isMarkdownBlank(char c) {
  return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r';
}

std::string_view trimEnd(std::string_view s) {
  while (!s.empty() && isMarkdownBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view trimBoth(std::string_view s) {
  s = trimEnd(s);
  while (!s.empty() && isMarkdownBlank(s.front())) s.remove_prefix(1);
  return s;
}

// "^\s*[-*] (.+)$"
bool bulletText(std::string_view r, std::string_view& text) {
  std::size_t i = 0;
  while (i < r.size() && isMarkdownBlank(r[i])) ++i;
  // At least one character of text is needed: "  - Rohr" stops at i = 2 and gives the text from 4,
  // while a lone "-" is refused and ends up in a paragraph.
  if (i + 2 >= r.size() || (r[i] != '-' && r[i] != '*') || r[i + 1] != ' ') return false;
  text = r.substr(i + 2);
  return true;
}

// "^\s*(\d+)\. (.+)$"
bool numberedText(std::string_view r, std::string_view& number, std::string_view& text) {
  std::size_t i = 0;
  while (i < r.size() && isMarkdownBlank(r[i])) ++i;
  std::size_t d = i;
  while (d < r.size() && isAsciiDigit(r[d])) ++d;
  // "12. Rohr" has i = 0 and d = 2, so the number is "12" and the text starts at 4; "12.5 m" fails
  // because r[3] is no space.
  if (d == i || d + 2 >= r.size() || r[d] != '.' || r[d + 1] != ' ') return false;
  number = r.substr(i, d - i);
  text = r.substr(d + 2);
  return true;
}

}  // namespace

// Returns string literals only, so the data is null-terminated, which MarkdownView::data relies
// on.
std::string_view markdownKindName(MarkdownBlock::Kind kind) {
  switch (kind) {
    case MarkdownBlock::Kind::heading:
      return "heading";
    case MarkdownBlock::Kind::paragraph:
      return "paragraph";
    case MarkdownBlock::Kind::tip:
      return "tip";
    case MarkdownBlock::Kind::bullet:
      return "bullet";
    case MarkdownBlock::Kind::numbered:
      return "numbered";
  }
  return "paragraph";
}

std::vector<MarkdownBlock> markdownBlocks(std::string_view text) {
  // para and quote hold views into this copy, so it must stay unchanged once the loop has begun.
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (c != '\r') clean.push_back(c);

  std::vector<MarkdownBlock> blocks;
  std::vector<std::string_view> para;
  std::vector<std::string_view> quote;
  bool start = true;

  auto join = [](const std::vector<std::string_view>& lines, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) out.append(sep);
      out.append(lines[i]);
    }
    return out;
  };
  auto flushPara = [&] {
    if (para.empty()) return;
    blocks.push_back({MarkdownBlock::Kind::paragraph, 0, {}, join(para, "\n")});
    para.clear();
  };
  auto flushQuote = [&] {
    if (quote.empty()) return;
    blocks.push_back({MarkdownBlock::Kind::tip, 0, {}, join(quote, " ")});
    quote.clear();
  };

  std::string_view rest = clean;
  while (true) {
    const std::size_t nl = rest.find('\n');
    const std::string_view line = rest.substr(0, nl);
    const std::string_view r = trimEnd(line);
    const std::string_view t = trimBoth(line);
    // Counted on r, which keeps its indentation: an indented "# x" has no hashes and becomes a
    // paragraph, as does "#### x" with four.
    std::size_t hashes = 0;
    while (hashes < r.size() && r[hashes] == '#') ++hashes;
    std::string_view itemText, number;
    if (t.empty()) {
      flushPara();
      flushQuote();
    } else if (hashes >= 1 && hashes <= 3 && hashes + 1 < r.size() && r[hashes] == ' ') {
      flushPara();
      flushQuote();
      // A level 1 heading on the first non-blank line gives no block; a later one does.
      if (!(hashes == 1 && start))
        blocks.push_back({MarkdownBlock::Kind::heading,
                          static_cast<int>(hashes),
                          {},
                          std::string(r.substr(hashes + 1))});
    } else if (r.starts_with("> ") || r == ">") {
      flushPara();
      // A lone ">" is one character long, where substr(2) would throw; it adds an empty line to
      // the tip.
      quote.push_back(r.size() >= 2 ? r.substr(2) : std::string_view{});
    } else if (bulletText(r, itemText)) {
      flushPara();
      flushQuote();
      blocks.push_back({MarkdownBlock::Kind::bullet, 0, {}, std::string(itemText)});
    } else if (numberedText(r, number, itemText)) {
      flushPara();
      flushQuote();
      blocks.push_back(
          {MarkdownBlock::Kind::numbered, 0, std::string(number), std::string(itemText)});
    } else {
      flushQuote();
      para.push_back(t);
    }
    if (!t.empty()) start = false;
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  // At most one of the two lists is filled here, since each kind of line flushes the other, so the
  // order of these calls does not matter.
  flushPara();
  flushQuote();
  // The pending lines point into `clean`; every block owns its text by now.
  return blocks;
}

QString markdownInline(std::string_view text) {
  QString out;
  bool bold = false;
  std::size_t begin = 0;
  while (true) {
    const std::size_t at = text.find("**", begin);
    const std::string_view piece =
        text.substr(begin, at == std::string_view::npos ? at : at - begin);
    // Escaping comes first, or the inserted line break tags would be escaped as well.
    QString part = htmlEscaped(piece).replace(QChar('\n'), QStringLiteral("<br>"));
    if (bold && !part.isEmpty()) part = QStringLiteral("<b>") + part + QStringLiteral("</b>");
    out += part;
    if (at == std::string_view::npos) break;
    // "a **b** c" gives the pieces "a ", "b" and " c", of which only the second is bold; after an
    // unclosed "**" the rest is bold.
    bold = !bold;
    begin = at + 2;
  }
  return out;
}

}  // namespace korvane::ui
