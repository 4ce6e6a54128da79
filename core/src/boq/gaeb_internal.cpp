#include "core/src/boq/gaeb_internal.h"

#include <charconv>

#include "core/src/base/errors.h"
#include "core/src/base/money.h"
#include "core/src/base/text.h"

namespace korvane::gaeb {
namespace {

using pugi::xml_node;

// Joins the text and CDATA below a node; pugixml walks the tree without
// recursion, so deep nesting cannot exhaust the stack.
struct TextCollector : pugi::xml_tree_walker {
  std::string out;
  bool for_each(xml_node& n) override {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
    return true;
  }
};

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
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

void appendFolded(std::string& out, std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t n = spaceAt(s, i);
    if (n == 0) {
      out += s[i++];
      continue;
    }
    out += ' ';
    for (i += n; i < s.size() && (n = spaceAt(s, i)) > 0;) i += n;
  }
}

std::string tidyLines(std::string_view s, bool tabsToo) {
  std::string out;
  out.reserve(s.size());
  std::size_t emptyRun = 0;  // empty lines written since the last line with text
  std::string line;
  for (std::size_t begin = 0; begin <= s.size();) {
    std::size_t end = s.find('\n', begin);
    if (end == std::string_view::npos) end = s.size();
    line.clear();
    for (std::size_t i = begin; i < end; ++i) {
      bool blank = s[i] == ' ' || (tabsToo && s[i] == '\t');
      if (!blank) {
        line += s[i];
      } else if (line.empty() || line.back() != ' ') {
        line += ' ';
      }
    }
    std::string_view t = trimSpace(line);
    // Runs of three or more line feeds become two: at most one empty line in a row.
    if (t.empty()) {
      if (emptyRun++ < 1 && !out.empty()) out += '\n';
    } else {
      if (!out.empty()) out += '\n';
      out += t;
      emptyRun = 0;
    }
    begin = end + 1;
  }
  return std::string(trimSpace(out));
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

std::string_view localName(xml_node n) {
  std::string_view name(n.name());
  std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

xml_node child(xml_node e, std::string_view name) {
  if (!e) return xml_node();
  for (xml_node c = e.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && localName(c) == name) return c;
  return xml_node();
}

std::optional<std::string> text(xml_node e) {
  if (!e) return std::nullopt;
  TextCollector c;
  if (e.type() == pugi::node_pcdata || e.type() == pugi::node_cdata) c.out = e.value();
  e.traverse(c);
  std::string_view t = trimSpace(c.out);
  if (t.empty()) return std::nullopt;
  return lenientUtf8(t);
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
    if (b.type() != pugi::node_element || localName(b) != "BoQBkdn") continue;
    std::string type = text(child(b, "Type")).value_or("");
    std::int64_t width = parseInt(text(child(b, "Length")).value_or("")).value_or(0);
    if (type == "BoQLevel" || type == "Lot") w.levels.push_back(width);
    if (type == "Item") w.item = width;
  }
  return w;
}

std::string rNoPart(xml_node element, std::int64_t width) {
  return padPart(lenientUtf8(element.attribute("RNoPart").value()), width);
}

std::string itemOz(xml_node item, std::vector<std::string>& path, const OzWidths& widths) {
  path.push_back(rNoPart(item, widths.item));
  std::string oz = joinOz(path);
  path.pop_back();
  std::string_view index = trimSpace(item.attribute("RNoIndex").value());
  if (!index.empty()) oz += "." + lenientUtf8(index);
  return oz;
}

GaebItemKind itemKind(xml_node item) {
  std::optional<std::string> notAppl = text(child(item, "NotAppl"));
  if (notAppl && *notAppl != "No") return GaebItemKind::notApplicable;
  // An alternative item: its total never counts.
  std::optional<std::string> alternative = text(child(item, "ALNSerNo"));
  if (alternative && *alternative != "0") return GaebItemKind::provisionalWithoutTotal;
  std::string provis = text(child(item, "Provis")).value_or("");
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
  // pugixml never loads a DTD or an external entity, and the text is UTF-8
  // whatever the declaration claims.
  pugi::xml_parse_result res =
      t.doc.load_buffer(bytes.data(), bytes.size(), options, pugi::encoding_utf8);
  if (!res)
    throw FormatError(std::string("Keine gültige GAEB-XML-Datei: ") + res.description() +
                      " (an Stelle " + std::to_string(res.offset) + ")");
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
