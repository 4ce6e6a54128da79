/*
 * Turns the ledger's trial balance into an income statement and a balance sheet with the previous
 * year beside them, and derives the bookings still open at year end. Both statements start from
 * the same trial balance rows: revenue and expense accounts are summed into result groups, the
 * other accounts are sorted into balance sheet positions by account kind or number range. The year
 * result links the two, since it closes the income statement and is added to equity. The proposals
 * compare what should stand on the accounts with what the ledger already holds per project and
 * return the difference as bookings, without storing anything. Fiscal years are passed by their
 * first day, which is expected to be the first of a month.
 */
#include "core/src/ledger/closing.h"

#include <cstdint>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "core/src/base/money.h"
#include "core/src/ledger/reports.h"
#include "core/src/sales/books.h"
#include "core/src/staff/controlling.h"

namespace korvane {
namespace {

// Both ends belong to the range.
struct PositionRange {
  std::int64_t from;
  std::int64_t to;
  BalancePosition position;
};

// The ranges do not overlap, so their order has no influence on a lookup. They leave gaps, for
// instance 1900 to 3969, and a balance sheet account in a gap ends up in the unassigned list. The
// array size must match the number of rows: a surplus entry would be zero-filled and would map
// account 0 to intangible.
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

// These ranges cover 0 to 3999 without a gap. The same number can mean different things in the two
// charts: 1600 is a liability in the table above and cash here, so a lookup must pick the table by
// chart first.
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

// Stepping back one day from the first day of the next fiscal year gets month lengths and leap
// years right: a start on 1 April 2024 gives 31 March 2025.
Date yearEnd(const Date& start) { return Date{start.year + 1, start.month, 1}.addDays(-1); }
Date previousStart(const Date& start) { return Date{start.year - 1, start.month, 1}; }

std::vector<SusaRow> yearRows(const Ledger& ledger, const Date& start) {
  return ledger.trialBalance(start, yearEnd(start), true);
}

bool isResultKind(AccountKind k) { return k == AccountKind::revenue || k == AccountKind::expense; }

// "stock" for the change in work in progress, else the result group's name.
std::string groupOf(const SusaRow& row, std::string_view chart) {
  const bool skr04 = isSkr04(chart);
  // A number that cannot be read becomes -1, which lies in neither stock range, so such an account
  // falls through to its BWA group.
  const std::int64_t n = accountInteger(row.konto).value_or(-1);
  // This test has to come before the BWA group lookup, because the income statement shows the
  // change in stock on its own line. In SKR03, account 8970 yields "stock" whatever its BWA group
  // is.
  if (row.konto == ClosingAccounts(chart).wipChange ||
      (skr04 ? n >= 4800 && n <= 4819 : n >= 8960 && n <= 8989))
    return "stock";
  return std::string(name(bwaGroupOf(row.konto, chart)));
}

std::map<std::string, Decimal> groupsOfYear(const Ledger& ledger, const Date& start) {
  std::map<std::string, Decimal> groups;
  // Credit less debit makes income positive and costs negative, so the groups can simply be added
  // up to a result.
  for (const SusaRow& row : yearRows(ledger, start))
    if (isResultKind(row.kind))
      groups[groupOf(row, ledger.chart().chart())] += row.habenKumuliert - row.sollKumuliert;
  return groups;
}

// The balance sheet accounts of one year: an amount with its account numbers per position, and the
// accounts that no position takes.
struct Collected {
  std::map<BalancePosition, std::pair<Decimal, std::vector<std::string>>> positions;
  std::vector<std::pair<std::string, Decimal>> unassigned;
};

Collected collect(const Ledger& ledger, const Date& start) {
  Collected c;
  const AccountChart& chart = ledger.chart();
  for (const SusaRow& row : yearRows(ledger, start)) {
    // These three accounts are left out before any sorting, so they appear neither in a position
    // nor among the unassigned accounts.
    if (row.konto == "9000" || row.konto == "9008" || row.konto == "9009") continue;
    const Decimal balance = row.balance();
    if (balance.isZero()) continue;
    const LedgerAccount account = chart.resolve(row.konto);
    if (!isBalanceSheet(account.kind)) continue;
    auto position = balancePositionOf(account, chart.chart());
    // A balance without a position is reported, not dropped. It enters neither side of the sheet,
    // so it can show up in difference() as well.
    if (!position) {
      c.unassigned.emplace_back(row.konto, balance);
      continue;
    }
    auto& [amount, accounts] = c.positions[*position];
    // Balances are debit less credit, so the liabilities side is negated to show its usual credit
    // balances as positive. A balance of -500 on SKR03 account 1700 becomes +500 under
    // liabilities.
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

// Equity, including the year result and any carried result, is among these rows, so this total is
// the one to compare with assetTotal().
Decimal BalanceSheet::liabilityTotal() const {
  Decimal s;
  for (const StatementRow& r : liabilities) s += r.amount;
  return s;
}

Decimal yearResult(const Ledger& ledger, const Date& start) {
  Decimal result;
  // The same accounts and sign as in groupsOfYear, so this equals the last row of profitAndLoss.
  // The two filters must stay alike, or the balance sheet would carry another result than the
  // income statement.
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
  // The group names must match the strings groupOf returns. A name that matches nothing adds zero
  // and raises no error.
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
  // Sums the whole map instead of the printed rows, so the result stays complete even if a group
  // is missing from kLines.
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
  // Debtors and creditors are placed by their kind before the number is looked at, so their
  // account numbers need not fall into any range of the tables.
  if (account.kind == AccountKind::debtor) return BalancePosition::receivables;
  if (account.kind == AccountKind::creditor) return BalancePosition::liabilities;
  if (!isBalanceSheet(account.kind)) return std::nullopt;
  auto n = accountInteger(account.number);
  if (!n) return std::nullopt;
  return isSkr04(chart) ? positionIn(kSkr04Positions, *n) : positionIn(kSkr03Positions, *n);
}

BalanceSheet balanceSheet(const Ledger& ledger, const Date& start) {
  const Collected year = collect(ledger, start);
  // The previous year is collected separately, and its amounts are matched to this year's by
  // position.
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
    // A position used in just one of the two years still gets a row, with zero for the other year.
    // Equity is kept even without any account, because the result has to be added somewhere.
    if (now == year.positions.end() && then == before.positions.end() && !equity) continue;
    StatementRow row{.position = equity ? "A. Eigenkapital (mit Jahresergebnis)"
                                        : std::string(entry.label)};
    if (now != year.positions.end()) {
      row.amount = now->second.first;
      row.accounts = now->second.second;
    }
    if (then != before.positions.end()) row.previousAmount = then->second.first;
    if (equity) {
      // The result accounts are not part of the collected positions, so the profit reaches the
      // sheet here. Without this step the two sides would differ by the year's result.
      row.amount += sheet.result;
      row.previousAmount += previousResult;
    }
    (isAssetSide(p) ? sheet.assets : sheet.liabilities).push_back(std::move(row));
    if (equity) {
      // Without opening bookings the earlier years' results stand nowhere
      // else; beside the equity they keep the sheet balanced.
      StatementRow carried{.position = std::string(kCarriedResultRow),
                           .amount = ledger.carriedResult(start),
                           .previousAmount = ledger.carriedResult(previousStart(start))};
      if (!carried.amount.isZero() || !carried.previousAmount.isZero())
        sheet.liabilities.push_back(std::move(carried));
    }
  }
  return sheet;
}

// ---- Closing proposals ----

namespace {

// Debit less credit per KOST1 up to the year's last day, earlier years
// included: one pass over the postings, not two per project.
struct ProjectBalances {
  std::unordered_map<std::string, Decimal> workInProgress;
  std::unordered_map<std::string, Decimal> advances;

  static ProjectBalances of(const Ledger& ledger, const ClosingAccounts& accounts,
                            const Date& end) {
    // Running sums from the first posting onwards, not the movements of one year: work in progress
    // built up two years ago still counts as booked.
    ProjectBalances out;
    for (const LedgerPosting& p : ledger.postings()) {
      if (end < p.date) break;  // in date order
      // Amounts without a KOST1 belong to no project and cannot be compared with a project's
      // target.
      if (!p.kost) continue;
      if (p.konto == accounts.wipInventory)
        out.workInProgress[*p.kost] += p.soll - p.haben;
      else if (p.konto == accounts.advances)
        out.advances[*p.kost] += p.soll - p.haben;
    }
    return out;
  }
  // A project without postings reads as zero, so its full target is proposed.
  static Decimal at(const std::unordered_map<std::string, Decimal>& m, const std::string& key) {
    auto it = m.find(key);
    return it == m.end() ? Decimal() : it->second;
  }
};

// The direction lies in the order of the accounts, so callers pass a positive amount and swap
// debit and credit instead of using a minus sign.
ManualBooking closingBooking(const std::string& debit, const std::string& credit,
                             const Decimal& amount, const Date& date, std::string text,
                             std::string document, const std::string& user,
                             std::string costCenter) {
  ManualBooking b;
  b.date = date;
  b.account = debit;
  b.counter = credit;
  b.amount = amount;
  b.text = std::move(text);
  b.document = std::move(document);
  b.kind = ManualBookingKind::closing;
  b.user = user;
  b.costCenter = std::move(costCenter);
  return b;
}

std::string euro(const Decimal& v) { return fmtDe(v) + " €"; }

}  // namespace

// Looks up each measurement's unit price by its oz. Each line is rounded to cents before it is
// added: 12.345 at 3.10 is 38.2695 and counts as 38.27.
Decimal performedValue(const Project& project) {
  std::unordered_map<std::string_view, const Decimal*> prices;
  // If two positions share an oz, the later one sets the price. The map points into the project,
  // which must stay unchanged while it is in use.
  for (const ProjectPosition& p : project.positions) prices[p.oz] = &p.unitPrice;
  Decimal sum;
  for (const MeasurementRecord& m : project.measurements) {
    auto it = prices.find(m.oz);
    // A measurement whose oz matches no position has no price and adds nothing.
    if (it != prices.end()) sum += roundHalfUp(m.quantity * *it->second, 2);
  }
  return sum;
}

std::vector<ClosingProposal> closingProposals(
    const std::vector<FixedAsset>& assets, const Books& books,
    const SalesDocs& documents, const std::vector<Employee>& employees,
    const std::vector<ManualBooking>& manualBookings, const std::vector<Expense>& expenses,
    const Date& yearStart, const Ledger& ledger, const std::vector<Project>& projects,
    const std::string& user) {
  const ClosingAccounts acc(books.company.chartOfAccounts);
  const Date start = yearStart;
  const Date end = start.addMonths(12).addDays(-1);
  const std::string year = std::to_string(start.year);
  // All project bookings of the year share this document. They are not recognised by it on a later
  // run; the balances per project serve that purpose.
  const std::string closingDoc = "Abschluss " + year;
  std::vector<ClosingProposal> out;

  std::unordered_set<std::string_view> bookedDocs;
  // Bookings dated outside the fiscal year do not count, so last year's depreciation under the
  // same document does not block this year's. The views point into manualBookings.
  for (const ManualBooking& m : manualBookings)
    if (!m.isReversal() && !(m.date < start) && !(end < m.date)) bookedDocs.insert(m.document);
  for (const FixedAsset& a : assets) {
    // The upper bound is midnight after the last day, so that the last day itself lies within the
    // period.
    const Decimal amount = a.depreciation(LocalDateTime(start), LocalDateTime(end.addDays(1)));
    if (amount.sign() <= 0) continue;
    // This text is what marks an asset's depreciation as booked. Changing its form would make
    // depreciation booked under the old form be proposed a second time.
    std::string doc = "AfA " + a.number;
    if (bookedDocs.contains(doc)) continue;
    const bool gwg = a.method == DepreciationMethod::gwg;
    const std::string& assetAccount =
        a.account.empty() ? (gwg ? acc.assetGwg : acc.asset) : a.account;
    out.push_back({closingBooking(gwg ? acc.depreciationGwg : acc.depreciation, assetAccount,
                                  amount, end, doc + " " + a.name, doc, user, ""),
                   "Abschreibung " + year + " laut Anlagenverzeichnis (" +
                       std::string(label(a.method)) + ")"});
  }

  std::unordered_map<std::string, const ProjectCalc*> calcs;
  // The map holds pointers into this vector, so it must outlive calcs and must not grow once they
  // are taken.
  const std::vector<ProjectCalc> all =
      projectCalcs(books, projects, documents, expenses, employees);
  for (const ProjectCalc& c : all) calcs[c.project->id] = &c;
  std::unordered_map<std::string_view, std::vector<const SalesDoc*>> docsByProject;
  // There is an upper date limit but no lower one: invoices of earlier years count too, matching
  // the ledger balances, which also run from the beginning.
  for (const SalesDoc& d : documents)
    if (d.projectId && d.isFinal() && d.status != DocStatus::cancelled && !(end < d.date.date()))
      docsByProject[*d.projectId].push_back(&d);
  const ProjectBalances balances = ProjectBalances::of(ledger, acc, end);

  for (const Project& p : projects) {
    // The key has to be the KOST1 used in the postings. It is also set as cost centre on the
    // proposed bookings.
    const std::string key = p.number.empty() ? p.name : p.number;
    std::vector<const SalesDoc*> none;
    auto found = docsByProject.find(p.id);
    const std::vector<const SalesDoc*>& docs = found == docsByProject.end() ? none : found->second;
    const bool finalInvoiced = std::any_of(docs.begin(), docs.end(), [](const SalesDoc* d) {
      return d->type == DocType::finalInvoice;
    });
    // These stay zero when a final invoice exists or no calculation is found. The comparisons
    // below then propose to clear whatever is still booked for the project.
    Decimal cost, performed, target, partialNet;
    auto calc = calcs.find(p.id);
    if (!finalInvoiced && calc != calcs.end()) {
      cost = calc->second->expenseTotal() + calc->second->labourCost;
      performed = performedValue(p);
      // The lower of cost and performed value is used, unless nothing has been measured. With
      // costs of 10,000 and 8,000 performed the target is 8,000; with 12,000 performed, or with 0,
      // it is 10,000.
      target = performed.sign() > 0 && performed < cost ? performed : cost;
      for (const SalesDoc* d : docs) {
        if (d->type != DocType::partialInvoice) continue;
        // The cached net is the invoice's line total less its allowances.
        partialNet += roundHalfUp(books.netOf(*d) * books.periodShare(*d), 2);
      }
    }

    const Decimal booked = ProjectBalances::at(balances.workInProgress, key);
    // Proposes the difference, not the full target. With a target of 8,000 and 5,000 booked, 3,000
    // is debited to inventory; with a target of 0 the 5,000 goes back the other way. Once the
    // ledger holds the booking the difference is zero and nothing more is proposed.
    if (const Decimal diff = target - booked; !diff.isZero()) {
      const bool up = diff.sign() > 0;
      out.push_back({closingBooking(up ? acc.wipInventory : acc.wipChange,
                                    up ? acc.wipChange : acc.wipInventory, diff.abs(), end,
                                    "Unfertige Leistungen " + key, closingDoc, user, key),
                     finalInvoiced ? "Projekt schlussgerechnet: Bestand auflösen"
                                   : "Herstellungskosten " + euro(cost) + ", Leistungsstand " +
                                         euro(performed) + ", angesetzt " + euro(target) +
                                         " (bisher " + euro(booked) + ")"});
    }
    // Advances received stand in credit, so the debit balance is negated to compare it with the
    // invoiced net.
    const Decimal received = -ProjectBalances::at(balances.advances, key);
    // Partial invoices of 6,000 against 4,000 already on the advances account move 2,000 out of
    // revenue. After the final invoice partialNet is 0, so the whole 6,000 would go back into
    // revenue.
    if (const Decimal diff = partialNet - received; !diff.isZero()) {
      const bool up = diff.sign() > 0;
      out.push_back(
          {closingBooking(up ? acc.revenue : acc.advances, up ? acc.advances : acc.revenue,
                          diff.abs(), end, "Erhaltene Anzahlungen " + key, closingDoc, user, key),
           finalInvoiced ? "Projekt schlussgerechnet: Anzahlungen in Erlös umbuchen"
                         : "Abschlagsrechnungen netto " + euro(partialNet) +
                               " vor der Abnahme (bisher " + euro(received) + ")"});
    }
  }
  return out;
}

}  // namespace korvane
