#include "core/src/ledger/reports.h"

#include <cstdint>

#include "core/src/base/money.h"
#include "core/src/ledger/datev_booking.h"
#include "core/src/ledger/ledger_accounts.h"
#include "core/src/sales/books.h"

namespace korvane {
namespace {

struct GroupRange {
  std::int64_t from;
  std::int64_t to;
  BwaGroup group;
};

// The first matching range decides.
constexpr std::array<GroupRange, 13> kSkr04Groups{{
    {4000, 4499, BwaGroup::revenue},
    {4500, 4999, BwaGroup::otherIncome},
    {5000, 5999, BwaGroup::material},
    {6000, 6199, BwaGroup::personnel},
    {6200, 6299, BwaGroup::depreciation},
    {6305, 6349, BwaGroup::rooms},
    {6400, 6449, BwaGroup::insurance},
    {6450, 6499, BwaGroup::repairs},
    {6500, 6599, BwaGroup::vehicle},
    {6600, 6699, BwaGroup::travel},
    {6300, 6999, BwaGroup::other},  // 6305-6349 and 6400-6699 are taken above
    {7300, 7399, BwaGroup::interest},
    {7600, 7699, BwaGroup::incomeTax},
}};

// 4400-4499 is in no group.
constexpr std::array<GroupRange, 16> kSkr03Groups{{
    {8000, 8599, BwaGroup::revenue},
    {8600, 8999, BwaGroup::otherIncome},
    {3000, 3999, BwaGroup::material},
    {4100, 4199, BwaGroup::personnel},
    {4200, 4299, BwaGroup::rooms},
    {4360, 4399, BwaGroup::insurance},
    {4500, 4599, BwaGroup::vehicle},
    {4600, 4699, BwaGroup::travel},
    {4800, 4819, BwaGroup::repairs},
    {4820, 4899, BwaGroup::depreciation},
    {4000, 4099, BwaGroup::other},
    {4300, 4359, BwaGroup::other},
    {4700, 4799, BwaGroup::other},
    {4900, 4999, BwaGroup::other},
    {2100, 2149, BwaGroup::interest},
    {2200, 2299, BwaGroup::incomeTax},
}};

template <std::size_t N>
BwaGroup groupIn(const std::array<GroupRange, N>& ranges, std::int64_t n) {
  for (const GroupRange& r : ranges)
    if (n >= r.from && n <= r.to) return r.group;
  return BwaGroup::none;
}

}  // namespace

BwaGroup bwaGroupOf(std::string_view account, std::string_view chart) {
  auto n = accountInteger(account);
  if (!n) return BwaGroup::none;
  return isSkr04(chart) ? groupIn(kSkr04Groups, *n) : groupIn(kSkr03Groups, *n);
}

ResultReport::ResultReport(const Books& books, const LocalDateTime& from, const LocalDateTime& to)
    : books_(&books), chart_(books.company.chartOfAccounts), from_(from), to_(to) {}

void ResultReport::add(BwaGroup group, const std::string& account, const std::string& label,
                       const Decimal& amount) {
  if (group == BwaGroup::none || amount.isZero()) return;
  totals_[group] = totals_[group] + amount;
  auto [it, fresh] = accountIndex_.try_emplace(account, accounts_.size());
  if (fresh) {
    accounts_.push_back({account, {label, amount}});
  } else {
    AccountAmount& a = accounts_[it->second].second;
    a.amount = a.amount + amount;
    if (a.label.empty()) a.label = label;
  }
  accountGroups_[account] = group;
}

Decimal ResultReport::of(BwaGroup group) const {
  auto it = totals_.find(group);
  return it == totals_.end() ? Decimal() : it->second;
}

Decimal ResultReport::grossProfit() const { return of(BwaGroup::revenue) - of(BwaGroup::material); }
Decimal ResultReport::operatingGrossProfit() const {
  return grossProfit() + of(BwaGroup::otherIncome);
}
Decimal ResultReport::costs() const {
  Decimal sum;
  for (int g = static_cast<int>(BwaGroup::personnel); g <= static_cast<int>(BwaGroup::other); ++g)
    sum = sum + of(static_cast<BwaGroup>(g));
  return sum;
}
Decimal ResultReport::operatingResult() const { return operatingGrossProfit() - costs(); }
Decimal ResultReport::resultBeforeTax() const { return operatingResult() - of(BwaGroup::interest); }
Decimal ResultReport::result() const { return resultBeforeTax() - of(BwaGroup::incomeTax); }

std::vector<ResultRow> ResultReport::bwaRows() const {
  std::vector<ResultRow> rows{
      {"Umsatzerlöse", of(BwaGroup::revenue), false},
      {"Gesamtleistung", of(BwaGroup::revenue), true},
      {"Material-/Wareneinkauf und Fremdleistungen", of(BwaGroup::material), false},
      {"Rohertrag", grossProfit(), true},
      {"Sonstige betriebliche Erlöse", of(BwaGroup::otherIncome), false},
      {"Betrieblicher Rohertrag", operatingGrossProfit(), true},
  };
  for (int g = static_cast<int>(BwaGroup::personnel); g <= static_cast<int>(BwaGroup::other); ++g)
    rows.push_back(
        {std::string(label(static_cast<BwaGroup>(g))), of(static_cast<BwaGroup>(g)), false});
  rows.push_back({"Gesamtkosten", costs(), true});
  rows.push_back({"Betriebsergebnis", operatingResult(), true});
  rows.push_back({"Zinsen und ähnliche Aufwendungen", of(BwaGroup::interest), false});
  rows.push_back({"Ergebnis vor Steuern", resultBeforeTax(), true});
  rows.push_back({"Steuern vom Einkommen und vom Ertrag", of(BwaGroup::incomeTax), false});
  rows.push_back({"Vorläufiges Ergebnis", result(), true});
  return rows;
}

std::vector<ResultRow> ResultReport::guvRows() const {
  const Decimal otherCosts = of(BwaGroup::rooms) + of(BwaGroup::insurance) + of(BwaGroup::vehicle) +
                             of(BwaGroup::travel) + of(BwaGroup::repairs) + of(BwaGroup::other);
  return {
      {"1. Umsatzerlöse", revenue(), false},
      {"4. Sonstige betriebliche Erträge", of(BwaGroup::otherIncome), false},
      {"5. Materialaufwand", of(BwaGroup::material), false},
      {"6. Personalaufwand", of(BwaGroup::personnel), false},
      {"7. Abschreibungen", of(BwaGroup::depreciation), false},
      {"8. Sonstige betriebliche Aufwendungen", otherCosts, false},
      {"13. Zinsen und ähnliche Aufwendungen", of(BwaGroup::interest), false},
      {"14. Steuern vom Einkommen und vom Ertrag", of(BwaGroup::incomeTax), false},
      {"15. Ergebnis nach Steuern", result(), true},
      {"17. Jahresüberschuss/-fehlbetrag (vorläufig)", resultBeforeTax() - of(BwaGroup::incomeTax),
       true},
  };
}

void ResultReport::addDocuments(const std::vector<const SalesDoc*>& documents) {
  // The date first: VAT groups are needed only for documents of the period.
  std::vector<const SalesDoc*> counted;
  for (const SalesDoc* d : documents)
    if (inPeriod(d->date) && d->finalizedAt && isInvoiceLike(d->type)) counted.push_back(d);
  const auto groups = books_->taxGroupsOf(counted);
  const DatevAccounts& accounts = DatevAccounts::of(chart_);
  for (std::size_t k = 0; k < counted.size(); ++k) {
    const SalesDoc& doc = *counted[k];
    const Books::TaxGroups& t = *groups[k];
    const int sign = doc.type == DocType::creditNote || doc.type == DocType::cancellation ? -1 : 1;
    for (std::size_t i = 0; i < t.groups.size(); ++i) {
      const TaxBreakdown& g = t.groups[i];
      const TaxKey key = t.keys[i];
      std::string account;
      if (!doc.revenueAccount.empty() && (t.groups.size() == 1 || key == TaxKey::standard19))
        account = doc.revenueAccount;
      else
        account = accounts.revenue(key);
      if (account.empty()) account = accounts.revenue(TaxKey::standard19);
      BwaGroup group = bwaGroupOf(account, chart_);
      if (group == BwaGroup::none) group = BwaGroup::revenue;
      add(group, account, "Erlöse " + std::string(label(key)),
          (g.basis * Decimal(sign) * t.share).roundHalfUp(2));
    }
  }
}

void ResultReport::addExpense(const Expense& expense) {
  if (!inPeriod(expense.date)) return;
  for (const ExpenseLine& l : expense.lines) {
    const std::string account = l.account(chart_);
    BwaGroup group = bwaGroupOf(account, chart_);
    if (group == BwaGroup::none) group = BwaGroup::other;
    add(group, account, l.text.empty() ? std::string(label(l.category)) : l.text, l.net);
  }
}

void ResultReport::addCashBook(const CashBook& book) {
  const DatevAccounts& accounts = DatevAccounts::of(chart_);
  std::unordered_map<std::string_view, const CashEntry*> byId;
  for (const CashEntry& e : book.entries) byId.emplace(e.id, &e);
  for (const CashEntry& e : book.entries) {
    if (!inPeriod(e.date)) continue;
    const CashEntry* governing = &e;
    if (e.kind == CashKind::reversal) {
      auto it = e.reversesId ? byId.find(*e.reversesId) : byId.end();
      if (it == byId.end()) continue;
      governing = it->second;
    }
    switch (governing->kind) {
      case CashKind::income: {
        const bool reduced = governing->taxRate && *governing->taxRate == Decimal(7);
        add(BwaGroup::revenue, accounts.revenue(reduced ? TaxKey::reduced7 : TaxKey::standard19),
            "Bareinnahmen", e.net());
        break;
      }
      case CashKind::expense:
      case CashKind::difference: {
        const ExpenseCategory category = governing->category.value_or(ExpenseCategory::other);
        const std::string account(isSkr04(chart_) ? skr04Account(category)
                                                  : skr03Account(category));
        BwaGroup group = bwaGroupOf(account, chart_);
        if (group == BwaGroup::none) group = BwaGroup::other;
        add(group, account, "Barausgaben " + std::string(label(category)), -e.net());
        break;
      }
      default:
        break;
    }
  }
}

void ResultReport::addBankTransaction(const BankTransaction& transaction) {
  if (!inPeriod(transaction.date)) return;
  for (const BankAllocation& a : transaction.allocations) {
    std::string account, text;
    if (a.kind == AllocationKind::fee) {
      account = isSkr04(chart_) ? "6855" : "4970";
      text = "Bankgebühren";
    } else if (a.kind == AllocationKind::account) {
      account = a.account;
      text = a.note.empty() ? transaction.counterparty : a.note;
    } else {
      continue;
    }
    const BwaGroup group = bwaGroupOf(account, chart_);
    if (group == BwaGroup::none) continue;
    const bool income = group == BwaGroup::revenue || group == BwaGroup::otherIncome;
    add(group, account, text, income ? a.amount : -a.amount);
  }
}

void ResultReport::addAsset(const FixedAsset& asset) {
  const bool skr04 = isSkr04(chart_);
  std::string account;
  switch (asset.method) {
    case DepreciationMethod::gwg:
      account = skr04 ? "6260" : "4855";
      break;
    case DepreciationMethod::pool:
      account = "Sammelposten";
      break;
    default:
      account = skr04 ? "6220" : "4830";
      break;
  }
  const std::string text = asset.method == DepreciationMethod::linear
                               ? "AfA Sachanlagen"
                               : "AfA " + std::string(label(asset.method));
  add(BwaGroup::depreciation, account, text, asset.depreciation(from_, to_));
}

}  // namespace korvane
