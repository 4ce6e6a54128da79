#include "core/src/boq/gaeb_internal.h"

#include <charconv>

#include "core/src/base/errors.h"
#include "core/src/base/money.h"
#include "core/src/base/text.h"

namespace korvane::gaeb {
namespace {

using pugi::xml_node;

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Numeric character references that name no Unicode scalar value (0,
// surrogates, beyond U+10FFFF) replaced by U+FFFD; false when there is none.
bool repairReferences(std::string_view s, std::string& out) {
  bool any = false;
  std::size_t copied = 0;
  for (std::size_t p = s.find("&#"); p != std::string_view::npos; p = s.find("&#", p + 2)) {
    std::size_t i = p + 2;
    bool hex = i < s.size() && s[i] == 'x';
    if (hex) ++i;
    std::uint64_t v = 0;
    std::size_t digits = 0;
    for (; i < s.size(); ++i, ++digits) {
      char c = s[i];
      int d = c >= '0' && c <= '9'          ? c - '0'
              : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
              : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                            : -1;
      if (d < 0) break;
      if (v <= 0x10FFFF) v = v * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
    }
    if (digits == 0 || i >= s.size() || s[i] != ';') continue;
    if (v != 0 && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) continue;
    if (!any) out.reserve(s.size());
    any = true;
    out.append(s.data() + copied, p - copied);
    out += "\xEF\xBF\xBD";
    copied = i + 1;
  }
  if (any) out.append(s.data() + copied, s.size() - copied);
  return any;
}

}  // namespace

void tooDeep() { throw FormatError("GAEB-Datei zu tief verschachtelt"); }

std::string padPart(std::string_view part, std::int64_t width) {
  std::string out(part);
  if (width > 0 && width <= 64 && static_cast<std::int64_t>(part.size()) < width && allDigits(part))
    out.insert(0, static_cast<std::size_t>(width) - part.size(), '0');
  return out;
}

std::string joinOz(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '.';
    out += parts[i];
  }
  return out;
}

std::optional<std::int64_t> parseInt(std::string_view s) {
  std::int64_t v = 0;
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, v);
  if (ec != std::errc() || ptr != end || s.empty()) return std::nullopt;
  return v;
}

void checkText(const GaebItem& item, std::vector<std::string>& warnings) {
  if (item.shortText.empty()) warnings.push_back("Position " + item.oz + " ohne Text");
}

void checkTotal(const GaebItem& item, std::vector<std::string>& warnings) {
  if (!item.quantity || !item.unitPrice || !item.total) return;
  if (item.kind != GaebItemKind::normal && item.kind != GaebItemKind::provisionalWithTotal) return;
  Decimal computed = item.quantity->timesRounded(*item.unitPrice, 2);
  if (*item.total == computed) return;
  warnings.push_back("Position " + item.oz + ": Gesamtbetrag laut Datei " + fmtDe(*item.total) +
                     " weicht von Menge × EP " + fmtDe(computed) + " ab");
}

void OzRepeats::note(const std::string& oz, std::vector<std::string>& warnings) {
  if (seen_.insert(oz).second || !warned_.insert(oz).second) return;
  warnings.push_back("Position " + oz + " kommt im LV mehrfach vor");
}

namespace {

// Appends the line with runs of blanks (and tabs) as one blank.
void appendCollapsed(std::string& out, std::string_view t, bool tabsToo) {
  if (!tabsToo && t.find("  ") == std::string_view::npos) {
    out += t;  // the common case: nothing to fold
    return;
  }
  auto blank = [tabsToo](char c) { return c == ' ' || (tabsToo && c == '\t'); };
  std::size_t run = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!blank(t[i])) continue;
    std::size_t j = i + 1;
    while (j < t.size() && blank(t[j])) ++j;
    if (j - i > 1 || t[i] != ' ') {
      out.append(t.data() + run, i - run);
      out += ' ';
      run = j;
    }
    i = j - 1;
  }
  out.append(t.data() + run, t.size() - run);
}

}  // namespace

namespace {

// Per byte: 1 for ASCII white space, 2 for a lead byte of other white space.
constexpr std::array<std::uint8_t, 256> kSpaceClass = [] {
  std::array<std::uint8_t, 256> t{};
  for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) t[c] = 1;
  for (unsigned char c : {0xC2, 0xE1, 0xE2, 0xE3, 0xEF}) t[c] = 2;
  return t;
}();

// Byte length of white space at s[i], 0 when there is none.
std::size_t spaceLength(std::string_view s, std::size_t i) {
  std::uint8_t k = kSpaceClass[static_cast<unsigned char>(s[i])];
  return k == 1 ? 1 : k == 2 ? spaceAt(s, i) : 0;
}

}  // namespace

void appendFolded(std::string& out, std::string_view s) {
  std::size_t run = 0;  // start of the text not yet written
  std::size_t i = 0;
  while (i < s.size()) {
    if (kSpaceClass[static_cast<unsigned char>(s[i])] == 0) {
      ++i;
      continue;
    }
    std::size_t n = spaceLength(s, i);
    if (n == 0) {
      ++i;
      continue;
    }
    std::size_t end = i + n;
    while (end < s.size() && (n = spaceLength(s, end)) > 0) end += n;
    // A single blank between words stays in the run that is copied as it is.
    if (end - i > 1 || s[i] != ' ' || i == 0) {
      out.append(s.data() + run, i - run);
      // No blank at the start of a line or after a blank: lines are trimmed
      // and runs of blanks are one blank anyway.
      if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
      run = end;
    }
    i = end;
  }
  out.append(s.data() + run, s.size() - run);
}

