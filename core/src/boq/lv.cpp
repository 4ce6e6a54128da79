#include "core/src/boq/lv.h"

#include <unordered_map>

#include "core/src/base/money.h"
#include "core/src/model/sales_doc.h"
#include "core/src/sales/books_internal.h"

namespace korvane {

// ---- Positions ----

Decimal LvPosition::contractAmount() const { return roundHalfUp(quantity * unitPrice); }

Decimal PositionStatus::measuredAmount() const {
  return roundHalfUp(quantity * position.unitPrice);
}

std::optional<Decimal> PositionStatus::deviationPercent() const {
  if (position.quantity.isZero()) return std::nullopt;
  return roundHalfUp((exactOrCut(quantity, position.quantity) - 1) * 100);
}

// ---- Discounts ----

bool LvDiscount::applies(std::string_view oz) const {
  // One rule for the scope of a title, shared with the document discounts.
  return DocDiscount{.scopeOz = scopeOz}.applies(oz);
}

std::string LvDiscount::label() const {
  std::string parts;
  if (percent.sign() > 0) parts = percentDe(percent) + " %";
  if (hasAmount()) parts += (parts.empty() ? "" : " und ") + fmtDe(*amount) + " €";
  if (scopeOz.empty()) return "Nachlass " + parts + " auf das LV";
  std::string s = "Nachlass " + parts + " auf Titel " + scopeOz;
  if (title && !title->empty()) s += " " + *title;
  return s;
}

Decimal LvDiscount::amountOn(const Decimal& base, std::optional<Decimal> contractBasis) const {
  Decimal result = percent.sign() > 0 ? roundHalfUp(exactOrCut(base * percent, 100)) : Decimal();
  if (!hasAmount()) return result;
  if (contractBasis && !contractBasis->isZero() && base < *contractBasis)
    return result + roundHalfUp(exactOrCut(*amount * base, *contractBasis));
  return result + *amount;
}

// ---- The billing model ----

std::vector<PositionStatus> LvProject::statusAt(const LocalDateTime& date) const {
  // Summed per ordinal number once, so a large bill with many measurements
  // costs one pass over each list.
  std::unordered_map<std::string_view, Decimal> measured;
  for (const Measurement& m : measurements)
    if (!(date < m.date)) measured[m.oz] += m.quantity;
  std::vector<PositionStatus> out;
  out.reserve(positions.size());
  for (const LvPosition& p : positions) {
    auto it = measured.find(p.oz);
    out.push_back({p, it == measured.end() ? Decimal() : it->second});
  }
  return out;
}

Decimal LvProject::contractBasisOf(const LvDiscount& discount) const {
  Decimal sum;
  for (const LvPosition& p : positions)
    if (!p.isProvisional && discount.applies(p.oz)) sum += p.contractAmount();
  return sum;
}

Decimal LvProject::contractTotal() const {
  Decimal sum;
  for (const LvPosition& p : positions)
    if (!p.isProvisional) sum += p.contractAmount();
  for (const LvDiscount& d : discounts) sum -= d.amountOn(contractBasisOf(d));
  return sum;
}

BillingResult LvProject::bill(const std::string& buyerReference, const LocalDateTime& date,
                              bool isFinal, const Party& seller) const {
  Invoice inv;
  for (const PositionStatus& s : statusAt(date)) {
    if (s.quantity.isZero()) continue;
    const LvPosition& p = s.position;
    inv.lines.push_back({.id = p.oz,
                         .name = p.shortText,
                         .description = p.isAddendum
                                            ? std::optional<std::string>("Nachtragsposition")
                                            : std::nullopt,
                         .sellerItemId = p.oz,
                         .quantity = s.quantity,
                         .unitCode = p.unitCode,
                         .netPrice = p.unitPrice,
                         .taxCategory = taxCategory,
                         .taxRate = taxRate});
  }

  if (!previousInvoices.empty()) {
    Decimal prepaid;
    for (const PreviousInvoice& p : previousInvoices) prepaid += p.amount;
    inv.prepaidAmount = prepaid;
  }
  inv.notes.push_back(isFinal ? "Schlussrechnung " + name
                              : std::to_string(previousInvoices.size() + 1) +
                                    ". Abschlagsrechnung " + name + " (kumuliert)");
  for (const PreviousInvoice& p : previousInvoices) {
    inv.notes.push_back("Abzüglich Abschlagsrechnung " + p.number + ": " + fmtDe(p.amount) +
                        " EUR brutto");
    inv.precedingInvoiceNumbers.push_back(p.number);
  }

  for (const LvDiscount& d : discounts) {
    bool covers = false;
    Decimal base;
    for (const InvoiceLine& l : inv.lines)
      if (d.applies(l.id)) {
        covers = true;
        base += l.netAmount();
      }
    if (!covers) continue;
    DocumentAllowance a{.amount = d.amountOn(base, contractBasisOf(d)),
                        .reason = d.label(),
                        .taxCategory = taxCategory,
                        .taxRate = taxRate};
    if (!d.hasAmount()) {
      a.percent = d.percent;
      a.baseAmount = base;
    }
    inv.allowances.push_back(std::move(a));
  }

  inv.number = "ENTWURF";
  inv.issueDate = date.date();
  inv.type = isFinal ? InvoiceType::finalConstruction : InvoiceType::partialConstruction;
  inv.currency = "EUR";
  inv.seller = seller;
  // Placeholders: the caller takes over lines, notes and prepaid figures only.
  inv.buyer.name = "-";
  inv.buyer.address = Address{.street = "-", .postcode = "-", .city = "-", .countryCode = "DE"};
  inv.buyer.email = "-";
  inv.buyerReference = buyerReference;
  inv.paymentInstructions.iban = "-";
  inv.deliveryDate = date.date();
  return BillingResult{std::move(inv)};
}

}  // namespace korvane
