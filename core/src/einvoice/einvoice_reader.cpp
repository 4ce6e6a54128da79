/*
 * Turns the text of a received e-invoice, in CII or UBL syntax, into a ReceivedInvoice and a list
 * of German defect texts. The entry point at the end parses the XML, refuses a DOCTYPE, picks the
 * syntax by the root's local name, then runs three passes over the same tree: a lenient
 * extraction, the content checks, and the syntax checks of namespace, schema and codes. The
 * extraction does not fail on bad fields but leaves them empty or zero; the checks look at the
 * nodes again and report them. Findings keep their order, content before syntax. The node helpers
 * accept a null node, so lookups can be chained without tests.
 */
#include "core/src/einvoice/einvoice_reader.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <pugixml.hpp>

#include "core/src/base/errors.h"
#include "core/src/base/money.h"
#include "core/src/base/text.h"
#include "core/src/einvoice/einvoice_code_lists.h"
#include "core/src/einvoice/einvoice_schema.h"
#include "core/src/files/xml_read.h"

namespace korvane {
namespace {

using pugi::xml_node;

// "ram:ID" gives "ID", and a name without a colon comes back whole. The result is a view into
// pugixml's own memory, so it lives only as long as the document. A null node or the document node
// has an empty name, which is why callers may ask for the name of a parent's parent near the root.
std::string_view localName(const char* name) {
  std::string_view n(name);
  std::size_t colon = n.rfind(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// The type test matters because a processing instruction has a name too and must not pass for an
// element.
bool named(xml_node n, std::string_view name) {
  return n.type() == pugi::node_element && localName(n.name()) == name;
}

// Next node of a depth-first walk below `top`, without recursion so that
// deeply nested input cannot exhaust the stack.
xml_node nextInside(xml_node n, xml_node top) {
  // With top a in <a><b><c/></b><d/></a> the walk gives b, c, d and then null. Children come
  // first, then the next sibling of the node or of its nearest ancestor that has one. The climb
  // stops at `top` before asking for its sibling, so the walk never leaves the subtree. Starting
  // at `top` itself is allowed and ends at once when it has no children.
  if (n.first_child()) return n.first_child();
  while (n && n != top) {
    if (n.next_sibling()) return n.next_sibling();
    n = n.parent();
  }
  return xml_node();
}

// The first direct child of that local name, or null. Null in gives null out, so a chain such as
// _child(_child(x, "A"), "B") ends in null wherever a link is absent, and the text helpers turn
// that into an empty string.
xml_node _child(xml_node e, std::string_view name) {
  if (!e) return xml_node();
  for (xml_node c = e.first_child(); c; c = c.next_sibling()) {
    if (named(c, name)) return c;
  }
  return xml_node();
}

// Direct children only, in document order. Use this one where the same name also occurs deeper
// with another meaning, as LineTotalAmount and TaxAmount do.
std::vector<xml_node> _children(xml_node e, std::string_view name) {
  std::vector<xml_node> out;
  if (!e) return out;
  for (xml_node c = e.first_child(); c; c = c.next_sibling()) {
    if (named(c, name)) out.push_back(c);
  }
  return out;
}

// Matches at any depth below `e`, in document order and without `e` itself. A match inside another
// match is listed as well, so reading the whole subtree of each result can cost quadratic time;
// ownText avoids that.
std::vector<xml_node> _all(xml_node e, std::string_view name) {
  std::vector<xml_node> out;
  if (!e) return out;
  for (xml_node n = nextInside(e, e); n; n = nextInside(n, e)) {
    if (named(n, name)) out.push_back(n);
  }
  return out;
}

// Like _all but stops at the first match in document order, which may lie deeper than a later
// direct child of the same name.
xml_node _first(xml_node e, std::string_view name) {
  if (!e) return xml_node();
  for (xml_node n = nextInside(e, e); n; n = nextInside(n, e)) {
    if (named(n, name)) return n;
  }
  return xml_node();
}

// The four characters XML counts as white space. A no-break space is not among them and stays part
// of a value.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A string of nothing but white space ends with both bounds at its size and gives an empty string,
// which the checks treat the same as an absent element.
std::string trimmed(std::string s) {
  std::size_t b = 0;
  while (b < s.size() && isSpace(s[b])) ++b;
  std::size_t e = s.size();
  while (e > b && isSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Joined text of the element and all its descendants, trimmed.
std::string _t(xml_node e) {
  // A value may be split over several nodes, for instance by a CDATA section in its middle, so the
  // pieces are joined before trimming. Trimming each piece instead would lose spaces inside the
  // value.
  if (!e) return "";
  std::string out;
  for (xml_node n = e.first_child(); n; n = nextInside(n, e)) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
  }
  return trimmed(std::move(out));
}

// Joined text of the element's own text children, trimmed: what a code
// element holds. Looking at each code's whole subtree instead would take
// quadratic time on codes nested in codes.
std::string ownText(xml_node e) {
  // For a null node the loop does not run and the result is empty. Text of nested elements is left
  // out, unlike in _t.
  std::string out;
  for (xml_node n = e.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
  }
  return trimmed(std::move(out));
}

// Keeps blank apart from given in the optional fields of the result: an element that is there but
// empty counts as not stated.
std::optional<std::string> nonEmpty(std::string s) {
  if (s.empty()) return std::nullopt;
  return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Optional sign, digits, optional point with digits, optional exponent.
bool isNumberText(std::string_view s) {
  // The whole text must be used up: "-12.50" and "1e3" pass, while "1.234,50" stops at the comma
  // and fails. Digits are needed on both sides of the point, so ".5" and "5." fail as well. An
  // empty text fails at the first digits(), which lets callers look at s[0] after a success.
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    return i > start;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (!digits()) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

// The lenient reading for the extraction: absent, malformed and refused numbers all become zero. A
// zero in the result therefore does not prove that the invoice states one; Findings::number is
// what tells the difference and reports it.
Decimal _d(xml_node e) {
  std::string s = _t(e);
  if (!isNumberText(s)) return Decimal();
  // The grammar above allows a leading plus; it is taken off before the text goes to Decimal.
  if (s[0] == '+') s.erase(0, 1);
  Decimal v;
  // tryParse also refuses absurd exponents and digit counts.
  if (!Decimal::tryParse(s, v)) return Decimal();
  return v;
}

// Reads both date spellings: "2024-03-15" and "20240315" give the same day because the hyphens are
// dropped first. What follows the eighth digit is ignored, so a time or zone after the day does no
// harm. "2024-3-15" leaves seven digits and gives none. The exact format is a matter for
// checkCiiDate and checkUblDate.
std::optional<Date> _date(std::string_view text) {
  std::string s;
  for (char c : text) {
    if (c != '-') s += c;
  }
  if (s.size() < 8) return std::nullopt;
  // Once these eight are known to be digits, std::stoi below can neither throw nor overflow.
  for (int i = 0; i < 8; ++i) {
    if (!isDigit(s[static_cast<std::size_t>(i)])) return std::nullopt;
  }
  int year = std::stoi(s.substr(0, 4));
  int month = std::stoi(s.substr(4, 2));
  int day = std::stoi(s.substr(6, 2));
  // A month 13 or a 30 February is no date rather than a guessed one.
  if (!Date::isValid(year, month, day)) return std::nullopt;
  return Date{year, month, day};
}

std::optional<Date> dateOf(xml_node e) { return _date(_t(e)); }

// Extraction for CII. Nothing is reported here; what is absent leaves an empty string, a none or a
// zero. The root is taken by local names, so a document in a foreign namespace is read as well and
// gets its defect from checkSyntax.
ReceivedInvoice _cii(xml_node root) {
  ReceivedInvoice r;
  r.syntax = "CII";
  xml_node document = _child(root, "ExchangedDocument");
  xml_node transaction = _child(root, "SupplyChainTradeTransaction");
  xml_node agreement = _child(transaction, "ApplicableHeaderTradeAgreement");
  xml_node seller = _child(agreement, "SellerTradeParty");
  xml_node settlement = _child(transaction, "ApplicableHeaderTradeSettlement");
  xml_node summation = _child(settlement, "SpecifiedTradeSettlementHeaderMonetarySummation");

  r.isCreditNote = _t(_child(document, "TypeCode")) == "381";
  // One category "AE" anywhere in the header settlement, at whatever depth, marks the whole
  // invoice as reverse charge. The code is read with ownText so that nested elements of this name
  // stay linear.
  for (xml_node c : _all(settlement, "CategoryCode")) {
    if (ownText(c) == "AE") {
      r.isReverseCharge = true;
      break;
    }
  }
  r.number = _t(_child(document, "ID"));
  r.sellerName = _t(_child(seller, "Name"));
  r.buyerName = _t(_child(_child(agreement, "BuyerTradeParty"), "Name"));
  // A seller may carry several identifiers, such as a tax number under another scheme. The first
  // one with schemeID "VA" is the VAT identifier; without one the field keeps its default.
  for (xml_node id : _all(seller, "ID")) {
    if (std::string_view(id.attribute("schemeID").value()) == "VA") {
      r.sellerVatId = _t(id);
      break;
    }
  }
  // The date text sits one level below the wrapper element, in DateTimeString, hence the search
  // inside it.
  r.issueDate = dateOf(_first(_child(document, "IssueDateTime"), "DateTimeString"));
  r.dueDate = dateOf(_first(_child(settlement, "SpecifiedTradePaymentTerms"), "DateTimeString"));
  // Only the payee's account: a direct debit names the buyer's own account
  // as the debtor account, which must not become the supplier's.
  r.iban = nonEmpty(_t(_child(_first(settlement, "PayeePartyCreditorFinancialAccount"), "IBANID")));
  r.bic = nonEmpty(
      _t(_child(_first(settlement, "PayeeSpecifiedCreditorFinancialInstitution"), "BICID")));
  r.paymentReference = nonEmpty(_t(_child(settlement, "PaymentReference")));
  // The VAT breakdown is made of the direct children of the settlement, one entry per group in the
  // order basis, rate, tax. The lines have elements of the same name in their own settlement,
  // which must not be counted here.
  for (xml_node tax : _children(settlement, "ApplicableTradeTax")) {
    r.taxes.push_back({_d(_child(tax, "BasisAmount")), _d(_child(tax, "RateApplicablePercent")),
                       _d(_child(tax, "CalculatedAmount"))});
  }
  r.grossTotal = _d(_child(summation, "GrandTotalAmount"));
  r.payableAmount = _d(_child(summation, "DuePayableAmount"));
  r.prepaidAmount = _d(_child(summation, "TotalPrepaidAmount"));
  // The lines hang directly on the transaction, beside agreement and settlement. Their figures lie
  // at different depths, so each is the first match below the line, in document order.
  for (xml_node line : _children(transaction, "IncludedSupplyChainTradeLineItem")) {
    r.lines.push_back({_t(_first(line, "Name")), _d(_first(line, "BilledQuantity")),
                       _d(_first(line, "LineTotalAmount"))});
  }
  return r;
}

// The registration name, else the trading name.
std::string partyName(xml_node party) {
  // A blank registration name counts as absent and lets the trading name through. The result is
  // empty when neither has text or the party is null, which checkUbl reports as a missing name.
  std::string name = _t(_first(_child(party, "PartyLegalEntity"), "RegistrationName"));
  return name.empty() ? _t(_first(_child(party, "PartyName"), "Name")) : name;
}

// Extraction for UBL, with the same leniency as _cii. Invoice and CreditNote share this path and
// differ only in the root's name, the name of the lines and the name of the quantity.
ReceivedInvoice _ubl(xml_node root) {
  ReceivedInvoice r;
  r.syntax = "UBL";
  xml_node supplier = _first(_child(root, "AccountingSupplierParty"), "Party");
  xml_node totals = _child(root, "LegalMonetaryTotal");
  xml_node taxTotal = _child(root, "TaxTotal");
  xml_node payment = _child(root, "PaymentMeans");

  // UBL has a document type of its own for credit notes, but an Invoice with type code 381 counts
  // as one too.
  r.isCreditNote =
      localName(root.name()) == "CreditNote" || _t(_child(root, "InvoiceTypeCode")) == "381";
  // The tax category is identified by its direct child ID; the ID of the TaxScheme nested in it is
  // a different thing and must not be compared with "AE".
  for (xml_node c : _all(taxTotal, "TaxCategory")) {
    if (ownText(_child(c, "ID")) == "AE") {
      r.isReverseCharge = true;
      break;
    }
  }
  r.number = _t(_child(root, "ID"));
  r.sellerName = partyName(supplier);
  r.buyerName = partyName(_first(_child(root, "AccountingCustomerParty"), "Party"));
  // Only a scheme "VAT" holds the VAT identifier; "FC" and others carry the
  // tax number, which is no VAT identifier.
  r.sellerVatId = "";
  // The first scheme with "VAT" wins. The loop looks at the direct PartyTaxScheme children, as a
  // supplier can state its VAT identifier and its tax number side by side.
  for (xml_node scheme : _children(supplier, "PartyTaxScheme")) {
    if (_t(_child(_child(scheme, "TaxScheme"), "ID")) == "VAT") {
      r.sellerVatId = _t(_first(scheme, "CompanyID"));
      break;
    }
  }
  r.issueDate = dateOf(_child(root, "IssueDate"));
  r.dueDate = dateOf(_child(root, "DueDate"));
  xml_node account = _first(payment, "PayeeFinancialAccount");
  r.iban = nonEmpty(_t(_first(account, "ID")));
  // The branch of the payee's account, not that of a direct-debit mandate.
  r.bic = nonEmpty(_t(_first(_first(account, "FinancialInstitutionBranch"), "ID")));
  r.paymentReference = nonEmpty(_t(_child(payment, "PaymentID")));
  for (xml_node sub : _children(taxTotal, "TaxSubtotal")) {
    r.taxes.push_back({_d(_child(sub, "TaxableAmount")), _d(_first(sub, "Percent")),
                       _d(_child(sub, "TaxAmount"))});
  }
  r.grossTotal = _d(_child(totals, "TaxInclusiveAmount"));
  r.payableAmount = _d(_child(totals, "PayableAmount"));
  r.prepaidAmount = _d(_child(totals, "PrepaidAmount"));
  // One pass over the root's children takes both line names, which keeps the lines in document
  // order.
  for (xml_node line = root.first_child(); line; line = line.next_sibling()) {
    if (!named(line, "InvoiceLine") && !named(line, "CreditNoteLine")) continue;
    // Invoices and credit notes name the quantity differently; a line with neither passes a null
    // node on and gets the quantity zero.
    xml_node qty = _child(line, "InvoicedQuantity");
    if (!qty) qty = _child(line, "CreditedQuantity");
    r.lines.push_back({_t(_first(_child(line, "Item"), "Name")), _d(qty),
                       _d(_child(line, "LineExtensionAmount"))});
  }
  return r;
}

// ---- The checks that make values binding ----
// What the program can check itself: required fields of the profile present
// and typed, dates in their syntax's format, and the sums adding up (to the
// cent, as the receivers' rules round). The first finding is what the user
// sees; none means the values are binding.

class Findings {
 public:
  // Order is meaningful: since the user sees the first finding, the checks call this in the order
  // of importance for the reader, and a new check should be placed with that in mind.
  void add(std::string text) { list_.push_back(std::move(text)); }
  // Moves the list out, so it is called once, as the last step of a check.
  std::vector<std::string> take() { return std::move(list_); }

  // A required element with text.
  bool require(xml_node e, std::string_view label) {
    // An element that is there but holds only white space counts as missing, the same as none at
    // all. The result tells whether there was text; callers may ignore it, as the finding is
    // already recorded.
    if (e && !_t(e).empty()) return true;
    add(std::string(label) + " fehlt");
    return false;
  }
  // A required amount: present and a number.
  std::optional<Decimal> amount(xml_node e, std::string_view label, bool required = true) {
    // `required` decides only about absence. An optional amount that is present but no number is
    // still reported, by number(), and comes back as none.
    if (!e || _t(e).empty()) {
      if (required) add(std::string(label) + " fehlt");
      return std::nullopt;
    }
    return number(e, label);
  }
  // Stricter than _d in two ways: exponent notation such as "1e3" is refused, and a text that does
  // not read as a number becomes a finding rather than a silent zero.
  std::optional<Decimal> number(xml_node e, std::string_view label) {
    std::string s = _t(e);
    Decimal v;
    if (isNumberText(s) && s.find_first_of("eE") == std::string::npos) {
      if (s[0] == '+') s.erase(0, 1);
      if (Decimal::tryParse(s, v)) return v;
    }
    add(std::string(label) + " „" + _t(e) + "“ ist keine Zahl");
    return std::nullopt;
  }
  // Two figures that must agree, to the cent unless a wider `tolerance` is allowed.
  void sum(std::string_view label, const std::optional<Decimal>& stated, const Decimal& computed,
           const Decimal& tolerance = Decimal::parse("0.01")) {
    // Without a stated figure there is nothing to compare; where the figure was required, amount()
    // has already reported its absence, and a second finding would only repeat it.
    if (!stated) return;
    // The limit itself is still accepted: 119.00 stated against 118.99 computed passes, against
    // 118.98 it is a finding.
    if ((*stated - computed).abs() <= tolerance) return;
    add(std::string(label) + " " + fmtDe(*stated) + " ergibt sich nicht aus den Einzelwerten (" +
        fmtDe(computed) + ")");
  }

 private:
  std::vector<std::string> list_;
};

// A group's tax may differ from basis × rate by one currency unit, as the
// receivers' rules allow: currencies without cents round to whole units.
const Decimal kGroupTaxTolerance = Decimal(1);

// An empty text is refused explicitly, since std::all_of is true for an empty range.
bool digitsOnly(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), isDigit);
}

// CII date format 102 (YYYYMMDD), the only one the profiles allow for these dates.
void checkCiiDate(Findings& f, xml_node dateTime, std::string_view label, bool required) {
  // Only a direct child counts here, while the extraction takes the first DateTimeString at any
  // depth.
  xml_node text = _child(dateTime, "DateTimeString");
  if (!text || _t(text).empty()) {
    if (required) f.add(std::string(label) + " fehlt");
    return;
  }
  const std::string value = _t(text);
  const std::string_view format = text.attribute("format").value();
  // The length and digit tests are needed beside _date, which would also accept "2024-03-15" or a
  // day followed by more text. _date then sorts out impossible days: "20240230" has the right
  // shape but is no date. The finding does not remove a date the extraction has already taken.
  if (format != "102" || value.size() != 8 || !digitsOnly(value) || !_date(value)) {
    f.add(std::string(label) + " „" + value + "“ ist kein Datum im Format JJJJMMTT");
  }
}

// UBL dates are xs:date without zone: YYYY-MM-DD.
void checkUblDate(Findings& f, xml_node e, std::string_view label, bool required) {
  if (!e || _t(e).empty()) {
    if (required) f.add(std::string(label) + " fehlt");
    return;
  }
  const std::string value = _t(e);
  // The length comes first because it guards the indexing and the substr calls that follow.
  // "2024-03-15" fits; "2024-03-15Z" has eleven characters and is refused.
  const bool shaped = value.size() == 10 && value[4] == '-' && value[7] == '-' &&
                      digitsOnly(value.substr(0, 4)) && digitsOnly(value.substr(5, 2)) &&
                      digitsOnly(value.substr(8, 2));
  if (!shaped || !_date(value)) {
    f.add(std::string(label) + " „" + value + "“ ist kein Datum im Format JJJJ-MM-TT");
  }
}

// The tax total in the invoice currency: a document may state it twice, once
// in the tax currency.
xml_node taxTotalIn(const std::vector<xml_node>& totals, const std::string& currency) {
  // The total whose currencyID equals the invoice currency wins. With no currency stated the first
  // total is taken, and with no match the first as well, so a sole total without a fitting
  // attribute is still checked. An entry may be a null node, which has no attribute, and null can
  // be the result.
  for (xml_node t : totals) {
    if (currency.empty() || t.attribute("currencyID").value() == currency) return t;
  }
  return totals.empty() ? xml_node() : totals.front();
}

// A node that is no number is reported under `label` and counted as zero, so that the remaining
// figures can still be added up. The sum may then fail its comparison too, after the finding that
// names the cause.
Decimal sumOf(Findings& f, const std::vector<xml_node>& nodes, std::string_view label) {
  Decimal total;
  for (xml_node n : nodes) total = total + f.number(n, label).value_or(Decimal());
  return total;
}

// One VAT group: its tax is basis × rate; `taxes` collects the group taxes.
void checkGroup(Findings& f, xml_node basisNode, xml_node taxNode, xml_node rateNode,
                std::vector<xml_node>& taxes) {
  // Basis and tax are required in a group; the rate may be absent, and then only the comparison is
  // left out.
  const auto basis = f.amount(basisNode, "Steuerbasis einer Gruppe (BT-116)");
  const auto tax = f.amount(taxNode, "Steuerbetrag einer Gruppe (BT-117)");
  const auto rate = f.amount(rateNode, "Steuersatz (BT-119)", false);
  // With a basis of 100.00 and a rate of 19 the computed tax is 100.00 × 19 / 100 = 19.00, so a
  // stated tax from 18.00 to 20.00 passes.
  if (basis && rate)
    f.sum("Steuerbetrag einer Gruppe (BT-117)", tax, (*basis * *rate).div(Decimal(100), 2),
          kGroupTaxTolerance);
  // Only taxes that were read as numbers are handed on, so that sumOf does not report the same
  // unreadable text a second time.
  if (tax) taxes.push_back(taxNode);
}

// The document totals as stated, each none where absent or no number.
struct Totals {
  std::optional<Decimal> lines, allowances, charges, basis, tax, grand, prepaid, rounding, due;
};

// The totals add up: lines to net, net and VAT to gross, gross to the amount due.
void checkTotals(Findings& f, const Totals& t, const std::vector<xml_node>& groupTaxes,
                 const Decimal& alsoDue = Decimal()) {
  const Decimal zero{};
  // Skipped when no group tax could be read, as a comparison with an empty sum of zero would only
  // blame the stated total for that.
  if (!groupTaxes.empty() && t.tax)
    f.sum("Umsatzsteuerbetrag (BT-110)", t.tax, sumOf(f, groupTaxes, "Steuerbetrag"));
  if (t.lines)
    f.sum("Nettobetrag (BT-109)", t.basis,
          *t.lines - t.allowances.value_or(zero) + t.charges.value_or(zero));
  if (t.basis) f.sum("Bruttobetrag (BT-112)", t.grand, *t.basis + t.tax.value_or(zero));
  // The optional `alsoDue` raises the expected amount: with 20.00 in the example above 83.05 would
  // be due. The CII check leaves it at zero.
  if (t.grand)
    f.sum("Zahlbetrag (BT-115)", t.due,
          *t.grand - t.prepaid.value_or(zero) + t.rounding.value_or(zero) + alsoDue);
}

// XRechnung asks for more than EN 16931: the German rules BR-DE-1 to
// BR-DE-9 and BR-DE-15, which receivers apply to every XRechnung.
bool isXRechnung(std::string_view specificationId) {
  // A case-sensitive search for the word anywhere in the identifier, so the version that follows
  // it does not matter.
  return specificationId.find("xrechnung") != std::string_view::npos;
}

// The additional required fields, looked up in CII. An absent address or party makes the lookups
// below it null, so each field in it is reported on its own.
void checkXRechnungCii(Findings& f, xml_node agreement, xml_node settlement) {
  xml_node seller = _child(agreement, "SellerTradeParty");
  xml_node buyer = _child(agreement, "BuyerTradeParty");
  f.require(_child(agreement, "BuyerReference"), "Käuferreferenz (BT-10)");
  // Only the presence of the group is asked for, not its content, therefore a null test instead of
  // require().
  if (!_child(settlement, "SpecifiedTradeSettlementPaymentMeans"))
    f.add("Zahlungsanweisungen (BG-16) fehlen");
  f.require(_child(_child(seller, "PostalTradeAddress"), "CityName"), "Ort des Verkäufers (BT-37)");
  f.require(_child(_child(seller, "PostalTradeAddress"), "PostcodeCode"),
            "Postleitzahl des Verkäufers (BT-38)");
  if (xml_node contact = _child(seller, "DefinedTradeContact")) {
    // The contact point may be a person or a department. A blank person name gives way to the
    // department; if that is absent too, require() receives null and reports the contact point.
    xml_node name = _child(contact, "PersonName");
    f.require(name && !_t(name).empty() ? name : _child(contact, "DepartmentName"),
              "Kontaktstelle des Verkäufers (BT-41)");
    f.require(_child(_child(contact, "TelephoneUniversalCommunication"), "CompleteNumber"),
              "Telefonnummer des Verkäufers (BT-42)");
    f.require(_child(_child(contact, "EmailURIUniversalCommunication"), "URIID"),
              "E-Mail-Adresse des Verkäufers (BT-43)");
  } else {
    // Without the group one finding stands for its three fields.
    f.add("Kontakt des Verkäufers (BG-6) fehlt");
  }
  f.require(_child(_child(buyer, "PostalTradeAddress"), "CityName"), "Ort des Käufers (BT-52)");
  f.require(_child(_child(buyer, "PostalTradeAddress"), "PostcodeCode"),
            "Postleitzahl des Käufers (BT-53)");
}

// The same fields as in checkXRechnungCii under their UBL names. Here the contact point has a
// single element, so there is no second place to look. The two functions should be kept in step
// when a rule is added.
void checkXRechnungUbl(Findings& f, xml_node root) {
  xml_node seller = _first(_child(root, "AccountingSupplierParty"), "Party");
  xml_node buyer = _first(_child(root, "AccountingCustomerParty"), "Party");
  f.require(_child(root, "BuyerReference"), "Käuferreferenz (BT-10)");
  if (!_child(root, "PaymentMeans")) f.add("Zahlungsanweisungen (BG-16) fehlen");
  f.require(_child(_child(seller, "PostalAddress"), "CityName"), "Ort des Verkäufers (BT-37)");
  f.require(_child(_child(seller, "PostalAddress"), "PostalZone"),
            "Postleitzahl des Verkäufers (BT-38)");
  if (xml_node contact = _child(seller, "Contact")) {
    f.require(_child(contact, "Name"), "Kontaktstelle des Verkäufers (BT-41)");
    f.require(_child(contact, "Telephone"), "Telefonnummer des Verkäufers (BT-42)");
    f.require(_child(contact, "ElectronicMail"), "E-Mail-Adresse des Verkäufers (BT-43)");
  } else {
    f.add("Kontakt des Verkäufers (BG-6) fehlt");
  }
  f.require(_child(_child(buyer, "PostalAddress"), "CityName"), "Ort des Käufers (BT-52)");
  f.require(_child(_child(buyer, "PostalAddress"), "PostalZone"),
            "Postleitzahl des Käufers (BT-53)");
}

// The content checks for CII, in the order in which the user should learn of defects: identity of
// the document, parties, German extras, due dates, then the figures. It returns early where later
// checks would have nothing to work on.
std::vector<std::string> checkCii(xml_node root) {
  Findings f;
  xml_node context = _child(root, "ExchangedDocumentContext");
  xml_node document = _child(root, "ExchangedDocument");
  xml_node transaction = _child(root, "SupplyChainTradeTransaction");
  xml_node agreement = _child(transaction, "ApplicableHeaderTradeAgreement");
  xml_node settlement = _child(transaction, "ApplicableHeaderTradeSettlement");
  xml_node summation = _child(settlement, "SpecifiedTradeSettlementHeaderMonetarySummation");

  const std::string profile =
      _t(_child(_child(context, "GuidelineSpecifiedDocumentContextParameter"), "ID"));
  f.require(_child(_child(context, "GuidelineSpecifiedDocumentContextParameter"), "ID"),
            "Profilkennung (BT-24)");
  // Two profiles carry less than a full invoice, recognised by a word in the identifier. "minimum"
  // needs neither the sum of the lines nor the lines themselves; "basicwl" needs the sum but no
  // lines.
  const bool minimum = profile.find("minimum") != std::string::npos;
  const bool withoutLines = minimum || profile.find("basicwl") != std::string::npos;
  f.require(_child(document, "ID"), "Rechnungsnummer (BT-1)");
  f.require(_child(document, "TypeCode"), "Rechnungsart (BT-3)");
  checkCiiDate(f, _child(document, "IssueDateTime"), "Rechnungsdatum (BT-2)", true);
  f.require(_child(_child(agreement, "SellerTradeParty"), "Name"), "Name des Verkäufers (BT-27)");
  f.require(_child(_child(agreement, "BuyerTradeParty"), "Name"), "Name des Käufers (BT-44)");
  f.require(_child(settlement, "InvoiceCurrencyCode"), "Rechnungswährung (BT-5)");
  if (isXRechnung(profile)) checkXRechnungCii(f, agreement, settlement);
  for (xml_node terms : _children(settlement, "SpecifiedTradePaymentTerms"))
    checkCiiDate(f, _child(terms, "DueDateDateTime"), "Fälligkeitsdatum (BT-9)", false);
  // Without the group of totals every figure in it would be reported as missing, so this single
  // finding ends the check.
  if (!summation) {
    f.add("Rechnungssummen (BG-22) fehlen");
    return f.take();
  }
  const std::string currency = _t(_child(settlement, "InvoiceCurrencyCode"));
  Totals t;
  // From here each figure is read once into Totals; the optional ones pass false, so their absence
  // is silent and later counts as zero.
  t.lines =
      f.amount(_child(summation, "LineTotalAmount"), "Summe der Positionen (BT-106)", !minimum);
  t.charges =
      f.amount(_child(summation, "ChargeTotalAmount"), "Summe der Zuschläge (BT-108)", false);
  t.allowances =
      f.amount(_child(summation, "AllowanceTotalAmount"), "Summe der Abschläge (BT-107)", false);
  t.basis = f.amount(_child(summation, "TaxBasisTotalAmount"), "Nettobetrag (BT-109)");
  // Only the tax total in the invoice currency enters the sums; one in the tax currency would not
  // add up with the other figures.
  t.tax = f.amount(taxTotalIn(_children(summation, "TaxTotalAmount"), currency),
                   "Umsatzsteuerbetrag (BT-110)", false);
  t.grand = f.amount(_child(summation, "GrandTotalAmount"), "Bruttobetrag (BT-112)");
  t.prepaid = f.amount(_child(summation, "TotalPrepaidAmount"), "Vorauszahlung (BT-113)", false);
  t.rounding = f.amount(_child(summation, "RoundingAmount"), "Rundungsbetrag (BT-114)", false);
  t.due = f.amount(_child(summation, "DuePayableAmount"), "Zahlbetrag (BT-115)");

  // The minimum profile is no full invoice: its rules ask for the totals, not that they add up.
  if (minimum) return f.take();
  const std::vector<xml_node> lines = _children(transaction, "IncludedSupplyChainTradeLineItem");
  // Lines are demanded only of profiles that have them, but where lines are given their sum is
  // checked in the block below, whatever the profile.
  if (!withoutLines && lines.empty()) f.add("Keine Rechnungsposition (BG-25)");
  if (!lines.empty()) {
    std::vector<xml_node> amounts;
    for (xml_node line : lines) {
      xml_node sum = _child(_child(_child(line, "SpecifiedLineTradeSettlement"),
                                   "SpecifiedTradeSettlementLineMonetarySummation"),
                            "LineTotalAmount");
      // A line without an amount gets its own finding and is left out of the sum; passed on, its
      // empty text would be reported again as no number.
      if (!sum || _t(sum).empty()) {
        f.add("Nettobetrag einer Position (BT-131) fehlt");
        continue;
      }
      amounts.push_back(sum);
    }
    // The lines' own net amounts are added up and compared with the stated sum; quantity times
    // price is not recomputed.
    f.sum("Summe der Positionen (BT-106)", t.lines,
          sumOf(f, amounts, "Nettobetrag einer Position (BT-131)"));
  }
  const std::vector<xml_node> groups = _children(settlement, "ApplicableTradeTax");
  if (groups.empty()) f.add("Keine Umsatzsteueraufschlüsselung (BG-23)");
  std::vector<xml_node> groupTaxes;
  for (xml_node g : groups)
    checkGroup(f, _child(g, "BasisAmount"), _child(g, "CalculatedAmount"),
               _child(g, "RateApplicablePercent"), groupTaxes);
  checkTotals(f, t, groupTaxes);
  return f.take();
}

// The content checks for UBL, a counterpart to checkCii. Differences: lines are required in every
// case, the tax total lies beside the other totals instead of among them, and payments to third
// parties can raise the amount due.
std::vector<std::string> checkUbl(xml_node root) {
  Findings f;
  const bool creditNote = localName(root.name()) == "CreditNote";
  xml_node totals = _child(root, "LegalMonetaryTotal");
  f.require(_child(root, "CustomizationID"), "Profilkennung (BT-24)");
  f.require(_child(root, "ID"), "Rechnungsnummer (BT-1)");
  checkUblDate(f, _child(root, "IssueDate"), "Rechnungsdatum (BT-2)", true);
  checkUblDate(f, _child(root, "DueDate"), "Fälligkeitsdatum (BT-9)", false);
  f.require(_child(root, creditNote ? "CreditNoteTypeCode" : "InvoiceTypeCode"),
            "Rechnungsart (BT-3)");
  f.require(_child(root, "DocumentCurrencyCode"), "Rechnungswährung (BT-5)");
  // Tested through partyName rather than require() because a party's name may stand in either of
  // two elements, and one is enough.
  if (partyName(_first(_child(root, "AccountingSupplierParty"), "Party")).empty())
    f.add("Name des Verkäufers (BT-27) fehlt");
  if (partyName(_first(_child(root, "AccountingCustomerParty"), "Party")).empty())
    f.add("Name des Käufers (BT-44) fehlt");
  if (isXRechnung(_t(_child(root, "CustomizationID")))) checkXRechnungUbl(f, root);
  if (!totals) {
    f.add("Rechnungssummen (BG-22) fehlen");
    return f.take();
  }
  const std::string currency = _t(_child(root, "DocumentCurrencyCode"));
  Totals t;
  t.lines = f.amount(_child(totals, "LineExtensionAmount"), "Summe der Positionen (BT-106)");
  t.allowances =
      f.amount(_child(totals, "AllowanceTotalAmount"), "Summe der Abschläge (BT-107)", false);
  t.charges = f.amount(_child(totals, "ChargeTotalAmount"), "Summe der Zuschläge (BT-108)", false);
  t.basis = f.amount(_child(totals, "TaxExclusiveAmount"), "Nettobetrag (BT-109)");
  t.grand = f.amount(_child(totals, "TaxInclusiveAmount"), "Bruttobetrag (BT-112)");
  t.prepaid = f.amount(_child(totals, "PrepaidAmount"), "Vorauszahlung (BT-113)", false);
  t.rounding = f.amount(_child(totals, "PayableRoundingAmount"), "Rundungsbetrag (BT-114)", false);
  t.due = f.amount(_child(totals, "PayableAmount"), "Zahlbetrag (BT-115)");

  // One entry per TaxTotal, a null node where it has no TaxAmount. The chosen node also serves
  // below to find the TaxTotal it came from.
  std::vector<xml_node> taxTotals;
  for (xml_node total : _children(root, "TaxTotal"))
    taxTotals.push_back(_child(total, "TaxAmount"));
  xml_node taxTotal = taxTotalIn(taxTotals, currency);
  t.tax = f.amount(taxTotal, "Umsatzsteuerbetrag (BT-110)", false);
  std::vector<xml_node> amounts;
  for (xml_node line = root.first_child(); line; line = line.next_sibling()) {
    if (!named(line, "InvoiceLine") && !named(line, "CreditNoteLine")) continue;
    xml_node sum = _child(line, "LineExtensionAmount");
    if (!sum || _t(sum).empty()) {
      f.add("Nettobetrag einer Position (BT-131) fehlt");
      continue;
    }
    amounts.push_back(sum);
  }
  if (amounts.empty()) f.add("Keine Rechnungsposition (BG-25)");
  f.sum("Summe der Positionen (BT-106)", t.lines,
        sumOf(f, amounts, "Nettobetrag einer Position (BT-131)"));
  std::vector<xml_node> groupTaxes;
  for (xml_node total : _children(root, "TaxTotal")) {
    // Node comparison is by identity, not by text. It keeps the groups of the one TaxTotal chosen
    // above, so that a second total in the tax currency does not add its groups to the sum. When
    // no tax amount was found at all, the groups of each TaxTotal are still checked one by one.
    if (taxTotal && _child(total, "TaxAmount") != taxTotal) continue;
    for (xml_node sub : _children(total, "TaxSubtotal"))
      checkGroup(f, _child(sub, "TaxableAmount"), _child(sub, "TaxAmount"), _first(sub, "Percent"),
                 groupTaxes);
  }
  if (taxTotal && groupTaxes.empty()) f.add("Keine Umsatzsteueraufschlüsselung (BG-23)");
  // XRechnung's extension adds payments to third parties to the amount due.
  Decimal thirdParties;
  // Each such payment must state a readable amount. One that does not is reported and counts as
  // zero.
  for (xml_node p : _children(root, "PrepaidPayment"))
    thirdParties =
        thirdParties + f.amount(_child(p, "PaidAmount"), "Betrag (BT-DEX-002)").value_or(Decimal());
  checkTotals(f, t, groupTaxes, thirdParties);
  return f.take();
}

// ---- The syntax itself: namespace, schema and code lists ----
// The reader takes the values by their local names whatever the namespace;
// binding they are only in the syntax's own namespace, valid against its
// schema and coded by the lists the receivers' rules name.

constexpr std::string_view kCiiNamespace =
    "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100";

// UBL has one namespace per document type, named after the root: "CreditNote" gives an ending of
// "CreditNote-2". The caller passes the local name without prefix.
std::string ublNamespace(std::string_view rootName) {
  return "urn:oasis:names:specification:ubl:schema:xsd:" + std::string(rootName) + "-2";
}

// The namespace of the root's name, declared on the root itself as nothing
// lies above it; empty when it has none.
std::string rootNamespace(xml_node root) {
  // A root "rsm:CrossIndustryInvoice" is looked up as "xmlns:rsm", a root without prefix as
  // "xmlns". pugixml does not resolve namespaces and keeps these declarations as ordinary
  // attributes. An absent one reads as an empty string.
  const std::string_view name(root.name());
  const std::size_t colon = name.find(':');
  const std::string declaration =
      colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
  return root.attribute(declaration.c_str()).value();
}

// ---- Codes: every code the receivers' rules (BR-CL-01 to BR-CL-26) check against a list ----
// Each rule names the elements it looks at by their own and their ancestors' names; the walk
// hands each element what its ancestors say (Scope), so that none looks upwards and deep
// nesting stays linear. Where two rules could match one element, the one the stylesheets
// rank higher decides, as there.

enum class PartyRole { none, seller, buyer, payee, taxRepresentative, delivery };

// What an element knows from its ancestors. It is copied from parent to child and changed in the
// copy, so siblings do not see each other's changes. The party and the flags for tax registration,
// product, ship-to and SEPA stay set for the whole subtree, with the innermost party winning. The
// last two fields hold for direct children only and must be reset at each element.
struct Scope {
  PartyRole party = PartyRole::none;
  bool taxRegistration = false;  // CII: below SpecifiedTaxRegistration
  bool product = false;          // CII: below SpecifiedTradeProduct
  bool shipTo = false;           // CII: below ShipToTradeParty
  bool sepaParty = false;        // UBL: below the seller or the payee, who may name SEPA
  // Of the element itself, for its children: an allowance or charge and which its
  // indicator says; a document reference of type 130 (an invoiced object).
  std::optional<bool> charge;
  bool invoicedObject = false;
};

// Walks the elements below `root` in document order; `enter(element, outer)` gives the
// element's scope from its parent's.
template <class Enter>
void walkElements(xml_node root, Enter enter) {
  // The stack holds one scope per open level, so its last entry always belongs to the parent of
  // `n`. The first entry is the blank scope of the root, which is not itself passed to `enter`.
  std::vector<Scope> scopes{Scope{}};
  xml_node n = root.first_child();
  while (n) {
    if (n.type() == pugi::node_element) {
      // `enter` gets a reference into the vector, which push_back may invalidate; its result is
      // therefore held by value and pushed only after the call. It runs before the children are
      // visited, so they find the finished scope.
      Scope inner = enter(n, scopes.back());
      if (n.first_child()) {
        scopes.push_back(inner);
        n = n.first_child();
        continue;
      }
    }
    // Going up one level takes one scope off. For root > A > B with a sibling C after A: A is
    // pushed on the way down, B has no sibling, the climb to A pops A's scope, and C is entered
    // with the root's blank scope again.
    while (n != root && !n.next_sibling()) {
      n = n.parent();
      scopes.pop_back();
    }
    // The root can have siblings of its own, such as a processing instruction after it, so the
    // walk must end here rather than ask for the next one.
    if (n == root) break;
    n = n.next_sibling();
  }
}

// An indicator as XPath compares it with true() or false(); none when it is neither.
std::optional<bool> indicatorValue(std::string_view text) {
  // Case matters and other spellings are neither: "TRUE" gives none, and so does an empty text.
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  return std::nullopt;
}

// The field's German name with the party it belongs to and its business term there.
std::string partyField(std::string_view field, PartyRole party,
                       std::initializer_list<std::pair<PartyRole, const char*>> terms) {
  // Indexed by the numeric value of PartyRole, so the entries must stand in the order of the
  // enumerators. A new role needs its text at the same position, or the index picks the wrong one
  // or runs past the end.
  static constexpr const char* kOf[] = {"",
                                        " des Verkäufers",
                                        " des Käufers",
                                        " des Zahlungsempfängers",
                                        " des Steuervertreters",
                                        " des Lieferorts"};
  std::string out = std::string(field) + kOf[static_cast<int>(party)];
  // The term is added only if the table lists the party. For "Ländercode" the seller gives
  // "Ländercode des Verkäufers (BT-40)", while the payee, which countryField does not list, gives
  // "Ländercode des Zahlungsempfängers" without a term.
  for (const auto& [p, term] : terms)
    if (p == party && party != PartyRole::none) out += " (" + std::string(term) + ")";
  return out;
}

std::string identifierScheme(PartyRole party) {
  return partyField("Schema der Kennung", party,
                    {{PartyRole::seller, "BT-29-1"},
                     {PartyRole::buyer, "BT-46-1"},
                     {PartyRole::payee, "BT-60-1"},
                     {PartyRole::delivery, "BT-71-1"}});
}
std::string registrationScheme(PartyRole party) {
  return partyField("Schema der Registernummer", party,
                    {{PartyRole::seller, "BT-30-1"},
                     {PartyRole::buyer, "BT-47-1"},
                     {PartyRole::payee, "BT-61-1"}});
}
std::string addressScheme(PartyRole party) {
  return partyField("Schema der elektronischen Adresse", party,
                    {{PartyRole::seller, "BT-34-1"}, {PartyRole::buyer, "BT-49-1"}});
}
std::string countryField(PartyRole party) {
  return partyField("Ländercode", party,
                    {{PartyRole::seller, "BT-40"},
                     {PartyRole::buyer, "BT-55"},
                     {PartyRole::taxRepresentative, "BT-69"},
                     {PartyRole::delivery, "BT-80"}});
}
// The reason of an allowance or a charge of the document or of a line.
std::string reasonField(bool charge, bool document, bool line) {
  // At most one of `document` and `line` is set by the callers. With neither, as for an allowance
  // elsewhere in the document, the text names no business term.
  std::string out = charge ? "Code des Zuschlagsgrunds" : "Code des Abschlagsgrunds";
  if (document) out += charge ? " (BT-105)" : " (BT-98)";
  if (line) out += charge ? " (BT-145)" : " (BT-140)";
  return out;
}

// These texts complete the sentence built in addOutside, after "ist kein ", so each must read as a
// masculine noun phrase there.
constexpr std::string_view kTypeList = "Code der Liste UNTDID 1001 für Rechnungen und Gutschriften";
constexpr std::string_view kCurrencyList = "Währungscode nach ISO 4217";
constexpr std::string_view kUnitList = "Code der Mengeneinheiten nach UN/ECE Empfehlung 20 und 21";
constexpr std::string_view kVatList = "Code der Liste UNCL 5305 für Umsatzsteuerkategorien";
constexpr std::string_view kReferenceList = "Code der Liste UNTDID 1153";
constexpr std::string_view kSubjectList = "Code der Liste UNTDID 4451 für Betreffcodes";
constexpr std::string_view kSchemeList = "Code der Liste ISO 6523 ICD";
constexpr std::string_view kClassificationList = "Code der Liste UNTDID 7143";
constexpr std::string_view kCountryList = "Ländercode nach ISO 3166-1";
constexpr std::string_view kPaymentMeansList = "Code der Liste UNTDID 4461 für Zahlungsarten";
constexpr std::string_view kAllowanceList = "Code der Liste UNTDID 5189 für Abschläge";
constexpr std::string_view kChargeList = "Code der Liste UNTDID 7161 für Zuschläge";
constexpr std::string_view kExemptionList = "Code der Liste VATEX für Befreiungsgründe";
constexpr std::string_view kMimeList =
    "für Anhänge erlaubter MIME-Code (PDF, PNG, JPEG, CSV, XLSX, ODS)";
constexpr std::string_view kAddressList = "Code der Liste EAS für elektronische Adressen";

void addOutside(Findings& f, const std::string& label, std::string_view value,
                std::string_view listName) {
  f.add(label + " „" + std::string(value) + "“ ist kein " + std::string(listName));
}

// A code outside its list. The rules trim the code; an empty one is outside every list.
void checkCode(Findings& f, const std::string& label, std::string_view value,
               std::span<const std::string_view> list, std::string_view listName) {
  // The lookup is a binary search, which relies on the list being sorted, and compares exactly:
  // "eur" is not "EUR". The value comes in already trimmed, apart from the MIME code.
  if (!einvoice_codes::listed(list, value)) addOutside(f, label, value, listName);
}

void checkAttribute(Findings& f, const std::string& label, xml_node n, const char* attribute,
                    std::span<const std::string_view> list, std::string_view listName) {
  // An absent attribute reads as empty and would be reported as outside the list, so callers test
  // for its presence first. One that is present but empty is meant to be reported.
  checkCode(f, label, trimmed(n.attribute(attribute).value()), list, listName);
}

// The exemption codes are compared in upper case, as the rules do.
void checkExemption(Findings& f, xml_node n) {
  // Both spellings are kept: the upper-case one for the lookup, the written one for the message,
  // so that the user finds it in the document. Only a to z are changed, independent of the locale;
  // "vatex-eu-ae" is looked up as "VATEX-EU-AE".
  const std::string code = ownText(n);
  std::string upper = code;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  if (!einvoice_codes::listed(einvoice_codes::kVatExemptionCodes, upper))
    addOutside(f, "Code des Befreiungsgrunds (BT-121)", code, kExemptionList);
}

// Attachments name their kind exactly, without trimming.
void checkMime(Findings& f, xml_node n) {
  checkCode(f, "MIME-Code eines Anhangs (BT-125-1)", n.attribute("mimeCode").value(),
            einvoice_codes::kMimeCodes, kMimeList);
}

// An allowance or a charge: what its ChargeIndicator (CII: ChargeIndicator/Indicator) says,
// an allowance when any says so, as the rule for allowances ranks first.
std::optional<bool> chargeOf(xml_node allowanceCharge, bool cii) {
  std::optional<bool> out;
  for (xml_node i : _children(allowanceCharge, "ChargeIndicator")) {
    // CII wraps the value in an Indicator element, UBL has it directly in ChargeIndicator, which
    // is therefore looped over as a list of one.
    for (xml_node v : cii ? _children(i, "Indicator") : std::vector<xml_node>{i}) {
      const std::optional<bool> value = indicatorValue(ownText(v));
      // An empty optional does not equal false, so only a real "false" or "0" returns here. A
      // "true" is remembered but not returned at once, because a later "false" still outranks it.
      // With neither the result is none, and the reason code is not checked.
      if (value == false) return false;
      if (value) out = true;
    }
  }
  return out;
}

void checkCiiCodes(Findings& f, xml_node root) {
  using namespace einvoice_codes;
  // The pattern for both syntaxes: `outer` is what the ancestors say and is what the branches ask,
  // `s` is what this element passes to its children. Reading `s` in a branch would make an element
  // its own ancestor. The branches form one chain, so the first match decides and their order is
  // part of the rules.
  walkElements(root, [&](xml_node n, const Scope& outer) {
    Scope s = outer;
    // Otherwise the kind of an allowance would reach its grandchildren and not just its children.
    s.charge.reset();
    const std::string_view name = localName(n.name());
    const std::string_view parent = localName(n.parent().name());
    const std::string_view grandParent = localName(n.parent().parent().name());
    if (name == "SellerTradeParty") s.party = PartyRole::seller;
    if (name == "BuyerTradeParty") s.party = PartyRole::buyer;
    if (name == "PayeeTradeParty") s.party = PartyRole::payee;
    if (name == "SellerTaxRepresentativeTradeParty") s.party = PartyRole::taxRepresentative;
    if (name == "ShipToTradeParty") {
      s.party = PartyRole::delivery;
      s.shipTo = true;
    }
    if (name == "SpecifiedTaxRegistration") s.taxRegistration = true;
    if (name == "SpecifiedTradeProduct") s.product = true;
    // Decided at the parent by looking ahead at its children, so the reason code can be judged
    // wherever the indicator stands among them.
    if (name == "SpecifiedTradeAllowanceCharge") s.charge = chargeOf(n, true);

    // True also for an empty attribute, which then counts as a code outside the list.
    const bool scheme = n.attribute("schemeID");
    if (name == "TypeCode" && parent == "ExchangedDocument") {
      checkCode(f, "Rechnungsart (BT-3)", ownText(n), kCiiTypeCodes, kTypeList);
    } else if (name == "TaxTotalAmount" && n.attribute("currencyID")) {
      checkAttribute(f, "Währung des Umsatzsteuerbetrags (BT-110)", n, "currencyID", kCurrencyCodes,
                     kCurrencyList);
    } else if (name == "InvoiceCurrencyCode") {
      checkCode(f, "Rechnungswährung (BT-5)", ownText(n), kCurrencyCodes, kCurrencyList);
    } else if (name == "TaxCurrencyCode") {
      checkCode(f, "Steuerwährung (BT-6)", ownText(n), kCurrencyCodes, kCurrencyList);
    } else if (name == "DueDateTypeCode") {
      checkCode(f, "Code des Steuerfälligkeitsdatums (BT-8)", ownText(n), kCiiVatDateCodes,
                "Code der Liste UNTDID 2475 für das Steuerfälligkeitsdatum");
    } else if (name == "ReferenceTypeCode") {
      checkCode(f, "Schema der Objektkennung (BT-18-1)", ownText(n), kReferenceSchemes,
                kReferenceList);
    } else if (name == "SubjectCode") {
      // A note of the document is BT-21; those of lines (EXTENDED) have no term of their own.
      checkCode(f,
                grandParent == "ExchangedDocument" ? "Betreffcode einer Bemerkung (BT-21)"
                                                   : "Betreffcode einer Bemerkung",
                ownText(n), kCiiSubjectCodes, kSubjectList);
    } else if (name == "GlobalID" && scheme && !outer.product && !outer.shipTo) {
      // Identifiers of products and ship-to parties are left to the two later GlobalID branches,
      // which look at the direct parent as well.
      checkAttribute(f, identifierScheme(outer.party), n, "schemeID", kIdentifierSchemes,
                     kSchemeList);
    } else if (name == "ID" && scheme && !outer.taxRegistration) {
      // Identifiers below a tax registration are exempt, since their schemes, such as "VA", are
      // not ISO 6523 codes. The parent only decides which name the finding uses: registration
      // number or identifier.
      checkAttribute(f,
                     parent == "SpecifiedLegalOrganization" ? registrationScheme(outer.party)
                                                            : identifierScheme(outer.party),
                     n, "schemeID", kIdentifierSchemes, kSchemeList);
    } else if (name == "ClassCode" && n.attribute("listID")) {
      checkAttribute(f, "Schema der Artikelklassifizierung (BT-158-1)", n, "listID",
                     kClassificationSchemes, kClassificationList);
    } else if (name == "CountryID") {
      checkCode(f, countryField(outer.party), ownText(n), kCiiCountryCodes, kCountryList);
    } else if (name == "ID" && parent == "OriginTradeCountry") {
      checkCode(f, "Herkunftsland des Artikels (BT-159)", ownText(n), kCiiCountryCodes,
                kCountryList);
    } else if (name == "TypeCode" && parent == "SpecifiedTradeSettlementPaymentMeans") {
      checkCode(f, "Code der Zahlungsart (BT-81)", ownText(n), kPaymentMeansCodes,
                kPaymentMeansList);
    } else if (name == "CategoryCode" &&
               (parent == "ApplicableTradeTax" || parent == "CategoryTradeTax")) {
      checkCode(f, "Umsatzsteuerkategorie", ownText(n), kVatCategoryCodes, kVatList);
    } else if (name == "ReasonCode" && parent == "SpecifiedTradeAllowanceCharge" && outer.charge) {
      // The indicator picks the list and the wording; the grandparent picks the term. Below the
      // header settlement a charge is BT-105 and an allowance BT-98, below a line settlement
      // BT-145 and BT-140.
      checkCode(f,
                reasonField(*outer.charge, grandParent == "ApplicableHeaderTradeSettlement",
                            grandParent == "SpecifiedLineTradeSettlement"),
                ownText(n), *outer.charge ? kChargeReasonCodes : kAllowanceReasonCodes,
                *outer.charge ? kChargeList : kAllowanceList);
    } else if (name == "GlobalID" && scheme && parent == "SpecifiedTradeProduct") {
      checkAttribute(f, "Schema der Artikelkennung (BT-157-1)", n, "schemeID", kIdentifierSchemes,
                     kSchemeList);
    } else if (name == "ExemptionReasonCode") {
      checkExemption(f, n);
    } else if ((name == "BilledQuantity" || name == "BasisQuantity") && n.attribute("unitCode")) {
      checkAttribute(f,
                     name == "BilledQuantity" ? "Mengeneinheit (BT-130)" : "Mengeneinheit (BT-150)",
                     n, "unitCode", kUnitCodes, kUnitList);
    } else if (name == "AttachmentBinaryObject" && n.attribute("mimeCode")) {
      checkMime(f, n);
    } else if (name == "URIID" && scheme && parent == "URIUniversalCommunication") {
      checkAttribute(f, addressScheme(outer.party), n, "schemeID", kElectronicAddressSchemes,
                     kAddressList);
    } else if (name == "GlobalID" && scheme && parent == "ShipToTradeParty" &&
               grandParent == "ApplicableHeaderTradeDelivery") {
      // Reached only for the delivery address of the document, as the grandparent test shows; a
      // ship-to party of a line is not looked at by this branch.
      checkAttribute(f, identifierScheme(PartyRole::delivery), n, "schemeID", kIdentifierSchemes,
                     kSchemeList);
    }
    return s;
  });
}

// Whole names are compared, not the ending "Amount", so an amount element outside this table does
// not have its currency checked.
bool isUblAmount(std::string_view name) {
  static constexpr std::string_view kAmounts[] = {"Amount",
                                                  "BaseAmount",
                                                  "PriceAmount",
                                                  "TaxAmount",
                                                  "TaxableAmount",
                                                  "LineExtensionAmount",
                                                  "TaxExclusiveAmount",
                                                  "TaxInclusiveAmount",
                                                  "AllowanceTotalAmount",
                                                  "ChargeTotalAmount",
                                                  "PrepaidAmount",
                                                  "PayableRoundingAmount",
                                                  "PayableAmount"};
  return std::find(std::begin(kAmounts), std::end(kAmounts), name) != std::end(kAmounts);
}

// A note of the document may start its text with a subject code between two "#": three
// characters there must stand in the list's text, as the rule looks them up.
void checkUblNote(Findings& f, xml_node note) {
  // For "#AAI#Text" the marks stand at 0 and 4, and the code is the three characters between them.
  // A note without a second "#" is ordinary text and passes.
  const std::string text = _t(note);
  const std::size_t open = text.find('#');
  if (open == std::string::npos) return;
  const std::size_t close = text.find('#', open + 1);
  if (close == std::string::npos) return;
  const std::string code = text.substr(open + 1, close - open - 1);
  // Counted in characters and not in bytes, so a text with umlauts between the marks is measured
  // correctly. Other lengths are taken as ordinary text and bring no finding.
  if (codePointCount(code) != 3) return;
  // Built once, on first use: the codes joined with a space around each. The search is for a piece
  // of this text and not for a list entry, unlike in checkCode.
  static const std::string kListText = [] {
    std::string s = " ";
    for (std::string_view c : einvoice_codes::kUblSubjectCodes) s += std::string(c) + " ";
    return s;
  }();
  if (kListText.find(code) == std::string::npos)
    addOutside(f, "Betreffcode einer Bemerkung (BT-21)", code, kSubjectList);
}

void checkUblCodes(Findings& f, xml_node root) {
  using namespace einvoice_codes;
  // Only the notes directly below the root can carry a subject code, so they are handled here and
  // not in the walk.
  for (xml_node note : _children(root, "Note")) checkUblNote(f, note);
  walkElements(root, [&](xml_node n, const Scope& outer) {
    Scope s = outer;
    // Both fields speak for direct children only and are set again below when this element is
    // itself an allowance or a document reference.
    s.charge.reset();
    s.invoicedObject = false;
    const std::string_view name = localName(n.name());
    const std::string_view parent = localName(n.parent().name());
    const std::string_view grandParent = localName(n.parent().parent().name());
    if (name == "AccountingSupplierParty") {
      s.party = PartyRole::seller;
      s.sepaParty = true;
    }
    if (name == "AccountingCustomerParty") s.party = PartyRole::buyer;
    if (name == "PayeeParty") {
      s.party = PartyRole::payee;
      s.sepaParty = true;
    }
    if (name == "TaxRepresentativeParty") s.party = PartyRole::taxRepresentative;
    if (name == "Delivery") s.party = PartyRole::delivery;
    if (name == "AllowanceCharge") s.charge = chargeOf(n, false);
    // The rule compares the type's text as it stands, untrimmed.
    if (name == "AdditionalDocumentReference" || name == "DocumentReference") {
      // Set at the reference and read by its ID child through `outer`, so it does not matter
      // whether the type code stands before or after the ID.
      for (xml_node type : _children(n, "DocumentTypeCode"))
        if (std::string_view(type.child_value()) == "130") s.invoicedObject = true;
    }

    const bool scheme = n.attribute("schemeID");
    if (name == "InvoiceTypeCode") {
      checkCode(f, "Rechnungsart (BT-3)", ownText(n), kUblInvoiceTypeCodes, kTypeList);
    } else if (name == "CreditNoteTypeCode") {
      checkCode(f, "Rechnungsart (BT-3)", ownText(n), kUblCreditNoteTypeCodes, kTypeList);
    } else if (isUblAmount(name) && n.attribute("currencyID")) {
      // One branch serves many amounts, therefore the finding names the element itself instead of
      // a business term.
      checkAttribute(f, "Währung von " + std::string(name), n, "currencyID", kCurrencyCodes,
                     kCurrencyList);
    } else if (name == "DocumentCurrencyCode") {
      checkCode(f, "Rechnungswährung (BT-5)", ownText(n), kCurrencyCodes, kCurrencyList);
    } else if (name == "TaxCurrencyCode") {
      checkCode(f, "Steuerwährung (BT-6)", ownText(n), kCurrencyCodes, kCurrencyList);
    } else if (name == "DescriptionCode" && parent == "InvoicePeriod") {
      checkCode(f, "Code des Steuerfälligkeitsdatums (BT-8)", ownText(n), kUblVatDateCodes,
                "Code der Liste UNTDID 2005 für das Steuerfälligkeitsdatum");
    } else if (name == "ID" && scheme && outer.invoicedObject) {
      checkAttribute(f, "Schema der Objektkennung (BT-18-1)", n, "schemeID", kReferenceSchemes,
                     kReferenceList);
    } else if (name == "ID" && scheme && parent == "PartyIdentification") {
      // The seller and the payee may name their creditor identifier by the scheme SEPA.
      if (!(outer.sepaParty && trimmed(n.attribute("schemeID").value()) == "SEPA"))
        checkAttribute(f, identifierScheme(outer.party), n, "schemeID", kIdentifierSchemes,
                       kSchemeList);
    } else if (name == "CompanyID" && scheme && parent == "PartyLegalEntity") {
      checkAttribute(f, registrationScheme(outer.party), n, "schemeID", kIdentifierSchemes,
                     kSchemeList);
    } else if (name == "ItemClassificationCode" && n.attribute("listID") &&
               parent == "CommodityClassification") {
      checkAttribute(f, "Schema der Artikelklassifizierung (BT-158-1)", n, "listID",
                     kClassificationSchemes, kClassificationList);
    } else if (name == "IdentificationCode" && parent == "Country") {
      checkCode(f, countryField(outer.party), ownText(n), kUblCountryCodes, kCountryList);
    } else if (name == "IdentificationCode" && parent == "OriginCountry") {
      checkCode(f, "Herkunftsland des Artikels (BT-159)", ownText(n), kUblCountryCodes,
                kCountryList);
    } else if (name == "PaymentMeansCode" && parent == "PaymentMeans") {
      checkCode(f, "Code der Zahlungsart (BT-81)", ownText(n), kPaymentMeansCodes,
                kPaymentMeansList);
    } else if (name == "ID" && (parent == "TaxCategory" || parent == "ClassifiedTaxCategory")) {
      checkCode(f, "Umsatzsteuerkategorie", ownText(n), kVatCategoryCodes, kVatList);
    } else if (name == "AllowanceChargeReasonCode" && parent == "AllowanceCharge" && outer.charge) {
      // Below the root the grandparent is Invoice or CreditNote and the reason belongs to the
      // document; below a line it belongs to the line. An allowance in another place, such as a
      // price, is checked without a term.
      checkCode(f,
                reasonField(*outer.charge, grandParent == "Invoice" || grandParent == "CreditNote",
                            grandParent == "InvoiceLine" || grandParent == "CreditNoteLine"),
                ownText(n), *outer.charge ? kChargeReasonCodes : kAllowanceReasonCodes,
                *outer.charge ? kChargeList : kAllowanceList);
    } else if (name == "ID" && scheme && parent == "StandardItemIdentification") {
      checkAttribute(f, "Schema der Artikelkennung (BT-157-1)", n, "schemeID", kIdentifierSchemes,
                     kSchemeList);
    } else if (name == "TaxExemptionReasonCode") {
      checkExemption(f, n);
    } else if ((name == "InvoicedQuantity" || name == "CreditedQuantity" ||
                name == "BaseQuantity") &&
               n.attribute("unitCode")) {
      checkAttribute(f,
                     name == "BaseQuantity" ? "Mengeneinheit (BT-150)" : "Mengeneinheit (BT-130)",
                     n, "unitCode", kUnitCodes, kUnitList);
    } else if (name == "EmbeddedDocumentBinaryObject" && n.attribute("mimeCode")) {
      checkMime(f, n);
    } else if (name == "EndpointID" && scheme) {
      checkAttribute(f, addressScheme(outer.party), n, "schemeID", kElectronicAddressSchemes,
                     kAddressList);
    } else if (name == "ID" && scheme && parent == "DeliveryLocation") {
      // The role is given directly, so the finding names the place of delivery whatever party the
      // scope holds.
      checkAttribute(f, identifierScheme(PartyRole::delivery), n, "schemeID", kIdentifierSchemes,
                     kSchemeList);
    }
    return s;
  });
}

// The root's namespace first: in a foreign one the schema has nothing to say.
std::vector<std::string> checkSyntax(xml_node root, std::string_view xmlText, bool cii) {
  Findings f;
  const std::string_view name = localName(root.name());
  // For UBL the expected namespace follows from the root's own name, so `name` must be one of the
  // two that read() lets through.
  const std::string expected = cii ? std::string(kCiiNamespace) : ublNamespace(name);
  const std::string actual = rootNamespace(root);
  if (actual != expected) {
    f.add(
        "Wurzelelement „" + std::string(name) + "“ steht " +
        (actual.empty() ? std::string("in keinem Namensraum") : "im Namensraum „" + actual + "“") +
        " statt in „" + expected + "“");
    return f.take();
  }
  // CII is offered the general schema first and, if the profile has one, that of Factur-X as well;
  // UBL has exactly one, by document type.
  std::vector<InvoiceSchema> schemas;
  if (cii) {
    schemas.push_back(InvoiceSchema::ciiD16b);
    const std::string profile = _t(_child(_child(_child(root, "ExchangedDocumentContext"),
                                                 "GuidelineSpecifiedDocumentContextParameter"),
                                          "ID"));
    if (auto facturX = facturXSchemaFor(profile)) schemas.push_back(*facturX);
  } else {
    schemas.push_back(name == "CreditNote" ? InvoiceSchema::ublCreditNote
                                           : InvoiceSchema::ublInvoice);
  }
  // The schema check works on the XML text and not on the pugixml tree. It adds at most one
  // finding, and the codes are checked afterwards even if the schema was violated.
  if (auto violation = schemaViolation(xmlText, schemas)) f.add(*violation);
  if (cii)
    checkCiiCodes(f, root);
  else
    checkUblCodes(f, root);
  return f.take();
}

std::string parseErrorText(pugi::xml_parse_status status) {
  // Completes the message of the FormatError in read(). Statuses without a case of their own share
  // the general text.
  switch (status) {
    case pugi::status_out_of_memory:
      return "zu wenig Speicher";
    case pugi::status_unrecognized_tag:
      return "unbekanntes Tag";
    case pugi::status_bad_pi:
      return "fehlerhafte Deklaration oder Verarbeitungsanweisung";
    case pugi::status_bad_comment:
      return "fehlerhafter Kommentar";
    case pugi::status_bad_cdata:
      return "fehlerhafter CDATA-Abschnitt";
    case pugi::status_bad_doctype:
      return "fehlerhafte DOCTYPE-Deklaration";
    case pugi::status_bad_pcdata:
      return "fehlerhafter Text";
    case pugi::status_bad_start_element:
      return "fehlerhaftes Start-Tag";
    case pugi::status_bad_attribute:
      return "fehlerhaftes Attribut";
    case pugi::status_bad_end_element:
      return "fehlerhaftes End-Tag";
    case pugi::status_end_element_mismatch:
      return "End-Tag passt nicht zum Start-Tag";
    case pugi::status_no_document_element:
      return "kein Wurzelelement";
    default:
      return "nicht lesbar";
  }
}

}  // namespace

ReceivedInvoice EInvoiceReader::read(std::string_view xmlText) const {
  // The document owns the nodes; the xml_node values used throughout are mere handles into it, so
  // it must live until the last check is done.
  pugi::xml_document doc;
  // pugixml never loads a DTD or an external entity; parse_doctype only makes
  // a DOCTYPE visible so that it can be refused below.
  pugi::xml_parse_result res =
      doc.load_buffer(xmlText.data(), xmlText.size(), pugi::parse_default | pugi::parse_doctype,
                      pugi::encoding_utf8);
  // Text that is not well-formed is an exception and not a defect, since there is no tree to take
  // values from. The position in the message is worked out from the parser's offset in the input.
  if (!res) {
    throw FormatError("Kein gültiges XML: " + parseErrorText(res.status) + " an Stelle " +
                      std::to_string(xml::errorPosition(xmlText, res.offset)));
  }
  // A DOCTYPE can only stand at the top level, so the document's direct children are enough to
  // look through.
  for (xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_doctype) {
      throw FormatError("XML mit DOCTYPE-Deklaration wird nicht gelesen");
    }
  }
  xml_node root = doc.document_element();
  std::string_view name = localName(root.name());
  // Prefixes are ignored in this choice: "rsm:CrossIndustryInvoice" and an unprefixed root go the
  // same way. A wrong namespace becomes a defect in checkSyntax instead of a refusal, so the user
  // still gets the values.
  if (name == "CrossIndustryInvoice") {
    ReceivedInvoice r = _cii(root);
    // The content findings are set first and the syntax findings appended. This order decides
    // which one the user sees first. load_buffer parses its own copy, so `xmlText` is still the
    // unchanged input for the schema check.
    r.defects = checkCii(root);
    for (std::string& d : checkSyntax(root, xmlText, true)) r.defects.push_back(std::move(d));
    return r;
  }
  if (name == "Invoice" || name == "CreditNote") {
    ReceivedInvoice r = _ubl(root);
    r.defects = checkUbl(root);
    for (std::string& d : checkSyntax(root, xmlText, false)) r.defects.push_back(std::move(d));
    return r;
  }
  // Well-formed XML with another root is refused here; nothing has been extracted or checked by
  // then.
  throw FormatError("Keine E-Rechnung (Wurzel " + std::string(name) + ")");
}

}  // namespace korvane
