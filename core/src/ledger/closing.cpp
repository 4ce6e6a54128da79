#include "core/src/ledger/closing.h"

#include <cstdint>
#include <map>

#include "core/src/ledger/reports.h"

namespace korvane {
namespace {

struct PositionRange {
  std::int64_t from;
  std::int64_t to;
  BalancePosition position;
};

constexpr std::array<PositionRange, 15> kSkr03Positions{{
    {1, 99, BalancePosition::intangible},
    {100, 499, BalancePosition::tangible},
    {500, 599, BalancePosition::financial},
    {3970, 3999, BalancePosition::inventory},
    {7000, 7999, BalancePosition::inventory},
    {1350, 1599, BalancePosition::receivables},
    {1300, 1349, BalancePosition::securities},
    {1000, 1299, BalancePosition::cash},
    {980, 989, BalancePosition::prepaidAsset},
    {800, 899, BalancePosition::equity},
    {1800, 1899, BalancePosition::equity},
    {900, 979, BalancePosition::provisions},
    {600, 799, BalancePosition::liabilities},
    {1600, 1799, BalancePosition::liabilities},
    {990, 999, BalancePosition::prepaidLiability},
}};

constexpr std::array<PositionRange, 12> kSkr04Positions{{
    {0, 199, BalancePosition::intangible},
    {200, 799, BalancePosition::tangible},
    {800, 999, BalancePosition::financial},
    {1000, 1199, BalancePosition::inventory},
    {1200, 1499, BalancePosition::receivables},
    {1500, 1599, BalancePosition::securities},
    {1600, 1899, BalancePosition::cash},
    {1900, 1999, BalancePosition::prepaidAsset},
    {2000, 2999, BalancePosition::equity},
    {3000, 3099, BalancePosition::provisions},
    {3100, 3899, BalancePosition::liabilities},
    {3900, 3999, BalancePosition::prepaidLiability},
}};

template <std::size_t N>
std::optional<BalancePosition> positionIn(const std::array<PositionRange, N>& ranges,
                                          std::int64_t n) {
  for (const PositionRange& r : ranges)
    if (n >= r.from && n <= r.to) return r.position;
  return std::nullopt;
}

Date yearEnd(const Date& start) { return Date{start.year + 1, start.month, 1}.addDays(-1); }
Date previousStart(const Date& start) { return Date{start.year - 1, start.month, 1}; }

std::vector<SusaRow> yearRows(const Ledger& ledger, const Date& start) {
  return ledger.trialBalance(start, yearEnd(start), true);
}

bool isResultKind(AccountKind k) { return k == AccountKind::revenue || k == AccountKind::expense; }

// "stock" for the change in work in progress, else the result group's name.
std::string groupOf(const SusaRow& row, std::string_view chart) {
  const bool skr04 = isSkr04(chart);
  const std::int64_t n = accountInteger(row.konto).value_or(-1);
  if (row.konto == ClosingAccounts(chart).wipChange ||
      (skr04 ? n >= 4800 && n <= 4819 : n >= 8960 && n <= 8989))
    return "stock";
  return std::string(name(bwaGroupOf(row.konto, chart)));
}

std::map<std::string, Decimal> groupsOfYear(const Ledger& ledger, const Date& start) {
  std::map<std::string, Decimal> groups;
  for (const SusaRow& row : yearRows(ledger, start))
    if (isResultKind(row.kind))
      groups[groupOf(row, ledger.chart().chart())] += row.habenKumuliert - row.sollKumuliert;
  return groups;
}

struct Collected {
  std::map<BalancePosition, std::pair<Decimal, std::vector<std::string>>> positions;
  std::vector<std::pair<std::string, Decimal>> unassigned;
};

Collected collect(const Ledger& ledger, const Date& start) {
  Collected c;
  const AccountChart& chart = ledger.chart();
  for (const SusaRow& row : yearRows(ledger, start)) {
    if (row.konto == "9000" || row.konto == "9008" || row.konto == "9009") continue;
    const Decimal balance = row.balance();
    if (balance.isZero()) continue;
    const LedgerAccount account = chart.resolve(row.konto);
    if (!isBalanceSheet(account.kind)) continue;
    auto position = balancePositionOf(account, chart.chart());
    if (!position) {
      c.unassigned.emplace_back(row.konto, balance);
      continue;
    }
    auto& [amount, accounts] = c.positions[*position];
    amount += isAssetSide(*position) ? balance : -balance;
    accounts.push_back(row.konto);
  }
  return c;
}

}  // namespace

Decimal BalanceSheet::assetTotal() const {
  Decimal s;
  for (const StatementRow& r : assets) s += r.amount;
  return s;
}

Decimal BalanceSheet::liabilityTotal() const {
  Decimal s;
  for (const StatementRow& r : liabilities) s += r.amount;
  return s;
}

Decimal yearResult(const Ledger& ledger, const Date& start) {
  Decimal result;
  for (const SusaRow& row : yearRows(ledger, start))
    if (isResultKind(row.kind)) result += row.habenKumuliert - row.sollKumuliert;
  return result;
}

std::vector<StatementRow> profitAndLoss(const Ledger& ledger, const Date& start) {
  const std::map<std::string, Decimal> year = groupsOfYear(ledger, start);
  const std::map<std::string, Decimal> before = groupsOfYear(ledger, previousStart(start));
  struct Line {
    std::string_view label;
    std::vector<std::string_view> groups;
  };
  static const std::vector<Line> kLines{
      {"1. Umsatzerlöse", {"revenue"}},
      {"2. Erhöhung oder Verminderung des Bestands an unfertigen Leistungen", {"stock"}},
      {"4. Sonstige betriebliche Erträge", {"otherIncome"}},
      {"5. Materialaufwand", {"material"}},
      {"6. Personalaufwand", {"personnel"}},
      {"7. Abschreibungen", {"depreciation"}},
      {"8. Sonstige betriebliche Aufwendungen",
       {"rooms", "insurance", "vehicle", "travel", "repairs", "other"}},
      {"13. Zinsen und ähnliche Aufwendungen", {"interest"}},
      {"14. Steuern vom Einkommen und vom Ertrag", {"incomeTax"}},
      {"Nicht zugeordnete Erfolgskonten", {"none"}},
  };
  auto sum = [](const std::map<std::string, Decimal>& groups,
                const std::vector<std::string_view>& names) {
    Decimal s;
    for (std::string_view n : names)
      if (auto it = groups.find(std::string(n)); it != groups.end()) s += it->second;
    return s;
  };
  auto total = [](const std::map<std::string, Decimal>& groups) {
    Decimal s;
    for (const auto& [g, amount] : groups) s += amount;
    return s;
  };
  std::vector<StatementRow> rows;
  for (const Line& l : kLines)
    rows.push_back({.position = std::string(l.label),
                    .amount = sum(year, l.groups),
                    .previousAmount = sum(before, l.groups)});
  rows.push_back({.position = "17. Jahresüberschuss/Jahresfehlbetrag",
                  .amount = total(year),
                  .previousAmount = total(before),
                  .level = 0});
  return rows;
}

std::optional<BalancePosition> balancePositionOf(const LedgerAccount& account,
                                                 std::string_view chart) {
  if (account.kind == AccountKind::debtor) return BalancePosition::receivables;
  if (account.kind == AccountKind::creditor) return BalancePosition::liabilities;
  if (!isBalanceSheet(account.kind)) return std::nullopt;
  auto n = accountInteger(account.number);
  if (!n) return std::nullopt;
  return isSkr04(chart) ? positionIn(kSkr04Positions, *n) : positionIn(kSkr03Positions, *n);
}

BalanceSheet balanceSheet(const Ledger& ledger, const Date& start) {
  const Collected year = collect(ledger, start);
  const Collected before = collect(ledger, previousStart(start));
  BalanceSheet sheet;
  sheet.date = yearEnd(start);
  sheet.result = yearResult(ledger, start);
  sheet.unassigned = year.unassigned;
  const Decimal previousResult = yearResult(ledger, previousStart(start));
  for (const auto& entry : kBalancePositions) {
    const BalancePosition p = entry.value;
    auto now = year.positions.find(p);
    auto then = before.positions.find(p);
    const bool equity = p == BalancePosition::equity;
    if (now == year.positions.end() && then == before.positions.end() && !equity) continue;
    StatementRow row{.position = equity ? "A. Eigenkapital (mit Jahresergebnis)"
                                        : std::string(entry.label)};
    if (now != year.positions.end()) {
      row.amount = now->second.first;
      row.accounts = now->second.second;
    }
    if (then != before.positions.end()) row.previousAmount = then->second.first;
    if (equity) {
      row.amount += sheet.result;
      row.previousAmount += previousResult;
    }
    (isAssetSide(p) ? sheet.assets : sheet.liabilities).push_back(std::move(row));
  }
  return sheet;
}

}  // namespace korvane
