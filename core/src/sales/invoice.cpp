#include "core/src/sales/invoice.h"

#include "core/src/base/money.h"
#include "core/src/sales/invoice_sums.h"

namespace korvane {
namespace {

bool blankField(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

bool emptyOpt(const std::optional<std::string>& s) { return !s || s->empty(); }

const Decimal& hundredth() {
  static const Decimal d = "0.01"_d;
  return d;
}

}  // namespace

std::string text(InvoiceType t) { return "InvoiceType." + std::string(name(t)); }

std::string vatGroupKey(TaxCategory category, const Decimal& rate) {
  return std::string(code(category)) + "|" + rate.toString();
}

Decimal InvoiceLine::netAmount() const { return quantity.timesRounded(netPrice, 2); }

Decimal Invoice::lineTotal() const {
  Decimal sum;
  for (const InvoiceLine& l : lines) sum += l.netAmount();
  return sum;
}

Decimal Invoice::allowanceTotal() const {
  Decimal sum;
  for (const DocumentAllowance& a : allowances) sum += a.amount;
  return sum;
}

Decimal Invoice::taxBasisTotal() const { return lineTotal() - allowanceTotal(); }

Decimal Invoice::taxTotal() const {
  Decimal sum;
  for (const TaxBreakdown& g : taxBreakdown()) sum += g.taxAmount;
  return sum;
}

Decimal Invoice::grandTotal() const { return taxBasisTotal() + taxTotal(); }

Decimal Invoice::duePayable() const {
  return grandTotal() - (prepaidAmount ? *prepaidAmount : Decimal());
}

std::vector<TaxBreakdown> Invoice::_taxBreakdown() const {
  // Few groups per invoice: a linear search beats a map and keeps first-seen order.
  struct Group {
    TaxBreakdown row;
    bool hasDefaultReason = false;
    bool reasonFromLine = false;
  };
  std::vector<Group> groups;
  for (const InvoiceLine& l : lines) {
    Group* g = nullptr;
    for (Group& e : groups)
      if (sameVatGroup(e.row.category, e.row.rate, l.taxCategory, l.taxRate)) g = &e;
    if (!g) {
      groups.push_back({{l.taxCategory, l.taxRate, {}, {}, std::nullopt}, false, false});
      g = &groups.back();
      g->hasDefaultReason = exemptionReason(l.taxCategory).has_value();
    }
    g->row.basis += l.netAmount();
    if (g->hasDefaultReason && !g->reasonFromLine && l.exemptionReason) {
      g->row.exemptionReason = l.exemptionReason;
      g->reasonFromLine = true;
    }
  }
  std::vector<TaxBreakdown> out;
  out.reserve(groups.size());
  for (Group& g : groups) {
    for (const DocumentAllowance& a : allowances)
      if (sameVatGroup(a.taxCategory, a.taxRate, g.row.category, g.row.rate))
        g.row.basis -= a.amount;
    g.row.taxAmount = roundHalfUp(g.row.basis * g.row.rate * hundredth());
    if (g.hasDefaultReason && !g.reasonFromLine)
      g.row.exemptionReason = std::string(*exemptionReason(g.row.category));
    out.push_back(std::move(g.row));
  }
  return out;
}

InvoiceSums sumsOf(const Invoice& inv) {
  struct Group {
    TaxCategory category;
    const Decimal* rate;
    Decimal basis;
  };
  InvoiceSums s;
  std::vector<Group> groups;
  for (const InvoiceLine& l : inv.lines) {
    Decimal net = l.netAmount();
    s.lineTotal += net;
    Group* g = nullptr;
    for (Group& e : groups)
      if (sameVatGroup(e.category, *e.rate, l.taxCategory, l.taxRate)) g = &e;
    if (!g) g = &groups.emplace_back(Group{l.taxCategory, &l.taxRate, {}});
    g->basis += net;
  }
  for (const DocumentAllowance& a : inv.allowances) s.allowanceTotal += a.amount;
  bool rated = false;
  for (Group& g : groups) {
    for (const DocumentAllowance& a : inv.allowances)
      if (sameVatGroup(a.taxCategory, a.taxRate, g.category, *g.rate)) g.basis -= a.amount;
    s.taxTotal += (g.basis * *g.rate).timesRounded(hundredth(), 2);
    rated = rated || *g.rate > Decimal(0);
  }
  // taxBreakdown() adds the correction to one row with a rate; the sum is the same.
  if (inv.taxCorrection && !inv.taxCorrection->isZero() && rated) s.taxTotal += *inv.taxCorrection;
  return s;
}

std::vector<TaxBreakdown> Invoice::taxBreakdown() const {
  std::vector<TaxBreakdown> table = _taxBreakdown();
  if (!taxCorrection || taxCorrection->isZero()) return table;
  TaxBreakdown* target = nullptr;
  for (TaxBreakdown& g : table)
    if (g.rate > Decimal(0) && (!target || g.basis > target->basis)) target = &g;
  if (target) target->taxAmount += *taxCorrection;
  return table;
}

std::vector<std::string> Invoice::validate() const {
  std::vector<std::string> out;
  if (blankField(number)) out.push_back("Rechnungsnummer fehlt (§ 14 Abs. 4 Nr. 4 UStG)");
  if (lines.empty()) out.push_back("Keine Positionen");
  if (emptyOpt(seller.vatId) && emptyOpt(seller.taxNumber))
    out.push_back("Steuernummer oder USt-IdNr. des Verkäufers fehlt (§ 14 Abs. 4 Nr. 2 UStG)");
  if (!deliveryDate && (!periodStart || !periodEnd))
    out.push_back("Leistungsdatum oder Leistungszeitraum fehlt (§ 14 Abs. 4 Nr. 6 UStG)");
  if (blankField(buyerReference))
    out.push_back("Käuferreferenz / Leitweg-ID fehlt (XRechnung BR-DE-15)");
  if (!seller.contact) out.push_back("Kontakt des Verkäufers fehlt (XRechnung BR-DE-2)");
  bool reverseCharge = false;
  for (const InvoiceLine& l : lines)
    if (l.taxCategory == TaxCategory::reverseCharge) reverseCharge = true;
  if (reverseCharge && emptyOpt(buyer.vatId))
    out.push_back(
        "Bei § 13b sollte die USt-IdNr. des Leistungsempfängers angegeben sein (BR-AE-02)");
  if (duePayable() > Decimal(0) && !paymentInstructions.dueDate &&
      emptyOpt(paymentInstructions.paymentTerms))
    out.push_back("Zahlungsbedingungen oder Fälligkeitsdatum fehlen (BR-CO-25)");
  return out;
}

}  // namespace korvane
