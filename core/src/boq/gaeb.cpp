// The entry for GAEB files and the reader of GAEB DA XML.

#include "core/src/boq/gaeb.h"

#include <initializer_list>

#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "core/src/boq/gaeb_internal.h"
#include "core/src/boq/gaeb_legacy.h"

namespace korvane {
namespace {

using pugi::xml_node;
using namespace gaeb;

// Rich text of a DA XML text element as plain text.
void plainInto(xml_node n, std::string& out, std::size_t depth) {
  if (depth > kMaxDepth) tooDeep();
  if (n.type() == pugi::node_pcdata) {
    appendFolded(out, n.value());
    return;
  }
  if (n.type() != pugi::node_element) return;  // CDATA, comments, instructions
  std::string_view name = localName(n);
  if (name == "br") {
    out += '\n';
    return;
  }
  if (name == "li") out += "• ";
  for (xml_node c = n.first_child(); c; c = c.next_sibling()) plainInto(c, out, depth + 1);
  if (name == "li" || name == "p") out += '\n';
}

std::string plain(xml_node element) {
  if (!element) return {};
  std::string buf;
  plainInto(element, buf, 0);
  return lenientUtf8(tidyLines(buf, false));
}

class XmlReader {
 public:
  explicit XmlReader(GaebBoq& boq, OzWidths widths) : boq_(boq), widths_(std::move(widths)) {}

  void walk(xml_node body, std::size_t depth, const std::optional<std::string>& changeOrder) {
    if (depth > kMaxDepth) tooDeep();
    for (xml_node c = body.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element || localName(c) != "BoQCtgy") continue;
      path_.push_back(rNoPart(c, widths_.level(path_.size())));
      std::string title = plain(child(c, "LblTx"));
      std::optional<std::string> ownChangeOrder = text(child(c, "CONo"));
      xml_node totals = child(c, "Totals");
      boq_.categories.push_back({.oz = joinOz(path_),
                                 .title = title,
                                 .discountPercent = dec(child(totals, "DiscountPcnt")),
                                 .discountAmount = dec(child(totals, "DiscountAmt"))});
      if (xml_node inner = child(c, "BoQBody")) {
        titles_.push_back(std::move(title));
        walk(inner, depth + 1, ownChangeOrder ? ownChangeOrder : changeOrder);
        titles_.pop_back();
      }
      path_.pop_back();
    }
    for (xml_node list = body.first_child(); list; list = list.next_sibling()) {
      if (list.type() != pugi::node_element || localName(list) != "Itemlist") continue;
      for (xml_node e = list.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element) continue;
        std::string_view name = localName(e);
        if (name == "Item") item(e, changeOrder);
        // A surcharge on other items: not a position of its own here.
        if (name == "MarkupItem")
          boq_.warnings.push_back("Zuschlagsposition " + itemOz(e, path_, widths_) +
                                  " nicht übernommen");
      }
    }
  }

 private:
  void item(xml_node e, const std::optional<std::string>& changeOrder) {
    GaebItem it;
    it.oz = itemOz(e, path_, widths_);
    xml_node complete = child(child(e, "Description"), "CompleteText");
    it.shortText = plain(child(child(complete, "OutlineText"), "OutlTxt"));
    it.longText = plain(child(complete, "DetailTxt"));
    if (it.shortText.empty()) it.shortText = firstTextLine(it.longText);
    checkText(it, boq_.warnings);
    it.kind = itemKind(e);
    it.unit = text(child(e, "QU")).value_or("");
    it.quantity = dec(child(e, "Qty"));
    it.unitPrice = dec(child(e, "UP"));
    it.total = dec(child(e, "IT"));
    it.lumpSum = text(child(e, "LumpSumItem")) == "Yes";
    it.changeOrderNo = text(child(e, "CONo"));
    if (!it.changeOrderNo) it.changeOrderNo = changeOrder;
    it.categoryPath = titles_;
    checkTotal(it, boq_.warnings);
    repeats_.note(it.oz, boq_.warnings);
    boq_.items.push_back(std::move(it));
  }

  GaebBoq& boq_;
  OzWidths widths_;
  std::vector<std::string> path_;
  std::vector<std::string> titles_;
  OzRepeats repeats_;
};

GaebBoq parseXml(std::string_view bytes) {
  Tender t;
  // White space between the spans of a text is part of the text.
  openTender(t, bytes, pugi::parse_default | pugi::parse_ws_pcdata);
  GaebBoq boq;
  if (!t.utf8) boq.warnings.push_back("Datei ist nicht UTF-8-kodiert, als Windows-1252 gelesen");
  boq.phase = parseInt(text(child(t.award, "DP")).value_or("")).value_or(0);
  xml_node totals = child(t.boqInfo, "Totals");
  boq.discountPercent = dec(child(totals, "DiscountPcnt"));
  boq.discountAmount = dec(child(totals, "DiscountAmt"));
  xml_node prjInfo = child(t.root, "PrjInfo");
  boq.projectName = text(child(prjInfo, "NamePrj")).value_or("");
  boq.projectLabel = text(child(prjInfo, "LblPrj")).value_or("");
  if (xml_node body = child(t.boq, "BoQBody"))
    XmlReader(boq, widthsOf(t.boqInfo)).walk(body, 0, std::nullopt);
  return boq;
}

struct UnitRow {
  std::string_view code;
  std::initializer_list<std::string_view> texts;
};

// UN/ECE Recommendation 20 codes of the unit texts found in bills of quantities.
const UnitRow kUnits[] = {
    {"MTR", {"m", "lfm", "lm", "meter"}},
    {"MTK", {"m2", "m²", "qm"}},
    {"MTQ", {"m3", "m³", "cbm"}},
    {"H87", {"st", "stk", "stck", "stück", "stueck"}},
    {"LS", {"psch", "pausch", "pauschal", "pschl"}},
    {"HUR", {"h", "std", "stunde", "stunden"}},
    {"MIN", {"min"}},
    {"DAY", {"tag", "tage", "d"}},
    {"WEE", {"wo", "woche"}},
    {"MON", {"mon", "monat"}},
    {"KGM", {"kg"}},
    {"TNE", {"t", "to"}},
    {"LTR", {"l"}},
    {"KMT", {"km"}},
    {"SET", {"satz", "stzg"}},
};

}  // namespace

GaebBoq GaebImporter::parse(std::string_view bytes) {
  // The form from the ASCII of the first bytes: a byte order mark drops out.
  std::string head;
  for (char c : bytes.substr(0, 200))
    if (static_cast<unsigned char>(c) < 0x80) head += c;
  if (GaebLegacyImporter::isGaeb2000(head))
    return GaebLegacyImporter::parseGaeb2000(GaebLegacyImporter::decodeAnsi(bytes));
  if (GaebLegacyImporter::isGaeb90(head))
    return GaebLegacyImporter::parseGaeb90(GaebLegacyImporter::decodeCp850(bytes));
  return parseXml(bytes);
}

std::string unitToUnece(std::string_view unit) {
  std::string lower = lowerText(trimSpace(unit));
  std::string key;
  for (std::size_t i = 0; i < lower.size();) {
    std::size_t n = spaceAt(lower, i);
    if (n > 0) {
      i += n;
    } else {
      if (lower[i] != '.') key += lower[i];
      ++i;
    }
  }
  for (const UnitRow& row : kUnits)
    for (std::string_view t : row.texts)
      if (t == key) return std::string(row.code);
  return "C62";
}

}  // namespace korvane
