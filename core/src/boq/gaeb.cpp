// The entry for GAEB files and the reader of GAEB DA XML.

#include "core/src/boq/gaeb.h"

#include <cstring>
#include <initializer_list>

#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "core/src/boq/gaeb_internal.h"
#include "core/src/boq/gaeb_legacy.h"

namespace korvane {
namespace {

using pugi::xml_node;
using namespace gaeb;

// Rich text of a DA XML text element as plain text: text with its white
// space folded, a line feed for "br" and after "p" and "li", a bullet before
// "li"; pictures, CDATA, comments and instructions give nothing. pugixml's
// own walk visits the nodes, which asks far fewer calls of it than stepping
// from node to node.
class PlainText : public pugi::xml_tree_walker {
 public:
  std::string text(xml_node element) {
    out_.clear();
    open_.clear();
    skipBelow_ = -1;
    tooDeep_ = false;
    std::string_view name = localName(element);
    if (name == "br") return "\n";
    if (name == "image") return {};
    if (name == "li") out_ += "• ";
    element.traverse(*this);
    if (tooDeep_) tooDeep();
    close(0);
    if (name == "li" || name == "p") out_ += '\n';
    return tidyLines(out_, Runs::folded);
  }

  bool for_each(xml_node& n) override {
    int depth = this->depth();
    close(depth);
    if (skipBelow_ >= 0) {
      if (depth > skipBelow_) return true;
      skipBelow_ = -1;
    }
    if (static_cast<std::size_t>(depth) >= kMaxDepth) {
      tooDeep_ = true;
      return false;
    }
    pugi::xml_node_type type = n.type();
    if (type == pugi::node_pcdata) {
      appendFolded(out_, n.value());
    } else if (type == pugi::node_element) {
      // Most elements are spans: the local name is looked at only when it
      // can be one of the four that count.
      const char* raw = n.name();
      const char* colon = std::strchr(raw, ':');
      const char* local = colon ? colon + 1 : raw;
      if (*local != 'b' && *local != 'i' && *local != 'l' && *local != 'p') return true;
      std::string_view name(local);
      if (name == "br") {
        out_ += '\n';
        skipBelow_ = depth;
      } else if (name == "image") {
        skipBelow_ = depth;  // its content is the picture's Base64 data
      } else if (name == "li") {
        out_ += "• ";
        open_.push_back(depth);
      } else if (name == "p") {
        open_.push_back(depth);
      }
    }
    return true;
  }

 private:
  // Ends the paragraphs and list items at `depth` and below it.
  void close(int depth) {
    while (!open_.empty() && open_.back() >= depth) {
      out_ += '\n';
      open_.pop_back();
    }
  }

  std::string out_;
  std::vector<int> open_;  // depths of the open "p" and "li"
  int skipBelow_ = -1;     // the depth of a "br" or picture whose content is left out
  bool tooDeep_ = false;
};

std::string plain(xml_node element) {
  if (!element) return {};
  thread_local PlainText walker;  // its buffer serves every text of a file
  return walker.text(element);
}

class XmlReader {
 public:
  explicit XmlReader(GaebBoq& boq, OzWidths widths) : boq_(boq), widths_(std::move(widths)) {}

  void walk(xml_node body, std::size_t depth, const std::optional<std::string>& changeOrder) {
    if (depth > kMaxDepth) tooDeep();
    for (xml_node c = body.first_child(); c; c = c.next_sibling()) {
      if (!isNamed(c, "BoQCtgy")) continue;
      path_.push_back(rNoPart(c, widths_.level(path_.size())));
      auto [label, coNo, totals, inner] = children<4>(c, {"LblTx", "CONo", "Totals", "BoQBody"});
      std::string title = plain(label);
      std::optional<std::string> ownChangeOrder = text(coNo);
      auto [percent, amount] = children<2>(totals, {"DiscountPcnt", "DiscountAmt"});
      boq_.categories.push_back({.oz = joinOz(path_),
                                 .title = title,
                                 .discountPercent = dec(percent),
                                 .discountAmount = dec(amount)});
      if (inner) {
        titles_.push_back(std::move(title));
        walk(inner, depth + 1, ownChangeOrder ? ownChangeOrder : changeOrder);
        titles_.pop_back();
      }
      path_.pop_back();
    }
    for (xml_node list = body.first_child(); list; list = list.next_sibling()) {
      if (!isNamed(list, "Itemlist")) continue;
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
    auto [description, notAppl, alnSerNo, provis, qu, qty, up, total, lumpSum, coNo] =
        children<10>(e, {"Description", "NotAppl", "ALNSerNo", "Provis", "QU", "Qty", "UP", "IT",
                         "LumpSumItem", "CONo"});
    auto [outline, detail] =
        children<2>(child(description, "CompleteText"), {"OutlineText", "DetailTxt"});
    it.shortText = plain(child(outline, "OutlTxt"));
    it.longText = plain(detail);
    if (it.shortText.empty()) it.shortText = firstTextLine(it.longText);
    checkText(it, boq_.warnings);
    it.kind = itemKind(notAppl, alnSerNo, provis);
    it.unit = text(qu).value_or("");
    it.quantity = dec(qty);
    it.unitPrice = dec(up);
    it.total = dec(total);
    it.lumpSum = text(lumpSum) == "Yes";
    it.changeOrderNo = text(coNo);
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
