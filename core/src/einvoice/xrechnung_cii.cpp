/*
 * Turns an invoice into a CII document and supplies the helpers that both syntaxes use for checks,
 * value formats and XML nodes. The path is fixed: refuseProblems throws first, forWriting then
 * makes an adjusted copy, and the tree is built from that copy before serialize turns it into
 * text. Nodes are only ever appended, so the order of the calls is the order of the elements, and
 * the CII schema prescribes that order as a sequence. Text content goes through text and thereby
 * cleanText, so stray bytes in the master data cannot make the document unreadable. No state is
 * kept between calls.
 */
#include "core/src/einvoice/xrechnung_cii.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/src/base/errors.h"
#include "core/src/base/money.h"

namespace korvane {
namespace xrechnung {

std::string amount(const Decimal& v) { return v.toFixed(2); }

// Not rounded like a money amount: 1.23456 written as 1.23 would no longer give the line total
// when multiplied by the price.
std::string quantity(const Decimal& v) { return v.toString(); }

// Drops only the blank character, so "DE12 3456" becomes "DE123456". An IBAN of nothing but blanks
// comes out empty, which problems reports as missing.
std::string payeeIban(const Invoice& invoice) {
  std::string iban;
  for (char c : invoice.paymentInstructions.iban) {
    if (c != ' ') iban += c;
  }
  return iban;
}

namespace {

// True for the empty string as well, since the search then finds nothing either.
bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }
// An absent value and one of mere white space count alike, so a field that was filled with blanks
// does not pass as given.
bool blankOpt(const std::optional<std::string>& s) { return !s || blank(*s); }

// Looks at lines and document allowances alike. False for an invoice that has neither, as any_of
// is false on an empty range.
bool anyNotSubject(const Invoice& inv) {
  auto o = [](TaxCategory c) { return c == TaxCategory::notSubject; };
  return std::any_of(inv.lines.begin(), inv.lines.end(),
                     [&](const InvoiceLine& l) { return o(l.taxCategory); }) ||
         std::any_of(inv.allowances.begin(), inv.allowances.end(),
                     [&](const DocumentAllowance& a) { return o(a.taxCategory); });
}

// Not the negation of anyNotSubject: on a mixed invoice both are true, which is how problems
// detects the mix, and without lines and allowances both are false.
bool anyOtherThanNotSubject(const Invoice& inv) {
  auto other = [](TaxCategory c) { return c != TaxCategory::notSubject; };
  return std::any_of(inv.lines.begin(), inv.lines.end(),
                     [&](const InvoiceLine& l) { return other(l.taxCategory); }) ||
         std::any_of(inv.allowances.begin(), inv.allowances.end(),
                     [&](const DocumentAllowance& a) { return other(a.taxCategory); });
}

// Length of the UTF-8 sequence at `s[i]` and its code point, or 0 when the
// bytes there are no well-formed sequence (overlong, surrogate, cut short).
std::size_t utf8At(std::string_view s, std::size_t i, char32_t& cp) {
  // The cast matters where char is signed: a byte such as 0xC3 would otherwise turn negative and
  // the shifts below would not match its lead pattern.
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  unsigned char c = b(0);
  // The high bits of the lead byte give the length. A continuation byte (10xxxxxx) matches none of
  // the patterns and yields 0, so a sequence cannot start in the middle of a character.
  std::size_t n = c < 0x80           ? 1
                  : (c >> 5) == 0x6  ? 2
                  : (c >> 4) == 0xE  ? 3
                  : (c >> 3) == 0x1E ? 4
                                     : 0;
  // Checked before any further byte is read, which keeps b(k) inside the view when the text ends
  // within a character. The caller guarantees i < s.size() for the first byte.
  if (n == 0 || i + n > s.size()) return 0;
  // The mask keeps the payload bits of the lead byte. For "ü" (C3 BC) n is 2, the mask 0x1F leaves
  // 3, and the loop makes it (3 << 6) | 0x3C = 0xFC. ASCII is taken as it is, because the mask for
  // n = 1 would cut off a payload bit.
  cp = n == 1 ? c : c & (0xFF >> (n + 1));
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  // Smallest code point that needs n bytes, indexed by n. C0 AF decodes to 0x2F, below 0x80, and
  // is refused as overlong.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

// One pass that copies whole characters. White space is only remembered and written when the next
// kept character arrives, which trims both ends and collapses runs: "  a \n b " becomes "a b".
// Only ASCII white space is treated so; a no-break space is copied like a letter.
std::string cleanText(std::string_view value) {
  std::string clean;
  clean.reserve(value.size());
  bool space = false;
  for (std::size_t i = 0; i < value.size();) {
    char32_t cp = 0;
    std::size_t n = utf8At(value, i, cp);
    // Only one byte is skipped, then decoding starts afresh. In E2 82 41 the first two bytes are
    // dropped one after the other and the "A" survives.
    if (n == 0) {
      ++i;  // not UTF-8: the byte alone would make the file unreadable
      continue;
    }
    std::string_view piece = value.substr(i, n);
    i += n;
    if (cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r' || cp == '\f' || cp == '\v') {
      // At the start of the text clean is still empty, so leading white space leaves no blank
      // behind.
      space = !clean.empty();
    } else if (cp < 0x20 || cp == 0x7F || cp == 0xFFFE || cp == 0xFFFF) {
      // Not allowed in XML 1.0.
      continue;
    } else {
      if (space) clean += ' ';
      clean += piece;
      space = false;
    }
  }
  return clean;
}

// Collects all reasons instead of stopping at the first, so the user can mend the master data in
// one go. It judges the invoice as the model holds it, before forWriting, and must therefore allow
// for what forWriting will remove.
std::vector<std::string> problems(const Invoice& invoice) {
  std::vector<std::string> out;
  // The only payment means written is a SEPA credit transfer, which needs an account.
  if (payeeIban(invoice).empty())
    out.push_back("IBAN des Verkäufers fehlt (Bankverbindung, XRechnung BR-50)");
  const Party& s = invoice.seller;
  const bool notSubject = anyNotSubject(invoice);
  if (notSubject && anyOtherThanNotSubject(invoice)) {
    out.push_back(
        "Nicht steuerbare und steuerbare Positionen in einer E-Rechnung (EN 16931 BR-O-11)");
  }
  // The VAT identifier does not count here, because forWriting removes it from such an invoice. A
  // seller known only by vatId is refused in this case but accepted in the branch below.
  if (notSubject) {
    if (blankOpt(s.taxNumber) && blankOpt(s.taxRegistration))
      out.push_back(
          "Steuernummer der eigenen Firma fehlt: bei nicht steuerbaren Umsätzen steht die "
          "USt-IdNr. nicht in der E-Rechnung (EN 16931 BR-O-02, BR-CO-26)");
  } else if (blankOpt(s.vatId) && blankOpt(s.taxNumber) && blankOpt(s.taxRegistration)) {
    out.push_back("Steuernummer oder USt-IdNr. der eigenen Firma fehlt (EN 16931 BR-CO-26)");
  }
  // A missing contact gives one reason. With a contact present, each blank field gives its own.
  if (!s.contact) {
    out.push_back("Ansprechpartner der eigenen Firma fehlt (XRechnung BR-DE-2)");
  } else {
    if (blank(s.contact->name))
      out.push_back("Ansprechpartner der eigenen Firma fehlt (XRechnung BR-DE-5)");
    if (blank(s.contact->phone))
      out.push_back("Telefon der eigenen Firma fehlt (XRechnung BR-DE-6)");
    if (blank(s.contact->email))
      out.push_back("E-Mail der eigenen Firma fehlt (XRechnung BR-DE-7)");
  }
  return out;
}

// Works on a copy, so the caller's invoice keeps its signs and identifiers. The writers call it
// after refuseProblems, which has ruled out a mix of taxable and not taxable items; one such item
// therefore speaks for the whole invoice.
Invoice forWriting(const Invoice& invoice) {
  Invoice out = invoice;
  for (InvoiceLine& l : out.lines) {
    // Both signs flip together, so the product stays: 2 at -5.00 becomes -2 at 5.00, still -10.00.
    // A price of zero is left alone.
    if (l.netPrice.isNegative()) {
      l.netPrice = -l.netPrice;
      l.quantity = -l.quantity;
    }
  }
  if (anyNotSubject(out)) {
    out.seller.vatId.reset();
    out.buyer.vatId.reset();
    // Fills a gap only; a registration that is already there wins. The tax number itself stays in
    // place, so the writers then give it twice, as the seller's identifier and as the "FC" tax
    // registration.
    if (blankOpt(out.seller.taxRegistration) && !blankOpt(out.seller.taxNumber))
      out.seller.taxRegistration = out.seller.taxNumber;
  }
  return out;
}

// The message has the heading on its first line and one reason on each following line. Returns
// without effect when there is nothing to report.
void refuseProblems(const Invoice& invoice) {
  std::vector<std::string> found = problems(invoice);
  if (found.empty()) return;
  std::string message = "E-Rechnung nicht möglich:";
  for (const std::string& p : found) message += "\n" + p;
  throw StateError(message);
}

pugi::xml_node node(pugi::xml_node parent, const char* name) { return parent.append_child(name); }

// Returns the element, not its text node, so that callers can chain an attribute onto it.
pugi::xml_node text(pugi::xml_node parent, const char* name, std::string_view value) {
  pugi::xml_node e = parent.append_child(name);
  // The text node is appended even for an empty value; without it pugixml would write a single
  // empty-element tag. set_value copies the characters, so the temporary string may go.
  e.append_child(pugi::node_pcdata).set_value(cleanText(value).c_str());
  return e;
}

// Must run before the root element is appended, since an XML declaration is only allowed at the
// very start.
void declare(pugi::xml_document& doc) {
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
}

namespace {
// pugixml hands the output over in chunks, so write may run many times for one document and has to
// append.
struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override {
    out.append(static_cast<const char*>(data), size);
  }
};
}  // namespace

std::string serialize(const pugi::xml_document& doc) {
  StringWriter w;
  doc.save(w, "  ", pugi::format_indent, pugi::encoding_utf8);
  while (!w.out.empty() && w.out.back() == '\n') w.out.pop_back();
  // The explicit move is needed: out is a member of a local object, and returning it plainly would
  // copy the whole document.
  return std::move(w.out);
}

}  // namespace xrechnung

namespace {

using pugi::xml_node;
using xrechnung::amount;
using xrechnung::node;
using xrechnung::text;

bool isNotSubject(TaxCategory c) { return c == TaxCategory::notSubject; }

// Pads with zeros to eight digits: 5 March 2024 gives "20240305".
std::string _yyyymmdd(const Date& d) {
  return fmt::format("{:04}{:02}{:02}", d.year, d.month, d.day);
}

void _date(xml_node parent, const char* name, const Date& d) {
  xml_node s = text(node(parent, name), "udt:DateTimeString", _yyyymmdd(d));
  s.append_attribute("format") = "102";
}

void _address(xml_node parent, const Address& a) {
  xml_node e = node(parent, "ram:PostalTradeAddress");
  text(e, "ram:PostcodeCode", a.postcode);
  text(e, "ram:LineOne", a.street);
  if (a.extra) text(e, "ram:LineTwo", *a.extra);
  text(e, "ram:CityName", a.city);
  text(e, "ram:CountryID", a.countryCode);
}

// The isSeller flag keeps the buyer's registration and tax number out of the document; the buyer's
// VAT identifier is written if there is one. Contact phone and e-mail are left out when empty,
// which matters for the buyer, whose contact problems does not check.
void _party(xml_node parent, const char* name, const Party& p, bool isSeller) {
  xml_node e = node(parent, name);
  if (isSeller && p.taxRegistration && !p.taxRegistration->empty()) {
    text(e, "ram:ID", *p.taxRegistration);
  }
  text(e, "ram:Name", p.name);
  if (p.contact) {
    xml_node c = node(e, "ram:DefinedTradeContact");
    text(c, "ram:PersonName", p.contact->name);
    if (!p.contact->phone.empty()) {
      text(node(c, "ram:TelephoneUniversalCommunication"), "ram:CompleteNumber", p.contact->phone);
    }
    if (!p.contact->email.empty()) {
      text(node(c, "ram:EmailURIUniversalCommunication"), "ram:URIID", p.contact->email);
    }
  }
  _address(e, p.address);
  text(node(e, "ram:URIUniversalCommunication"), "ram:URIID", p.email)
      .append_attribute("schemeID") = "EM";
  if (p.vatId && !p.vatId->empty()) {
    text(node(e, "ram:SpecifiedTaxRegistration"), "ram:ID", *p.vatId).append_attribute("schemeID") =
        "VA";
  }
  if (isSeller && p.taxNumber && !p.taxNumber->empty()) {
    text(node(e, "ram:SpecifiedTaxRegistration"), "ram:ID", *p.taxNumber)
        .append_attribute("schemeID") = "FC";
  }
}

// Expects a line from forWriting, so the price is not negative and a credit shows in the quantity.
void _line(xml_node parent, const InvoiceLine& l) {
  xml_node e = node(parent, "ram:IncludedSupplyChainTradeLineItem");
  text(node(e, "ram:AssociatedDocumentLineDocument"), "ram:LineID", l.id);
  xml_node product = node(e, "ram:SpecifiedTradeProduct");
  if (l.sellerItemId) text(product, "ram:SellerAssignedID", *l.sellerItemId);
  text(product, "ram:Name", l.name);
  if (l.description) text(product, "ram:Description", *l.description);
  // The unit price does not go through amount, which would round 0.125 to 0.13 and break price
  // times quantity.
  text(node(node(e, "ram:SpecifiedLineTradeAgreement"), "ram:NetPriceProductTradePrice"),
       "ram:ChargeAmount", fmtQty(l.netPrice));
  // pugixml copies the attribute value, so the temporary from cleanText only has to last to the
  // end of this statement.
  text(node(e, "ram:SpecifiedLineTradeDelivery"), "ram:BilledQuantity",
       xrechnung::quantity(l.quantity))
      .append_attribute("unitCode") = xrechnung::cleanText(l.unitCode).c_str();
  xml_node settlement = node(e, "ram:SpecifiedLineTradeSettlement");
  xml_node tax = node(settlement, "ram:ApplicableTradeTax");
  text(tax, "ram:TypeCode", "VAT");
  text(tax, "ram:CategoryCode", code(l.taxCategory));
  if (!isNotSubject(l.taxCategory)) text(tax, "ram:RateApplicablePercent", amount(l.taxRate));
  text(node(settlement, "ram:SpecifiedTradeSettlementLineMonetarySummation"), "ram:LineTotalAmount",
       amount(l.netAmount()));
}

void _agreement(xml_node parent, const Invoice& inv) {
  xml_node e = node(parent, "ram:ApplicableHeaderTradeAgreement");
  text(e, "ram:BuyerReference", inv.buyerReference);
  _party(e, "ram:SellerTradeParty", inv.seller, true);
  _party(e, "ram:BuyerTradeParty", inv.buyer, false);
}

// The container is written even when there is neither a recipient nor a date.
void _delivery(xml_node parent, const Invoice& inv) {
  xml_node e = node(parent, "ram:ApplicableHeaderTradeDelivery");
  if (inv.delivery) {
    xml_node to = node(e, "ram:ShipToTradeParty");
    text(to, "ram:Name", inv.delivery->name);
    _address(to, inv.delivery->address);
  }
  // Without a delivery date the end of the billing period stands in for it, even if the period has
  // no start and is itself not written.
  std::optional<Date> date = inv.deliveryDate ? inv.deliveryDate : inv.periodEnd;
  if (date) _date(node(e, "ram:ActualDeliverySupplyChainEvent"), "ram:OccurrenceDateTime", *date);
}

// Takes the IBAN already stripped of blanks. The VAT groups come before the totals, and taxTotal
// is summed up along the way for use further down.
void _settlement(xml_node parent, const Invoice& inv, const std::string& iban) {
  const PaymentInstructions& pay = inv.paymentInstructions;
  xml_node e = node(parent, "ram:ApplicableHeaderTradeSettlement");
  text(e, "ram:PaymentReference", inv.number);
  text(e, "ram:InvoiceCurrencyCode", "EUR");
  xml_node means = node(e, "ram:SpecifiedTradeSettlementPaymentMeans");
  text(means, "ram:TypeCode", "58");
  xml_node account = node(means, "ram:PayeePartyCreditorFinancialAccount");
  text(account, "ram:IBANID", iban);
  if (pay.accountName) text(account, "ram:AccountName", *pay.accountName);
  if (pay.bic)
    text(node(means, "ram:PayeeSpecifiedCreditorFinancialInstitution"), "ram:BICID", *pay.bic);

  std::vector<TaxBreakdown> breakdown = inv.taxBreakdown();
  Decimal taxTotal;
  for (const TaxBreakdown& g : breakdown) {
    taxTotal += g.taxAmount;
    xml_node tax = node(e, "ram:ApplicableTradeTax");
    text(tax, "ram:CalculatedAmount", amount(g.taxAmount));
    text(tax, "ram:TypeCode", "VAT");
    if (g.exemptionReason) text(tax, "ram:ExemptionReason", *g.exemptionReason);
    text(tax, "ram:BasisAmount", amount(g.basis));
    text(tax, "ram:CategoryCode", code(g.category));
    // Also for "not subject to VAT", as 0: XRechnung wants the rate of every group (BR-DE-14).
    text(tax, "ram:RateApplicablePercent", amount(isNotSubject(g.category) ? Decimal() : g.rate));
  }
  if (inv.periodStart && inv.periodEnd) {
    xml_node period = node(e, "ram:BillingSpecifiedPeriod");
    _date(period, "ram:StartDateTime", *inv.periodStart);
    _date(period, "ram:EndDateTime", *inv.periodEnd);
  }
  for (const DocumentAllowance& a : inv.allowances) {
    xml_node ac = node(e, "ram:SpecifiedTradeAllowanceCharge");
    text(node(ac, "ram:ChargeIndicator"), "udt:Indicator", "false");
    if (a.percent) text(ac, "ram:CalculationPercent", amount(*a.percent));
    if (a.baseAmount) text(ac, "ram:BasisAmount", amount(*a.baseAmount));
    text(ac, "ram:ActualAmount", amount(a.amount));
    text(ac, "ram:ReasonCode", "95");
    text(ac, "ram:Reason", a.reason);
    xml_node tax = node(ac, "ram:CategoryTradeTax");
    text(tax, "ram:TypeCode", "VAT");
    text(tax, "ram:CategoryCode", code(a.taxCategory));
    if (!isNotSubject(a.taxCategory)) text(tax, "ram:RateApplicablePercent", amount(a.taxRate));
  }
  if (pay.paymentTerms || pay.dueDate) {
    xml_node terms = node(e, "ram:SpecifiedTradePaymentTerms");
    if (pay.paymentTerms) text(terms, "ram:Description", *pay.paymentTerms);
    if (pay.dueDate) _date(terms, "ram:DueDateDateTime", *pay.dueDate);
  }
  // The model's getters, with the VAT table computed once for a large invoice.
  Decimal basis = inv.taxBasisTotal();
  // With a basis of 950.00 and tax of 180.50 the grand total is 1130.50; 130.50 prepaid leaves
  // 1000.00 due.
  Decimal grand = basis + taxTotal;
  xml_node sum = node(e, "ram:SpecifiedTradeSettlementHeaderMonetarySummation");
  text(sum, "ram:LineTotalAmount", amount(inv.lineTotal()));
  if (!inv.allowances.empty()) text(sum, "ram:AllowanceTotalAmount", amount(inv.allowanceTotal()));
  text(sum, "ram:TaxBasisTotalAmount", amount(basis));
  text(sum, "ram:TaxTotalAmount", amount(taxTotal)).append_attribute("currencyID") =
      inv.currency.c_str();
  text(sum, "ram:GrandTotalAmount", amount(grand));
  if (inv.prepaidAmount) text(sum, "ram:TotalPrepaidAmount", amount(*inv.prepaidAmount));
  text(sum, "ram:DuePayableAmount",
       amount(grand - (inv.prepaidAmount ? *inv.prepaidAmount : Decimal())));
  // Only the last of the preceding numbers is written here, whereas the UBL writer lists each of
  // them.
  if (!inv.precedingInvoiceNumbers.empty()) {
    text(node(e, "ram:InvoiceReferencedDocument"), "ram:IssuerAssignedID",
         inv.precedingInvoiceNumbers.back());
  }
}

}  // namespace

// Throws before any XML is built, so a caller never receives a partial document. The check gets
// the original invoice and everything after it the adjusted copy.
std::string XRechnungCiiWriter::write(const Invoice& invoice) const {
  xrechnung::refuseProblems(invoice);
  const Invoice inv = xrechnung::forWriting(invoice);
  std::string iban = xrechnung::payeeIban(inv);
  pugi::xml_document doc;
  xrechnung::declare(doc);
  xml_node root = doc.append_child("rsm:CrossIndustryInvoice");
  root.append_attribute("xmlns:rsm") =
      "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100";
  root.append_attribute("xmlns:ram") =
      "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100";
  root.append_attribute("xmlns:udt") =
      "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100";
  root.append_attribute("xmlns:qdt") = "urn:un:unece:uncefact:data:standard:QualifiedDataType:100";

  xml_node context = node(root, "rsm:ExchangedDocumentContext");
  text(node(context, "ram:BusinessProcessSpecifiedDocumentContextParameter"), "ram:ID",
       kPeppolBillingProcess);
  // The guideline is the one thing in which the two ready-made writers differ; the rest of the
  // document is built alike for both.
  text(node(context, "ram:GuidelineSpecifiedDocumentContextParameter"), "ram:ID", specificationId);

  xml_node document = node(root, "rsm:ExchangedDocument");
  text(document, "ram:ID", inv.number);
  text(document, "ram:TypeCode", code(inv.type));
  _date(document, "ram:IssueDateTime", inv.issueDate);
  for (const std::string& note : inv.notes) {
    text(node(document, "ram:IncludedNote"), "ram:Content", note);
  }

  // Lines come first, then agreement, delivery and settlement, as the schema demands; swapping
  // these calls would make the document invalid.
  xml_node transaction = node(root, "rsm:SupplyChainTradeTransaction");
  for (const InvoiceLine& l : inv.lines) _line(transaction, l);
  _agreement(transaction, inv);
  _delivery(transaction, inv);
  _settlement(transaction, inv, iban);
  return xrechnung::serialize(doc);
}

}  // namespace korvane
