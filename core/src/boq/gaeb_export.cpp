#include "core/src/boq/gaeb_export.h"

#include <fmt/format.h>

#include <initializer_list>
#include <set>

#include "core/src/base/de_format.h"
#include "core/src/base/errors.h"
#include "core/src/base/money.h"
#include "core/src/base/text_case.h"
#include "core/src/boq/gaeb_internal.h"

namespace korvane {
namespace {

using pugi::xml_node;
using namespace gaeb;

// Removes the element's children leaf by leaf: pugixml frees a subtree
// recursively, and a tender may nest deeper than the stack allows.
void clearChildren(xml_node e) {
  xml_node cur = e.first_child();
  while (cur) {
    if (cur.first_child()) {
      cur = cur.first_child();
      continue;
    }
    xml_node parent = cur.parent();
    parent.remove_child(cur);
    cur = parent == e ? e.first_child() : parent;
  }
}

void setText(xml_node e, const std::string& text) {
  clearChildren(e);
  e.append_child(pugi::node_pcdata).set_value(text.c_str());
}

// A new element takes the prefix of its parent, so that it stays in the
// GAEB namespace of a tender that names it with a prefix.
std::string nameBeside(xml_node parent, std::string_view name) {
  std::string_view full(parent.name());
  std::size_t colon = full.rfind(':');
  if (colon == std::string_view::npos) return std::string(name);
  return std::string(full.substr(0, colon + 1)) + std::string(name);
}

// The element's child `name` with that text. A new one goes directly after
// the last present of the `after` names (the children that the schema puts
// before it), else before the description, else last.
void setValue(xml_node e, std::string_view name, const std::string& text,
              std::initializer_list<std::string_view> after) {
  if (xml_node existing = child(e, name)) {
    setText(existing, text);
    return;
  }
  xml_node anchor;
  for (xml_node c = e.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element)
      for (std::string_view a : after)
        if (localName(c) == a) anchor = c;
  std::string full = nameBeside(e, name);
  xml_node created;
  if (anchor) {
    created = e.insert_child_after(full.c_str(), anchor);
  } else if (xml_node description = child(e, "Description")) {
    created = e.insert_child_before(full.c_str(), description);
  } else {
    created = e.append_child(full.c_str());
  }
  created.append_child(pugi::node_pcdata).set_value(text.c_str());
}

// The children of Totals in the order the schema gives them.
constexpr std::string_view kTotalsOrder[] = {
    "Total",    "DiscountPcnt",   "DiscountAmt", "TotAfterDisc", "VAT",
    "TotalNet", "TotalNetUpComp", "VATPart",     "VATAmount",    "TotalGross"};

std::size_t totalsRank(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kTotalsOrder); ++i)
    if (kTotalsOrder[i] == name) return i;
  return std::size(kTotalsOrder);
}

// An amount of two decimals into Totals; a new child after the ones that precede it.
void setTotal(xml_node totals, std::string_view name, const Decimal& amount) {
  std::string text = amount.toFixed(2);
  if (xml_node existing = child(totals, name)) {
    setText(existing, text);
    return;
  }
  std::size_t rank = totalsRank(name);
  xml_node anchor;
  for (xml_node c = totals.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && totalsRank(localName(c)) < rank) anchor = c;
  std::string full = nameBeside(totals, name);
  xml_node created =
      anchor ? totals.insert_child_after(full.c_str(), anchor) : totals.prepend_child(full.c_str());
  created.append_child(pugi::node_pcdata).set_value(text.c_str());
}

// Removes every element child of `e` with one of the local names.
void removeChildren(xml_node e, std::initializer_list<std::string_view> names) {
  for (xml_node c = e.first_child(); c;) {
    xml_node next = c.next_sibling();
    if (c.type() == pugi::node_element)
      for (std::string_view n : names)
        if (localName(c) == n) {
          clearChildren(c);
          e.remove_child(c);
          break;
        }
    c = next;
  }
}

