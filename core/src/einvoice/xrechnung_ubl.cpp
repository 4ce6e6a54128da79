/*
 * Writes an invoice or credit note as a UBL document, with the checks, adjustments and text
 * helpers shared with the CII writer. The control flow is the same: refuse, adjust a copy, append
 * nodes, serialize. UBL schemas are sequences too, so each append stands where the schema expects
 * it and must not be moved for convenience. Whether the invoice is a credit note is decided once
 * and then selects the root, its namespace and the element names that differ. The small functions
 * ahead of the writer each append one UBL aggregate that is needed in more than one place or form.
 */
#include "core/src/einvoice/xrechnung_ubl.h"

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/einvoice/xrechnung_cii.h"

namespace korvane {
namespace {

using pugi::xml_node;
using xrechnung::node;
using xrechnung::text;

// With qty set the value is formatted by fmtQty instead of being rounded to two decimals; this is
// meant for unit prices, where 0.125 must not become 0.13.
void _amount(xml_node parent, const char* name, const Decimal& v, bool qty = false) {
  text(parent, name, qty ? fmtQty(v) : xrechnung::amount(v)).append_attribute("currencyID") = "EUR";
}

// The element name is a parameter because a party and a delivery location wrap the same address
// differently. The postcode follows the city here, unlike in CII.
void _address(xml_node parent, const char* name, const Address& a) {
  xml_node e = node(parent, name);
  text(e, "cbc:StreetName", a.street);
  if (a.extra) text(e, "cbc:AdditionalStreetName", *a.extra);
  text(e, "cbc:CityName", a.city);
  text(e, "cbc:PostalZone", a.postcode);
  text(node(e, "cac:Country"), "cbc:IdentificationCode", a.countryCode);
}

// `group` for a VAT group: XRechnung wants the rate of every group, "not subject
// to VAT" included as 0 (BR-DE-14), while its lines and allowances carry none (BR-O-05).
void _taxCategory(xml_node parent, const char* name, TaxCategory category, const Decimal& rate,
                  const std::optional<std::string>& reason = std::nullopt, bool group = false) {
  xml_node e = node(parent, name);
  text(e, "cbc:ID", code(category));
  const bool notSubject = category == TaxCategory::notSubject;
  // For a line or allowance at 19 % the percent is 19.00; one not subject to VAT gets no percent
  // element, while its VAT group gets 0.00. The rate stored in the model is ignored in that last
  // case.
  if (group || !notSubject) text(e, "cbc:Percent", xrechnung::amount(notSubject ? 0 : rate));
  if (reason) text(e, "cbc:TaxExemptionReason", *reason);
  text(node(e, "cac:TaxScheme"), "cbc:ID", "VAT");
}

// One call gives one registration. A seller with both identifiers gets two of these elements, told
// apart by the scheme "VAT" or "FC".
void _taxScheme(xml_node party, const std::string& companyId, const char* scheme) {
  xml_node e = node(party, "cac:PartyTaxScheme");
  text(e, "cbc:CompanyID", companyId);
  text(node(e, "cac:TaxScheme"), "cbc:ID", scheme);
}

// Registration and tax number are written for the seller only. After forWriting an invoice not
// subject to VAT has no vatId left, so neither party gets a "VAT" scheme then.
void _party(xml_node parent, const Party& p, bool isSeller) {
  xml_node e = node(parent, "cac:Party");
  text(e, "cbc:EndpointID", p.email).append_attribute("schemeID") = "EM";
  if (isSeller && p.taxRegistration && !p.taxRegistration->empty()) {
    text(node(e, "cac:PartyIdentification"), "cbc:ID", *p.taxRegistration);
  }
  _address(e, "cac:PostalAddress", p.address);
  if (p.vatId && !p.vatId->empty()) _taxScheme(e, *p.vatId, "VAT");
  if (isSeller && p.taxNumber && !p.taxNumber->empty()) _taxScheme(e, *p.taxNumber, "FC");
  text(node(e, "cac:PartyLegalEntity"), "cbc:RegistrationName", p.name);
  if (p.contact) {
    xml_node c = node(e, "cac:Contact");
    text(c, "cbc:Name", p.contact->name);
    if (!p.contact->phone.empty()) text(c, "cbc:Telephone", p.contact->phone);
    if (!p.contact->email.empty()) text(c, "cbc:ElectronicMail", p.contact->email);
  }
}

std::string isoDate(const Date& d) { return d.toIso(); }

}  // namespace

// Throws StateError from refuseProblems before any node exists. From there on only the adjusted
// copy is read, so signs and identifiers agree across the whole document.
std::string XRechnungUblWriter::write(const Invoice& invoice) const {
  xrechnung::refuseProblems(invoice);
  const Invoice inv = xrechnung::forWriting(invoice);
  std::string iban = xrechnung::payeeIban(inv);
  const PaymentInstructions& pay = inv.paymentInstructions;
  const bool credit = inv.type == InvoiceType::creditNote;

  pugi::xml_document doc;
  xrechnung::declare(doc);
  xml_node root = doc.append_child(credit ? "CreditNote" : "Invoice");
  // The default namespace has to match the root name, since the two document types have separate
  // schemas; the cac and cbc namespaces are common to both.
  root.append_attribute("xmlns") = credit
                                       ? "urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2"
                                       : "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2";
  root.append_attribute("xmlns:cac") =
      "urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2";
  root.append_attribute("xmlns:cbc") =
      "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2";

  text(root, "cbc:CustomizationID", kXRechnung30Id);
  text(root, "cbc:ProfileID", kPeppolBillingProcess);
  text(root, "cbc:ID", inv.number);
  text(root, "cbc:IssueDate", isoDate(inv.issueDate));
  // The UBL CreditNote has no DueDate element at this level, so for a credit note the date goes
  // into the payment terms further down.
  if (!credit && pay.dueDate) text(root, "cbc:DueDate", isoDate(*pay.dueDate));
  text(root, credit ? "cbc:CreditNoteTypeCode" : "cbc:InvoiceTypeCode", code(inv.type));
  for (const std::string& note : inv.notes) text(root, "cbc:Note", note);
  text(root, "cbc:DocumentCurrencyCode", "EUR");
  text(root, "cbc:BuyerReference", inv.buyerReference);
  // The period needs both ends. If only the end is known, it still serves as the delivery date
  // below.
  if (inv.periodStart && inv.periodEnd) {
    xml_node period = node(root, "cac:InvoicePeriod");
    text(period, "cbc:StartDate", isoDate(*inv.periodStart));
    text(period, "cbc:EndDate", isoDate(*inv.periodEnd));
  }
  // Each preceding number gets a BillingReference of its own.
  for (const std::string& number : inv.precedingInvoiceNumbers) {
    text(node(node(root, "cac:BillingReference"), "cac:InvoiceDocumentReference"), "cbc:ID",
         number);
  }
  _party(node(root, "cac:AccountingSupplierParty"), inv.seller, true);
  _party(node(root, "cac:AccountingCustomerParty"), inv.buyer, false);

  std::optional<Date> deliveryDate = inv.deliveryDate ? inv.deliveryDate : inv.periodEnd;
  // The element is left out altogether when there is neither a date nor a recipient. A recipient
  // without a date still gets one, just without ActualDeliveryDate.
  if (deliveryDate || inv.delivery) {
    xml_node delivery = node(root, "cac:Delivery");
    if (deliveryDate) text(delivery, "cbc:ActualDeliveryDate", isoDate(*deliveryDate));
    if (inv.delivery) {
      _address(node(delivery, "cac:DeliveryLocation"), "cac:Address", inv.delivery->address);
      text(node(node(delivery, "cac:DeliveryParty"), "cac:PartyName"), "cbc:Name",
           inv.delivery->name);
    }
  }

  xml_node means = node(root, "cac:PaymentMeans");
  text(means, "cbc:PaymentMeansCode", "58");
  text(means, "cbc:PaymentID", inv.number);
  xml_node account = node(means, "cac:PayeeFinancialAccount");
  text(account, "cbc:ID", iban);
  if (pay.accountName) text(account, "cbc:Name", *pay.accountName);
  if (pay.bic) text(node(account, "cac:FinancialInstitutionBranch"), "cbc:ID", *pay.bic);

  // Starts from the agreed terms, or empty without them, so that the due date of a credit note can
  // be added to the same note.
  std::string note = pay.paymentTerms ? *pay.paymentTerms : "";
  // The blank is added only behind existing terms, so a note made of the date alone starts with
  // "Fällig". An invoice skips this, having its DueDate above.
  if (credit && pay.dueDate) {
    // Appended piece by piece: g++ 12 at -O3 warns falsely on "a" + std::string.
    if (!note.empty()) note += ' ';
    note += "Fällig am ";
    note += dateDe(*pay.dueDate);
    note += '.';
  }
  if (!note.empty()) text(node(root, "cac:PaymentTerms"), "cbc:Note", note);

  // Allowances carry a positive meaning through the indicator "false", which marks a deduction and
  // not a charge. Percent and base amount are optional and independent of each other here.
  for (const DocumentAllowance& a : inv.allowances) {
    xml_node ac = node(root, "cac:AllowanceCharge");
    text(ac, "cbc:ChargeIndicator", "false");
    text(ac, "cbc:AllowanceChargeReasonCode", "95");
    text(ac, "cbc:AllowanceChargeReason", a.reason);
    if (a.percent) text(ac, "cbc:MultiplierFactorNumeric", xrechnung::amount(*a.percent));
    _amount(ac, "cbc:Amount", a.amount);
    if (a.baseAmount) _amount(ac, "cbc:BaseAmount", *a.baseAmount);
    _taxCategory(ac, "cac:TaxCategory", a.taxCategory, a.taxRate);
  }

  // The VAT table once: the model recomputes it on every call.
  std::vector<TaxBreakdown> breakdown = inv.taxBreakdown();
  Decimal taxTotal;
  // The sum needs a loop of its own because the total stands ahead of the subtotals in the
  // document.
  for (const TaxBreakdown& g : breakdown) taxTotal += g.taxAmount;
  xml_node tax = node(root, "cac:TaxTotal");
  _amount(tax, "cbc:TaxAmount", taxTotal);
  for (const TaxBreakdown& g : breakdown) {
    xml_node sub = node(tax, "cac:TaxSubtotal");
    _amount(sub, "cbc:TaxableAmount", g.basis);
    _amount(sub, "cbc:TaxAmount", g.taxAmount);
    // The last argument marks a VAT group, which makes the rate appear even where the category is
    // not subject to VAT.
    _taxCategory(sub, "cac:TaxCategory", g.category, g.rate, g.exemptionReason, true);
  }

  Decimal basis = inv.taxBasisTotal();
  // Computed from the same taxTotal that was written above, so the totals agree with the VAT
  // table. A basis of 100.00 with 19.00 tax gives 119.00, and 19.00 prepaid leaves 100.00 payable.
  Decimal grand = basis + taxTotal;
  xml_node totals = node(root, "cac:LegalMonetaryTotal");
  _amount(totals, "cbc:LineExtensionAmount", inv.lineTotal());
  _amount(totals, "cbc:TaxExclusiveAmount", basis);
  _amount(totals, "cbc:TaxInclusiveAmount", grand);
  // Present only if there are allowances, matching the AllowanceCharge elements above.
  if (!inv.allowances.empty()) _amount(totals, "cbc:AllowanceTotalAmount", inv.allowanceTotal());
  if (inv.prepaidAmount) _amount(totals, "cbc:PrepaidAmount", *inv.prepaidAmount);
  _amount(totals, "cbc:PayableAmount",
          grand - (inv.prepaidAmount ? *inv.prepaidAmount : Decimal()));

  for (const InvoiceLine& l : inv.lines) {
    xml_node line = node(root, credit ? "cac:CreditNoteLine" : "cac:InvoiceLine");
    text(line, "cbc:ID", l.id);
    // The element name follows the document type, but the sign is not changed for a credit note:
    // the quantity is written as forWriting left it.
    text(line, credit ? "cbc:CreditedQuantity" : "cbc:InvoicedQuantity",
         xrechnung::quantity(l.quantity))
        .append_attribute("unitCode") = xrechnung::cleanText(l.unitCode).c_str();
    _amount(line, "cbc:LineExtensionAmount", l.netAmount());
    xml_node item = node(line, "cac:Item");
    if (l.description) text(item, "cbc:Description", *l.description);
    text(item, "cbc:Name", l.name);
    if (l.sellerItemId)
      text(node(item, "cac:SellersItemIdentification"), "cbc:ID", *l.sellerItemId);
    // Uses the defaults, so a line gives neither an exemption reason nor, when not subject to VAT,
    // a percent.
    _taxCategory(item, "cac:ClassifiedTaxCategory", l.taxCategory, l.taxRate);
    _amount(node(line, "cac:Price"), "cbc:PriceAmount", l.netPrice, true);
  }
  return xrechnung::serialize(doc);
}

}  // namespace korvane
