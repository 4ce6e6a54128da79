#pragma once

// What the three GAEB readers and the bid export share; not part of their
// interface.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/src/base/decimal.h"
#include "core/src/boq/gaeb.h"
#include "core/src/files/xml_read.h"

namespace korvane::gaeb {

// Nesting that no real bill reaches: categories, GAEB 2000 sections, rich text.
inline constexpr std::size_t kMaxDepth = 64;
// Throws FormatError "GAEB-Datei zu tief verschachtelt".
[[noreturn]] void tooDeep();

// ---- Ordinal numbers ----

// Widths of the OZ parts from a file's breakdown: one per category level, outermost first.
struct OzWidths {
  std::vector<std::int64_t> levels;
  std::int64_t item = 0;

  std::int64_t level(std::size_t depth) const { return depth < levels.size() ? levels[depth] : 0; }
};

// The part padded on the left with "0" to `width` when it is all digits and
// the width is above 0 (widths no OZ can have, above 64, pad nothing).
std::string padPart(std::string_view part, std::int64_t width);
// The parts joined with ".".
std::string joinOz(const std::vector<std::string>& parts);

// A whole number of digits with an optional minus sign; none for anything
// else, a number beyond 64 bits included.
std::optional<std::int64_t> parseInt(std::string_view text);

// ---- The checks of every reader ----

// "Position <oz> ohne Text" for an empty short text.
void checkText(const GaebItem& item, std::vector<std::string>& warnings);
// The stated total of a counting item against quantity times unit price.
void checkTotal(const GaebItem& item, std::vector<std::string>& warnings);

// Warns once for each OZ that two items share.
class OzRepeats {
 public:
  OzRepeats() { seen_.reserve(1024); }
  void note(const std::string& oz, std::vector<std::string>& warnings);

 private:
  std::unordered_set<std::string> seen_;
  std::unordered_set<std::string> warned_;
};

// ---- Plain text ----

// Appends the text with every run of white space as one blank; never a blank
// at the start of `out`, after a blank or after a line feed.
void appendFolded(std::string& out, std::string_view text);
// What tidyLines folds within a line: nothing (appendFolded did), runs of
// blanks, or runs of blanks and tabs.
enum class Runs { folded, blanks, blanksAndTabs };
// Each line with its runs as one blank and trimmed; more than one empty line
// in a row as one; the whole trimmed.
std::string tidyLines(std::string_view text, Runs runs);
// The first line with text, trimmed; empty when there is none.
std::string firstTextLine(std::string_view text);

// ---- GAEB DA XML ----

using xml::child;
using xml::isNamed;
// The element's name without prefix.
inline std::string_view localName(pugi::xml_node node) { return xml::localName(node.name()); }
// The first child element of each name, found in one pass over the children
// (every step through the tree is a call into pugixml).
template <std::size_t N>
std::array<pugi::xml_node, N> children(pugi::xml_node e,
                                       const std::array<std::string_view, N>& names) {
  std::array<pugi::xml_node, N> found{};
  if (!e) return found;
  for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    std::string_view name = localName(c);
    for (std::size_t i = 0; i < N; ++i) {
      if (!found[i] && names[i] == name) {
        found[i] = c;
        break;
      }
    }
  }
  return found;
}
// The joined text and CDATA of all descendants, trimmed; none when empty.
std::optional<std::string> text(pugi::xml_node node);
// `text` read as a Decimal with a point; none when absent or not a number.
std::optional<Decimal> dec(pugi::xml_node node);
// The level and item widths of the BoQBkdn children of BoQInfo.
OzWidths widthsOf(pugi::xml_node boqInfo);
// The element's RNoPart (empty when missing), padded to the width.
std::string rNoPart(pugi::xml_node element, std::int64_t width);
// The item's OZ below `path`: its RNoPart padded to the item width, and a
// non-empty RNoIndex as one more part, so that items told apart only by
// their index keep OZs of their own. `path` is the same again afterwards.
std::string itemOz(pugi::xml_node item, std::vector<std::string>& path, const OzWidths& widths);
// NotAppl, an alternative (ALNSerNo not "0") and Provis, in this order.
GaebItemKind itemKind(pugi::xml_node notAppl, pugi::xml_node alnSerNo, pugi::xml_node provis);
inline GaebItemKind itemKind(pugi::xml_node item) {
  auto [notAppl, alnSerNo, provis] = children<3>(item, {"NotAppl", "ALNSerNo", "Provis"});
  return itemKind(notAppl, alnSerNo, provis);
}

// A GAEB DA XML file opened up to its bill of quantities.
struct Tender {
  pugi::xml_document doc;
  pugi::xml_node root, award, boq, boqInfo;
  bool utf8 = true;  // false when the bytes were read as Windows-1252
};

// Decodes (UTF-8, else Windows-1252; a byte order mark dropped) and parses
// the bytes with the options, then finds the award and the bill. Throws
// FormatError "Keine gültige GAEB-XML-Datei: …" and the messages of a root
// that is not GAEB and of a missing Award or BoQ.
void openTender(Tender& tender, std::string_view bytes, unsigned options);

}  // namespace korvane::gaeb