// Writes the total into Totals and gives it less the discounts stated there.
// The figures derived from it that the tender already carries (net, VAT,
// gross) follow, so that the bid never contradicts itself; the ones it cannot
// derive (the unit-price components' sums, the VAT split by rate, VAT and
// gross without a rate) are left out.
Decimal settleTotals(xml_node totals, Decimal amount) {
  setTotal(totals, "Total", amount);
  std::optional<Decimal> percent = dec(child(totals, "DiscountPcnt"));
  std::optional<Decimal> fixed = dec(child(totals, "DiscountAmt"));
  if (percent) amount -= roundHalfUp(amount * *percent * "0.01"_d);
  if (fixed) amount -= *fixed;
  if (percent || fixed) setTotal(totals, "TotAfterDisc", amount);
  if (child(totals, "TotalNet")) setTotal(totals, "TotalNet", amount);
  removeChildren(totals, {"TotalNetUpComp"});
  std::optional<Decimal> rate = dec(child(totals, "VAT"));
  if (!rate || child(totals, "VATPart")) {
    removeChildren(totals, {"VATPart", "VATAmount", "TotalGross"});
  } else {
    Decimal vat = roundHalfUp(amount * *rate * "0.01"_d);
    if (child(totals, "VATAmount")) setTotal(totals, "VATAmount", vat);
    if (child(totals, "TotalGross")) setTotal(totals, "TotalGross", amount + vat);
  }
  return amount;
}

// The tender's program, version and date replaced by this one's and the bid's.
void writeHeader(Tender& t, const LocalDateTime& written) {
  xml_node info = child(t.root, "GAEBInfo");
  if (!info) {
    std::string name = nameBeside(t.root, "GAEBInfo");
    info = t.root.prepend_child(name.c_str());
  }
  setValue(info, "Date", written.date().toIso(), {"Version", "VersDate"});
  setValue(info, "Time",
           fmt::format("{:02}:{:02}:{:02}", written.hour(), written.minute(), written.second()),
           {"Version", "VersDate", "Date"});
  setValue(info, "ProgSystem", "Korvane", {"Version", "VersDate", "Date", "Time"});
  setValue(info, "ProgName", "Korvane " KORVANE_VERSION_TEXT,
           {"Version", "VersDate", "Date", "Time", "ProgSystem"});
}

class Pricer {
 public:
  Pricer(const std::map<std::string, Decimal>& prices, OzWidths widths)
      : prices_(prices), widths_(std::move(widths)) {}

  // Prices one body and gives its total.
  Decimal walk(xml_node body, std::size_t depth) {
    if (depth > kMaxDepth) tooDeep();
    Decimal sum;
    for (xml_node c = body.first_child(); c; c = c.next_sibling()) {
      if (!isNamed(c, "BoQCtgy")) continue;
      path_.push_back(rNoPart(c, widths_.level(path_.size())));
      xml_node inner = child(c, "BoQBody");
      Decimal amount = inner ? walk(inner, depth + 1) : Decimal();
      if (xml_node totals = child(c, "Totals")) amount = settleTotals(totals, amount);
      sum += amount;
      path_.pop_back();
    }
    for (xml_node list = body.first_child(); list; list = list.next_sibling()) {
      if (!isNamed(list, "Itemlist")) continue;
      for (xml_node e = list.first_child(); e; e = e.next_sibling()) {
        if (isNamed(e, "Item")) sum += item(e);
        // The project carries no surcharge, so the bid has none: the
        // tender's rate, base and amount would contradict the totals.
        if (isNamed(e, "MarkupItem")) removeChildren(e, {"ITMarkup", "Markup", "IT"});
      }
    }
    return sum;
  }

  std::vector<std::string> unmatched() const {
    std::vector<std::string> out;
    for (const auto& [oz, price] : prices_)
      if (matched_.count(oz) == 0) out.push_back(oz);
    return out;
  }

