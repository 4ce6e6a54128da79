#include "core/src/einvoice/einvoice_reader.h"

#include <memory>
#include <pugixml.hpp>

#include "core/src/base/errors.h"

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
  if (name == "CrossIndustryInvoice") return _cii(root);
  if (name == "Invoice" || name == "CreditNote") return _ubl(root);
  throw FormatError("Keine E-Rechnung (Wurzel " + std::string(name) + ")");
}

}  // namespace korvane
