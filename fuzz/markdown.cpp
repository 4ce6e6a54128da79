// The manual's markdown on any text: every block is one of the five kinds
// with its level and number as read, and the rich text of every block holds
// no markup but bold and line breaks, so no text can turn into a tag.

#include <QString>
#include <string>

#include "fuzz/fuzz_support.h"
#include "ui/help/markdown_blocks.h"

using namespace korvane;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto blocks = ui::markdownBlocks(fuzz::textOf(data, size));
  for (const ui::MarkdownBlock& b : blocks) {
    using Kind = ui::MarkdownBlock::Kind;
    check(b.text.find('\r') == std::string::npos, "Wagenrücklauf im Block");
    check(b.kind != Kind::heading || (b.level >= 1 && b.level <= 3), "Überschrift ohne Ebene");
    check(b.kind == Kind::numbered
              ? !b.number.empty() && b.number.find_first_not_of("0123456789") == std::string::npos
              : b.number.empty(),
          "Nummer falsch gelesen");
    QString rich = ui::markdownInline(b.text);
    rich.remove(QStringLiteral("<b>"))
        .remove(QStringLiteral("</b>"))
        .remove(QStringLiteral("<br>"));
    check(!rich.contains(QChar('<')), "Markup aus dem Text: " + b.text);
  }
  return 0;
}