 private:
  Decimal item(xml_node e) {
    std::string oz = itemOz(e, path_, widths_);
    GaebItemKind kind = itemKind(e);
    // The price set here is a whole: the tender's breakdown of it would
    // contradict it, and an unpriced item keeps none of the tender's figures.
    removeChildren(e, {"UPComp1", "UPComp2", "UPComp3", "UPComp4", "UPComp5", "UPComp6"});
    auto price = prices_.find(oz);
    if (price == prices_.end()) {
      removeChildren(e, {"UP", "IT"});
      return Decimal();
    }
    matched_.insert(oz);
    Decimal quantity = dec(child(e, "Qty")).value_or(Decimal(1));
    // The line total comes from the price itself, as the project's own
    // figures do, not from its two-decimal text: 3 × 1.005 gives 3.02.
    Decimal total = quantity.timesRounded(price->second, 2);
    bool counts = kind == GaebItemKind::normal || kind == GaebItemKind::provisionalWithTotal;
    setValue(e, "UP", roundHalfUp(price->second).toFixed(2),
             {"Qty", "QtySplit", "QtyTBD", "BillQty", "QU", "CtlgAssign"});
    setValue(e, "IT", counts ? total.toFixed(2) : "0.00", {"UP", "DiscountPcnt"});
    return counts ? total : Decimal();
  }

  const std::map<std::string, Decimal>& prices_;
  OzWidths widths_;
  std::vector<std::string> path_;
  std::set<std::string> matched_;
};

struct BytesWriter : pugi::xml_writer {
  Bytes& out;
  explicit BytesWriter(Bytes& o) : out(o) {}
  void write(const void* data, std::size_t size) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), p, p + size);
  }
};

}  // namespace

std::string GaebBid::unpricedNote(const Project& project) {
  const std::size_t unpriced = project.unpricedCount();
  if (unpriced == 0) return {};
  return std::to_string(unpriced) + " von " +
         counted(project.positions.size(), "Position", "Positionen") + " ohne Preis";
}

GaebBid GaebOfferExporter::export_(std::string_view tender,
                                   const std::map<std::string, Decimal>& prices,
                                   const LocalDateTime& written) {
  Tender t;
  // Declaration, comments, instructions, DOCTYPE, white space and line ends
  // all stay as read.
  openTender(t, tender, (pugi::parse_full | pugi::parse_ws_pcdata) & ~pugi::parse_eol);
  xml_node dp = child(t.award, "DP");
  if (!dp) throw FormatError("GAEB-Datei ohne Datenaustauschphase (DP).");

  if (pugi::xml_attribute ns = t.root.attribute("xmlns")) {
    std::string uri = ns.value();
    for (std::size_t p = uri.find("/DA8"); p != std::string::npos; p = uri.find("/DA8", p + 1)) {
      if (p + 5 < uri.size() && uri[p + 4] >= '0' && uri[p + 4] <= '9' && uri[p + 5] == '/') {
        uri[p + 4] = '4';
        ns.set_value(uri.c_str());
        break;
      }
    }
  }
  setText(dp, "84");
  writeHeader(t, written);

  Pricer pricer(prices, widthsOf(t.boqInfo));
  xml_node body = child(t.boq, "BoQBody");
  Decimal grand = body ? pricer.walk(body, 0) : Decimal();
  if (t.boqInfo) {
    xml_node totals = child(t.boqInfo, "Totals");
    if (!totals) {
      // After everything but the catalogues, which the schema puts last.
      std::string name = nameBeside(t.boqInfo, "Totals");
      xml_node catalogue = child(t.boqInfo, "Ctlg");
      totals = catalogue ? t.boqInfo.insert_child_before(name.c_str(), catalogue)
                         : t.boqInfo.append_child(name.c_str());
    }
    settleTotals(totals, grand);
  }

  GaebBid bid{.bytes = {}, .unmatchedOz = pricer.unmatched()};
  bid.bytes.reserve(tender.size() + tender.size() / 16);
  BytesWriter writer(bid.bytes);
  // pugixml keeps no text between the top-level nodes; each gets a line of its own.
  bool beforeRoot = true;
  for (xml_node n = t.doc.first_child(); n; n = n.next_sibling()) {
    if (n == t.root) beforeRoot = false;
    // A comment ahead of the root names the program that wrote the tender.
    if (beforeRoot && n.type() == pugi::node_comment) continue;
    if (n.type() == pugi::node_declaration) {
      // The bytes are UTF-8, whatever the tender declared.
      pugi::xml_attribute enc = n.attribute("encoding");
      if (enc && lowerText(enc.value()) != "utf-8") enc.set_value("UTF-8");
    }
    n.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    writer.write("\n", 1);
  }
  return bid;
}

}  // namespace korvane
