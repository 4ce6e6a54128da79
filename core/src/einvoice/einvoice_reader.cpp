#include "core/src/einvoice/einvoice_reader.h"

#include <algorithm>
#include <memory>
#include <pugixml.hpp>

#include "core/src/base/errors.h"
#include "core/src/base/money.h"
#include "core/src/einvoice/einvoice_code_lists.h"
#include "core/src/einvoice/einvoice_schema.h"

namespace korvane {
namespace {

using pugi::xml_node;

std::string_view localName(const char* name) {
  std::string_view n(name);
  std::size_t colon = n.rfind(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

bool named(xml_node n, std::string_view name) {
  return n.type() == pugi::node_element && localName(n.name()) == name;
}

// Next node of a depth-first walk below `top`, without recursion so that
// deeply nested input cannot exhaust the stack.
xml_node nextInside(xml_node n, xml_node top) {
  if (n.first_child()) return n.first_child();
  while (n && n != top) {
    if (n.next_sibling()) return n.next_sibling();
    n = n.parent();
  }
  return xml_node();
}

xml_node _child(xml_node e, std::string_view name) {
  if (!e) return xml_node();
  for (xml_node c = e.first_child(); c; c = c.next_sibling()) {
    if (named(c, name)) return c;
  }
  return xml_node();
}

std::vector<xml_node> _children(xml_node e, std::string_view name) {
  std::vector<xml_node> out;
  if (!e) return out;
  for (xml_node c = e.first_child(); c; c = c.next_sibling()) {
    if (named(c, name)) out.push_back(c);
  }
  return out;
}

std::vector<xml_node> _all(xml_node e, std::string_view name) {
  std::vector<xml_node> out;
  if (!e) return out;
  for (xml_node n = nextInside(e, e); n; n = nextInside(n, e)) {
    if (named(n, name)) out.push_back(n);
  }
  return out;
}

xml_node _first(xml_node e, std::string_view name) {
  if (!e) return xml_node();
  for (xml_node n = nextInside(e, e); n; n = nextInside(n, e)) {
    if (named(n, name)) return n;
  }
  return xml_node();
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string trimmed(std::string s) {
  std::size_t b = 0;
  while (b < s.size() && isSpace(s[b])) ++b;
  std::size_t e = s.size();
  while (e > b && isSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Joined text of the element and all its descendants, trimmed.
std::string _t(xml_node e) {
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
  std::string out;
  for (xml_node n = e.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
  }
  return trimmed(std::move(out));
}

std::optional<std::string> nonEmpty(std::string s) {
  if (s.empty()) return std::nullopt;
  return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Optional sign, digits, optional point with digits, optional exponent.
bool isNumberText(std::string_view s) {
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

Decimal _d(xml_node e) {
  std::string s = _t(e);
  if (!isNumberText(s)) return Decimal();
  if (s[0] == '+') s.erase(0, 1);
  Decimal v;
  // tryParse also refuses absurd exponents and digit counts.
  if (!Decimal::tryParse(s, v)) return Decimal();
  return v;
}

std::optional<Date> _date(std::string_view text) {
  std::string s;
  for (char c : text) {
    if (c != '-') s += c;
  }
  if (s.size() < 8) return std::nullopt;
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
  for (xml_node c : _all(settlement, "CategoryCode")) {
    if (ownText(c) == "AE") {
      r.isReverseCharge = true;
      break;
    }
  }
  r.number = _t(_child(document, "ID"));
  r.sellerName = _t(_child(seller, "Name"));
  r.buyerName = _t(_child(_child(agreement, "BuyerTradeParty"), "Name"));
  for (xml_node id : _all(seller, "ID")) {
    if (std::string_view(id.attribute("schemeID").value()) == "VA") {
      r.sellerVatId = _t(id);
      break;
    }
  }
  r.issueDate = dateOf(_first(_child(document, "IssueDateTime"), "DateTimeString"));
  r.dueDate = dateOf(_first(_child(settlement, "SpecifiedTradePaymentTerms"), "DateTimeString"));
  // Only the payee's account: a direct debit names the buyer's own account
  // as the debtor account, which must not become the supplier's.
  r.iban = nonEmpty(_t(_child(_first(settlement, "PayeePartyCreditorFinancialAccount"), "IBANID")));
  r.bic = nonEmpty(
      _t(_child(_first(settlement, "PayeeSpecifiedCreditorFinancialInstitution"), "BICID")));
  r.paymentReference = nonEmpty(_t(_child(settlement, "PaymentReference")));
  for (xml_node tax : _children(settlement, "ApplicableTradeTax")) {
    r.taxes.push_back({_d(_child(tax, "BasisAmount")), _d(_child(tax, "RateApplicablePercent")),
                       _d(_child(tax, "CalculatedAmount"))});
  }
  r.grossTotal = _d(_child(summation, "GrandTotalAmount"));
  r.payableAmount = _d(_child(summation, "DuePayableAmount"));
  r.prepaidAmount = _d(_child(summation, "TotalPrepaidAmount"));
  for (xml_node line : _children(transaction, "IncludedSupplyChainTradeLineItem")) {
    r.lines.push_back({_t(_first(line, "Name")), _d(_first(line, "BilledQuantity")),
                       _d(_first(line, "LineTotalAmount"))});
  }
  return r;
}

// The registration name, else the trading name.
std::string partyName(xml_node party) {
  std::string name = _t(_first(_child(party, "PartyLegalEntity"), "RegistrationName"));
  return name.empty() ? _t(_first(_child(party, "PartyName"), "Name")) : name;
}

ReceivedInvoice _ubl(xml_node root) {
  ReceivedInvoice r;
  r.syntax = "UBL";
  xml_node supplier = _first(_child(root, "AccountingSupplierParty"), "Party");
  xml_node totals = _child(root, "LegalMonetaryTotal");
  xml_node taxTotal = _child(root, "TaxTotal");
  xml_node payment = _child(root, "PaymentMeans");

  r.isCreditNote =
      localName(root.name()) == "CreditNote" || _t(_child(root, "InvoiceTypeCode")) == "381";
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
  for (xml_node line = root.first_child(); line; line = line.next_sibling()) {
    if (!named(line, "InvoiceLine") && !named(line, "CreditNoteLine")) continue;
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
  void add(std::string text) { list_.push_back(std::move(text)); }
  std::vector<std::string> take() { return std::move(list_); }

  // A required element with text.
  bool require(xml_node e, std::string_view label) {
    if (e && !_t(e).empty()) return true;
    add(std::string(label) + " fehlt");
    return false;
  }
  // A required amount: present and a number.
  std::optional<Decimal> amount(xml_node e, std::string_view label, bool required = true) {
    if (!e || _t(e).empty()) {
      if (required) add(std::string(label) + " fehlt");
      return std::nullopt;
    }
    return number(e, label);
  }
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
    if (!stated) return;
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

bool digitsOnly(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), isDigit);
}

// CII date format 102 (YYYYMMDD), the only one the profiles allow for these dates.
void checkCiiDate(Findings& f, xml_node dateTime, std::string_view label, bool required) {
  xml_node text = _child(dateTime, "DateTimeString");
  if (!text || _t(text).empty()) {
    if (required) f.add(std::string(label) + " fehlt");
    return;
  }
  const std::string value = _t(text);
  const std::string_view format = text.attribute("format").value();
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
  for (xml_node t : totals) {
    if (currency.empty() || t.attribute("currencyID").value() == currency) return t;
  }
  return totals.empty() ? xml_node() : totals.front();
}

Decimal sumOf(Findings& f, const std::vector<xml_node>& nodes, std::string_view label) {
  Decimal total;
  for (xml_node n : nodes) total = total + f.number(n, label).value_or(Decimal());
  return total;
}

// One VAT group: its tax is basis × rate; `taxes` collects the group taxes.
void checkGroup(Findings& f, xml_node basisNode, xml_node taxNode, xml_node rateNode,
                std::vector<xml_node>& taxes) {
  const auto basis = f.amount(basisNode, "Steuerbasis einer Gruppe (BT-116)");
  const auto tax = f.amount(taxNode, "Steuerbetrag einer Gruppe (BT-117)");
  const auto rate = f.amount(rateNode, "Steuersatz (BT-119)", false);
  if (basis && rate)
    f.sum("Steuerbetrag einer Gruppe (BT-117)", tax, (*basis * *rate).div(Decimal(100), 2),
          kGroupTaxTolerance);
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
  if (!groupTaxes.empty() && t.tax)
    f.sum("Umsatzsteuerbetrag (BT-110)", t.tax, sumOf(f, groupTaxes, "Steuerbetrag"));
  if (t.lines)
    f.sum("Nettobetrag (BT-109)", t.basis,
          *t.lines - t.allowances.value_or(zero) + t.charges.value_or(zero));
  if (t.basis) f.sum("Bruttobetrag (BT-112)", t.grand, *t.basis + t.tax.value_or(zero));
  if (t.grand)
    f.sum("Zahlbetrag (BT-115)", t.due,
          *t.grand - t.prepaid.value_or(zero) + t.rounding.value_or(zero) + alsoDue);
}

// XRechnung asks for more than EN 16931: the German rules BR-DE-1 to
// BR-DE-9 and BR-DE-15, which receivers apply to every XRechnung.
bool isXRechnung(std::string_view specificationId) {
  return specificationId.find("xrechnung") != std::string_view::npos;
}

void checkXRechnungCii(Findings& f, xml_node agreement, xml_node settlement) {
  xml_node seller = _child(agreement, "SellerTradeParty");
  xml_node buyer = _child(agreement, "BuyerTradeParty");
  f.require(_child(agreement, "BuyerReference"), "Käuferreferenz (BT-10)");
  if (!_child(settlement, "SpecifiedTradeSettlementPaymentMeans"))
    f.add("Zahlungsanweisungen (BG-16) fehlen");
  f.require(_child(_child(seller, "PostalTradeAddress"), "CityName"), "Ort des Verkäufers (BT-37)");
  f.require(_child(_child(seller, "PostalTradeAddress"), "PostcodeCode"),
            "Postleitzahl des Verkäufers (BT-38)");
  if (xml_node contact = _child(seller, "DefinedTradeContact")) {
    xml_node name = _child(contact, "PersonName");
    f.require(name && !_t(name).empty() ? name : _child(contact, "DepartmentName"),
              "Kontaktstelle des Verkäufers (BT-41)");
    f.require(_child(_child(contact, "TelephoneUniversalCommunication"), "CompleteNumber"),
              "Telefonnummer des Verkäufers (BT-42)");
    f.require(_child(_child(contact, "EmailURIUniversalCommunication"), "URIID"),
              "E-Mail-Adresse des Verkäufers (BT-43)");
  } else {
    f.add("Kontakt des Verkäufers (BG-6) fehlt");
  }
  f.require(_child(_child(buyer, "PostalTradeAddress"), "CityName"), "Ort des Käufers (BT-52)");
  f.require(_child(_child(buyer, "PostalTradeAddress"), "PostcodeCode"),
            "Postleitzahl des Käufers (BT-53)");
}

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
  if (!summation) {
    f.add("Rechnungssummen (BG-22) fehlen");
    return f.take();
  }
  const std::string currency = _t(_child(settlement, "InvoiceCurrencyCode"));
  Totals t;
  t.lines =
      f.amount(_child(summation, "LineTotalAmount"), "Summe der Positionen (BT-106)", !minimum);
  t.charges =
      f.amount(_child(summation, "ChargeTotalAmount"), "Summe der Zuschläge (BT-108)", false);
  t.allowances =
      f.amount(_child(summation, "AllowanceTotalAmount"), "Summe der Abschläge (BT-107)", false);
  t.basis = f.amount(_child(summation, "TaxBasisTotalAmount"), "Nettobetrag (BT-109)");
  t.tax = f.amount(taxTotalIn(_children(summation, "TaxTotalAmount"), currency),
                   "Umsatzsteuerbetrag (BT-110)", false);
  t.grand = f.amount(_child(summation, "GrandTotalAmount"), "Bruttobetrag (BT-112)");
  t.prepaid = f.amount(_child(summation, "TotalPrepaidAmount"), "Vorauszahlung (BT-113)", false);
  t.rounding = f.amount(_child(summation, "RoundingAmount"), "Rundungsbetrag (BT-114)", false);
  t.due = f.amount(_child(summation, "DuePayableAmount"), "Zahlbetrag (BT-115)");

  // The minimum profile is no full invoice: its rules ask for the totals, not that they add up.
  if (minimum) return f.take();
  const std::vector<xml_node> lines = _children(transaction, "IncludedSupplyChainTradeLineItem");
  if (!withoutLines && lines.empty()) f.add("Keine Rechnungsposition (BG-25)");
  if (!lines.empty()) {
    std::vector<xml_node> amounts;
    for (xml_node line : lines) {
      xml_node sum = _child(_child(_child(line, "SpecifiedLineTradeSettlement"),
                                   "SpecifiedTradeSettlementLineMonetarySummation"),
                            "LineTotalAmount");
      if (!sum || _t(sum).empty()) {
        f.add("Nettobetrag einer Position (BT-131) fehlt");
        continue;
      }
      amounts.push_back(sum);
    }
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
    if (taxTotal && _child(total, "TaxAmount") != taxTotal) continue;
    for (xml_node sub : _children(total, "TaxSubtotal"))
      checkGroup(f, _child(sub, "TaxableAmount"), _child(sub, "TaxAmount"), _first(sub, "Percent"),
                 groupTaxes);
  }
  if (taxTotal && groupTaxes.empty()) f.add("Keine Umsatzsteueraufschlüsselung (BG-23)");
  // XRechnung's extension adds payments to third parties to the amount due.
  Decimal thirdParties;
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

std::string ublNamespace(std::string_view rootName) {
  return "urn:oasis:names:specification:ubl:schema:xsd:" + std::string(rootName) + "-2";
}

// The namespace of the root's name, declared on the root itself as nothing
// lies above it; empty when it has none.
std::string rootNamespace(xml_node root) {
  const std::string_view name(root.name());
  const std::size_t colon = name.find(':');
  const std::string declaration =
      colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
  return root.attribute(declaration.c_str()).value();
}

void checkCode(Findings& f, std::string label, std::string_view value,
               std::span<const std::string_view> list, std::string_view listName) {
  if (value.empty() || einvoice_codes::listed(list, value)) return;
  f.add(label + " „" + std::string(value) + "“ ist kein " + std::string(listName));
}

constexpr std::string_view kTypeList = "Code der Liste UNTDID 1001 für Rechnungen und Gutschriften";
constexpr std::string_view kCurrencyList = "Währungscode nach ISO 4217";
constexpr std::string_view kUnitList = "Code der Mengeneinheiten nach UN/ECE Empfehlung 20 und 21";
constexpr std::string_view kVatList = "Code der Liste UNCL 5305 für Umsatzsteuerkategorien";

void checkCiiCodes(Findings& f, xml_node root) {
  using namespace einvoice_codes;
  xml_node settlement =
      _child(_child(root, "SupplyChainTradeTransaction"), "ApplicableHeaderTradeSettlement");
  checkCode(f, "Rechnungsart (BT-3)", _t(_child(_child(root, "ExchangedDocument"), "TypeCode")),
            kCiiTypeCodes, kTypeList);
  checkCode(f, "Rechnungswährung (BT-5)", _t(_child(settlement, "InvoiceCurrencyCode")),
            kCurrencyCodes, kCurrencyList);
  checkCode(f, "Steuerwährung (BT-6)", _t(_child(settlement, "TaxCurrencyCode")), kCurrencyCodes,
            kCurrencyList);
  for (xml_node n = nextInside(root, root); n; n = nextInside(n, root)) {
    if (n.type() != pugi::node_element) continue;
    const std::string_view name = localName(n.name());
    const std::string_view parent = localName(n.parent().name());
    if (name == "TaxTotalAmount" && n.attribute("currencyID")) {
      checkCode(f, "Währung des Umsatzsteuerbetrags (BT-110)",
                trimmed(n.attribute("currencyID").value()), kCurrencyCodes, kCurrencyList);
    } else if ((name == "BilledQuantity" || name == "BasisQuantity") && n.attribute("unitCode")) {
      checkCode(f, name == "BilledQuantity" ? "Mengeneinheit (BT-130)" : "Mengeneinheit (BT-150)",
                trimmed(n.attribute("unitCode").value()), kUnitCodes, kUnitList);
    } else if (name == "CategoryCode" &&
               (parent == "ApplicableTradeTax" || parent == "CategoryTradeTax")) {
      checkCode(f, "Umsatzsteuerkategorie", ownText(n), kVatCategoryCodes, kVatList);
    }
  }
}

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

void checkUblCodes(Findings& f, xml_node root) {
  using namespace einvoice_codes;
  if (localName(root.name()) == "CreditNote") {
    checkCode(f, "Rechnungsart (BT-3)", _t(_child(root, "CreditNoteTypeCode")),
              kUblCreditNoteTypeCodes, kTypeList);
  } else {
    checkCode(f, "Rechnungsart (BT-3)", _t(_child(root, "InvoiceTypeCode")), kUblInvoiceTypeCodes,
              kTypeList);
  }
  checkCode(f, "Rechnungswährung (BT-5)", _t(_child(root, "DocumentCurrencyCode")), kCurrencyCodes,
            kCurrencyList);
  checkCode(f, "Steuerwährung (BT-6)", _t(_child(root, "TaxCurrencyCode")), kCurrencyCodes,
            kCurrencyList);
  for (xml_node n = nextInside(root, root); n; n = nextInside(n, root)) {
    if (n.type() != pugi::node_element) continue;
    const std::string_view name = localName(n.name());
    const std::string_view parent = localName(n.parent().name());
    if (isUblAmount(name) && n.attribute("currencyID")) {
      checkCode(f, "Währung von " + std::string(name), trimmed(n.attribute("currencyID").value()),
                kCurrencyCodes, kCurrencyList);
    } else if ((name == "InvoicedQuantity" || name == "CreditedQuantity" ||
                name == "BaseQuantity") &&
               n.attribute("unitCode")) {
      checkCode(f, name == "BaseQuantity" ? "Mengeneinheit (BT-150)" : "Mengeneinheit (BT-130)",
                trimmed(n.attribute("unitCode").value()), kUnitCodes, kUnitList);
    } else if (name == "ID" && (parent == "TaxCategory" || parent == "ClassifiedTaxCategory")) {
      checkCode(f, "Umsatzsteuerkategorie", ownText(n), kVatCategoryCodes, kVatList);
    }
  }
}

// The root's namespace first: in a foreign one the schema has nothing to say.
std::vector<std::string> checkSyntax(xml_node root, std::string_view xmlText, bool cii) {
  Findings f;
  const std::string_view name = localName(root.name());
  const std::string expected = cii ? std::string(kCiiNamespace) : ublNamespace(name);
  const std::string actual = rootNamespace(root);
  if (actual != expected) {
    f.add(
        "Wurzelelement „" + std::string(name) + "“ steht " +
        (actual.empty() ? std::string("in keinem Namensraum") : "im Namensraum „" + actual + "“") +
        " statt in „" + expected + "“");
    return f.take();
  }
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
  if (auto violation = schemaViolation(xmlText, schemas)) f.add(*violation);
  if (cii)
    checkCiiCodes(f, root);
  else
    checkUblCodes(f, root);
  return f.take();
}

std::string parseErrorText(pugi::xml_parse_status status) {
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
  pugi::xml_document doc;
  // pugixml never loads a DTD or an external entity; parse_doctype only makes
  // a DOCTYPE visible so that it can be refused below.
  pugi::xml_parse_result res =
      doc.load_buffer(xmlText.data(), xmlText.size(), pugi::parse_default | pugi::parse_doctype,
                      pugi::encoding_utf8);
  if (!res) {
    throw FormatError("Kein gültiges XML: " + parseErrorText(res.status) + " an Stelle " +
                      std::to_string(res.offset));
  }
  for (xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_doctype) {
      throw FormatError("XML mit DOCTYPE-Deklaration wird nicht gelesen");
    }
  }
  xml_node root = doc.document_element();
  std::string_view name = localName(root.name());
  if (name == "CrossIndustryInvoice") {
    ReceivedInvoice r = _cii(root);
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
  throw FormatError("Keine E-Rechnung (Wurzel " + std::string(name) + ")");
}

}  // namespace korvane
