#pragma once

// The small markdown of the manual and the legal texts, as a list of blocks:
// headings, paragraphs, tip boxes and list items, bold the only inline markup.

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::ui {

struct MarkdownBlock {
  enum class Kind { heading, paragraph, tip, bullet, numbered };
  Kind kind = Kind::paragraph;
  int level = 0;       // headings: 1 to 3
  std::string number;  // numbered items: the digits as written
  std::string text;    // the source text, "**" kept
};

std::string_view markdownKindName(MarkdownBlock::Kind kind);
std::vector<MarkdownBlock> markdownBlocks(std::string_view text);
// Rich text of an inline run: split at "**", every second piece bold; the
// rest escaped so "<" and "&" show as typed. Line feeds become line breaks.
QString markdownInline(std::string_view text);

}  // namespace korvane::ui
