// The advance VAT return computed from documents, expenses and cash books,
// by invoice date or, with cash accounting, by payment date.

#include <algorithm>
#include <memory>
#include <type_traits>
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

Books::TaxGroups Books::computeTaxGroups(const SalesDoc& doc) const {
  // The lines and allowances are all the VAT groups rest on.
  Invoice inv;
  priceInto(inv, doc);
  TaxGroups t;
  t.smallBusiness = company.smallBusiness;
  t.groups = inv.taxBreakdown();
  t.keys.reserve(t.groups.size());
  for (const TaxBreakdown& g : t.groups) t.keys.push_back(taxKeyOf(doc, g));
  t.gross = inv.taxBasisTotal() + inv.taxTotal();
  t.share = periodShare(doc, &inv);
  return t;
}

std::vector<std::shared_ptr<const Books::TaxGroups>> Books::taxGroupsOf(
    const std::vector<const SalesDoc*>& docs) const {
  const bool small = company.smallBusiness;
  std::vector<std::shared_ptr<const TaxGroups>> out(docs.size());
  std::vector<std::size_t> missing;
  {
    std::lock_guard lock(index_->mutex);
    Index& x = *index_;
    const bool sized = x.slots.size() == documents_.size();
    for (std::size_t k = 0; k < docs.size(); ++k) {
      if (auto i = positionOf(*docs[k]); i && sized) {
        const std::shared_ptr<const TaxGroups>& kept = x.slots[*i].groups;
        if (kept && kept->smallBusiness == small) {
          out[k] = kept;
          continue;
        }
      }
      missing.push_back(k);
    }
  }
  if (missing.empty()) return out;
  const auto compute = [&](std::size_t, std::size_t from, std::size_t to) {
    for (std::size_t j = from; j < to; ++j)
      out[missing[j]] = std::make_shared<const TaxGroups>(computeTaxGroups(*docs[missing[j]]));
  };
  // A few are done before threads would have started; one document at a
  // time is what the DATEV bookings ask of the repository's records.
  constexpr std::size_t kPerThread = 64;
  if (missing.size() < 2 * kPerThread)
    compute(0, 0, missing.size());
  else
    forBlocks(missing.size(), kPerThread, compute, kPerThread);
  std::lock_guard lock(index_->mutex);
  Index& x = *index_;
  // Another reader may have sized the slots meanwhile; the list itself
  // changes only while nobody reads.
  if (x.slots.size() == documents_.size())
    for (std::size_t k : missing)
      if (auto i = positionOf(*docs[k])) x.slots[*i].groups = out[k];
  return out;
}

VatReturn Books::vatReturn(const SalesDocs& documents,
                           const std::vector<Expense>& expenses, const Date& from, const Date& to,
                           const std::vector<CashBook>& cashBooks) const {
  const auto pointers = [](const auto& records) {
    std::vector<const typename std::decay_t<decltype(records)>::value_type*> out;
    out.reserve(records.size());
    for (const auto& r : records) out.push_back(&r);
    return out;
  };
  return vatReturn(pointers(documents), pointers(expenses), from, to, pointers(cashBooks));
}

VatReturn Books::vatReturn(const std::vector<const SalesDoc*>& documents,
                           const std::vector<const Expense*>& expenses, const Date& from,
                           const Date& to, const std::vector<const CashBook*>& cashBooks) const {
  VatReturn r;
  // Which payments and dates count is settled first, so only the documents
  // a period concerns get their VAT groups.
  struct Counted {
    Decimal counted;
    bool dated = false;
  };
  std::vector<const SalesDoc*> chosen;
  std::vector<Counted> counts;
  for (const SalesDoc* d : documents) {
    const SalesDoc& doc = *d;
    // Cancelled invoices count: their cancellation invoice offsets them.
    if (!doc.finalizedAt || !isInvoiceLike(doc.type)) continue;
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
    chosen.push_back(d);
    counts.push_back({std::move(counted), dated});
  }
  const std::vector<std::shared_ptr<const TaxGroups>> groups = taxGroupsOf(chosen);
  for (std::size_t k = 0; k < chosen.size(); ++k) {
    const SalesDoc& doc = *chosen[k];
    const TaxGroups& t = *groups[k];
    const Decimal& counted = counts[k].counted;
    const Decimal& gross = t.gross;
    Decimal factor;
    if (company.cashAccounting) {
      if (gross.isZero()) continue;
      factor = exactOrCut(counted, gross);
    } else {
      // Write-offs, cash discounts and rounding rests reduce the consideration.
      Decimal reductionShare = gross.isZero() ? Decimal() : exactOrCut(counted, gross);
      factor = (counts[k].dated ? t.share : Decimal()) - reductionShare;
    }
    Decimal sign(doc.type == DocType::creditNote || doc.type == DocType::cancellation ? -1 : 1);
    for (std::size_t i = 0; i < t.groups.size(); ++i) {
      const TaxBreakdown& g = t.groups[i];
      std::optional<int> box = vatReturnBox(t.keys[i]);
      if (!box) continue;
      addToBox(r, std::to_string(*box), sign * roundHalfUp(g.basis * factor));
      r.umsatzsteuer += sign * roundHalfUp(g.taxAmount * factor);
    }
  }
  for (const Expense* expense : expenses) {
    const Expense& e = *expense;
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
  for (const CashBook* book : cashBooks) addCashBook(r, *book, from, to);
  return r;
}

}  // namespace korvane