std::string tidyLines(std::string_view s, Runs runs) {
  std::string out;
  out.reserve(s.size());
  bool emptyWritten = false;  // since the last line with text
  for (std::size_t begin = 0; begin <= s.size();) {
    std::size_t end = s.find('\n', begin);
    if (end == std::string_view::npos) end = s.size();
    std::string_view t = trimSpace(s.substr(begin, end - begin));
    // At most one empty line in a row, none before the first line with text.
    if (t.empty()) {
      if (!emptyWritten && !out.empty()) out += '\n';
      emptyWritten = true;
    } else {
      if (!out.empty()) out += '\n';
      if (runs == Runs::folded) {
        out += t;
      } else {
        appendCollapsed(out, t, runs == Runs::blanksAndTabs);
      }
      emptyWritten = false;
    }
    begin = end + 1;
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string firstTextLine(std::string_view s) {
  for (std::size_t begin = 0; begin <= s.size();) {
    std::size_t end = s.find('\n', begin);
    if (end == std::string_view::npos) end = s.size();
    std::string_view t = trimSpace(s.substr(begin, end - begin));
    if (!t.empty()) return std::string(t);
    begin = end + 1;
  }
  return {};
}

std::optional<std::string> text(xml_node e) {
  if (!e) return std::nullopt;
  // The common case, an element that holds one text: no walk needed.
  xml_node only = e.first_child();
  if (only && !only.next_sibling() && only.type() == pugi::node_pcdata) {
    std::string_view t = trimSpace(only.value());
    if (t.empty()) return std::nullopt;
    return std::string(t);
  }
  std::string all = xml::text(e);
  std::string_view t = trimSpace(all);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

std::optional<Decimal> dec(xml_node e) {
  std::optional<std::string> t = text(e);
  Decimal d;
  if (!t || !Decimal::tryParse(*t, d)) return std::nullopt;
  return d;
}

OzWidths widthsOf(xml_node boqInfo) {
  OzWidths w;
  if (!boqInfo) return w;
  for (xml_node b = boqInfo.first_child(); b; b = b.next_sibling()) {
    if (!isNamed(b, "BoQBkdn")) continue;
    std::string type = text(child(b, "Type")).value_or("");
    std::int64_t width = parseInt(text(child(b, "Length")).value_or("")).value_or(0);
    if (type == "BoQLevel" || type == "Lot") w.levels.push_back(width);
    if (type == "Item") w.item = width;
  }
  return w;
}

std::string rNoPart(xml_node element, std::int64_t width) {
  return padPart(element.attribute("RNoPart").value(), width);
}

std::string itemOz(xml_node item, std::vector<std::string>& path, const OzWidths& widths) {
  path.push_back(rNoPart(item, widths.item));
  std::string oz = joinOz(path);
  path.pop_back();
  std::string_view index = trimSpace(item.attribute("RNoIndex").value());
  if (!index.empty()) oz += "." + std::string(index);
  return oz;
}

GaebItemKind itemKind(xml_node notApplNode, xml_node alnSerNo, xml_node provisNode) {
  std::optional<std::string> notAppl = text(notApplNode);
  if (notAppl && *notAppl != "No") return GaebItemKind::notApplicable;
  // An alternative item: its total never counts.
  std::optional<std::string> alternative = text(alnSerNo);
  if (alternative && *alternative != "0") return GaebItemKind::provisionalWithoutTotal;
  std::string provis = text(provisNode).value_or("");
  if (provis == "WithoutTotal") return GaebItemKind::provisionalWithoutTotal;
  if (provis == "WithTotal") return GaebItemKind::provisionalWithTotal;
  return GaebItemKind::normal;
}

void openTender(Tender& t, std::string_view bytes, unsigned options) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::string decoded;
  t.utf8 = isValidUtf8(bytes);
  if (!t.utf8) {
    decoded = decodeCodePage(bytes, CodePage::windows1252);
    bytes = decoded;
  }
  // pugixml would write the bytes of references such as "&#xD800;" or
  // "&#99999999;" as they come; as U+FFFD every text stays UTF-8.
  std::string repaired;
  if (repairReferences(bytes, repaired)) bytes = repaired;
  // pugixml never loads a DTD or an external entity, and the text is UTF-8
  // whatever the declaration claims.
  pugi::xml_parse_result res =
      t.doc.load_buffer(bytes.data(), bytes.size(), options, pugi::encoding_utf8);
  if (!res)
    throw xml::ParseError(std::string("Keine gültige GAEB-XML-Datei: ") +
                              xml::parseProblem(res.status) + " (an Stelle " +
                              std::to_string(xml::errorPosition(bytes, res.offset)) + ")",
                          res.description());
  t.root = t.doc.document_element();
  if (localName(t.root) != "GAEB")
    throw FormatError("Keine GAEB-DA-XML-Datei (Wurzelelement ist nicht GAEB).");
  t.award = child(t.root, "Award");
  if (!t.award) throw FormatError("GAEB-Datei ohne Vergabe (Award).");
  t.boq = child(t.award, "BoQ");
  if (!t.boq) throw FormatError("GAEB-Datei ohne Leistungsverzeichnis (BoQ).");
  t.boqInfo = child(t.boq, "BoQInfo");
}

}  // namespace korvane::gaeb
