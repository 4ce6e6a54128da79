// The advance VAT return computed from documents, expenses and cash books,
// by invoice date or, with cash accounting, by payment date.

#include <algorithm>
#include <unordered_map>

#include "core/src/base/money.h"
#include "core/src/model/expense.h"
#include "core/src/sales/books.h"
#include "core/src/sales/books_internal.h"
#include "core/src/sales/rate_parts.h"

namespace korvane {
namespace {

bool inPeriod(const LocalDateTime& d, const Date& from, const Date& to) {
  return !(d.date() < from) && d.date() < to;
}

bool reducesConsideration(std::string_view method) {
  return method == "Forderungsausfall" || method == "Skonto" || method == "Rundung";
}

bool isSpecialMethod(std::string_view method) {
  return reducesConsideration(method) || method == "Einbehalt";
}

void addToBox(VatReturn& r, const std::string& box, const Decimal& amount) {
  for (auto& [code, sum] : r.kennzahlen)
    if (code == box) {
      sum += amount;
      return;
    }
  r.kennzahlen.emplace_back(box, amount);
}

// Other cash income and expenses with a tax rate. Entries that settle
// invoices or expenses get their VAT from those records; private and transit
// entries carry none. A reversal counts as the kind of the entry it reverses,
// with its own amount and rate.
void addCashBook(VatReturn& r, const CashBook& book, const Date& from, const Date& to) {
  std::unordered_map<std::string_view, const CashEntry*> byId;
  for (const CashEntry& e : book.entries) byId.emplace(e.id, &e);
  for (const CashEntry& e : book.entries) {
    if (!inPeriod(e.date, from, to) || !e.taxRate) continue;
    CashKind kind = e.kind;
    if (kind == CashKind::reversal) {
      auto it = e.reversesId ? byId.find(*e.reversesId) : byId.end();
      if (it == byId.end()) continue;
      kind = it->second->kind;
    }
    Decimal net = e.net();
    if (kind == CashKind::income) {
      if (e.taxRate->isZero()) continue;
      addToBox(r, *e.taxRate == 7 ? "86" : "81", net);
      r.umsatzsteuer += e.amount - net;
    } else if (kind == CashKind::expense) {
      r.vorsteuer -= e.amount - net;  // paid out, so the amount is negative
    }
  }
}

}  // namespace

Decimal VatReturn::box(std::string_view code) const {
  for (const auto& [c, sum] : kennzahlen)
    if (c == code) return sum;
  return Decimal();
}

VatReturn Books::vatReturn(const std::vector<SalesDoc>& documents,
                           const std::vector<Expense>& expenses, const Date& from, const Date& to,
                           const std::vector<CashBook>& cashBooks) const {
  VatReturn r;
  for (const SalesDoc& doc : documents) {
    // Cancelled invoices count: their cancellation invoice offsets them.
    if (!doc.finalizedAt || !isInvoiceLike(doc.type)) continue;
    // Which payments and dates count is settled before the invoice model is
    // built, so a period touches only the documents it concerns.
    Decimal counted;
    bool dated = false;
    if (company.cashAccounting) {
      for (const Payment& p : doc.payments)
        if (inPeriod(p.date, from, to) && !isSpecialMethod(p.method)) counted += p.amount;
      if (counted.isZero()) continue;
    } else {
      for (const Payment& p : doc.payments)
        if (inPeriod(p.date, from, to) && reducesConsideration(p.method)) counted += p.amount;
      dated = inPeriod(doc.date, from, to);
      if (!dated && counted.isZero()) continue;
    }
    Invoice inv = toInvoice(doc);
    Decimal gross = inv.taxBasisTotal() + inv.taxTotal();
    Decimal factor;
    if (company.cashAccounting) {
      if (gross.isZero()) continue;
      factor = exactOrCut(counted, gross);
    } else {
      // Write-offs, cash discounts and rounding rests reduce the consideration.
      Decimal reductionShare = gross.isZero() ? Decimal() : exactOrCut(counted, gross);
      factor = (dated ? periodShare(doc, &inv) : Decimal()) - reductionShare;
    }
    Decimal sign(doc.type == DocType::creditNote || doc.type == DocType::cancellation ? -1 : 1);
    for (const TaxBreakdown& g : inv.taxBreakdown()) {
      std::optional<int> box = vatReturnBox(taxKeyOf(doc, g));
      if (!box) continue;
      addToBox(r, std::to_string(*box), sign * roundHalfUp(g.basis * factor));
      r.umsatzsteuer += sign * roundHalfUp(g.taxAmount * factor);
    }
  }
  for (const Expense& e : expenses) {
    if (inPeriod(e.date, from, to)) {
      for (const ExpenseLine& l : e.lines) {
        Decimal tax = l.tax();
        (l.reverseCharge ? r.reverseChargeTax : r.vorsteuer) += tax;
      }
    }
    // A cash discount or rounding rest received lowers the input VAT of its
    // own period rate by rate (§ 17 UStG), as the ledger books it.
    for (const Payment& p : e.payments) {
      if (!inPeriod(p.date, from, to) || !reducesExpenseConsideration(p.method) ||
          p.amount.isZero())
        continue;
      for (const RatePart& part : expenseReductionByRate(e, p.amount))
        r.vorsteuer -= part.amount.isNegative() ? -part.tax.abs() : part.tax.abs();
    }
  }
  for (const CashBook& book : cashBooks) addCashBook(r, book, from, to);
  return r;
}

}  // namespace korvane
