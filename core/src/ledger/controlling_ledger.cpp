/*
 * Evaluates the ledger by BWA group: results per project or cost centre, key figures, the budget
 * beside the actual amounts, and a twelve-month cash outlook. Postings are cut to a period by
 * their date order, mapped to a group through a cache and signed so that income and costs both
 * normally come out positive. The key figures and the monthly actuals build on these steps, while
 * the plan comparison takes the monthly actuals as its input. The cash outlook does not read the
 * ledger; it spreads the weekly forecast over calendar months and adds budget amounts to the later
 * ones.
 */
#include "core/src/ledger/controlling_ledger.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "core/src/base/errors.h"
#include "core/src/base/model.h"
#include "core/src/base/money.h"
#include "core/src/sales/books.h"
#include "core/src/staff/controlling.h"

namespace korvane {
namespace {

// Every other group is treated as cost, so a new income group must be added here or its sign will
// be reversed in all evaluations.
bool isIncome(BwaGroup g) { return g == BwaGroup::revenue || g == BwaGroup::otherIncome; }

// The postings dated from `from` to `to`, both included; the ledger keeps
// them in date order, so a period is a range, not a scan.
std::span<const LedgerPosting> postingsOf(const Ledger& ledger, const Date& from, const Date& to) {
  // The returned span is a view without a copy, so the ledger must outlive it and stay unchanged
  // meanwhile.
  const std::vector<LedgerPosting>& all = ledger.postings();
  auto first = std::lower_bound(all.begin(), all.end(), from,
                                [](const LedgerPosting& p, const Date& d) { return p.date < d; });
  // Searching from `first` onwards makes a reversed period harmless: if `to` lies before `from`,
  // both iterators are equal and the span is empty.
  auto last = std::upper_bound(first, all.end(), to,
                               [](const Date& d, const LedgerPosting& p) { return d < p.date; });
  return {first, last};
}

// bwaGroupOf per account number, asked once per account.
class GroupCache {
 public:
  explicit GroupCache(const Ledger& ledger) : chart_(ledger.chart().chart()) {}
  BwaGroup operator()(const std::string& account) {
    // The map keeps a view of the account string, not a copy. The callers pass the konto of ledger
    // postings, which outlive the cache; a temporary string would leave a dangling key.
    auto it = groups_.find(account);
    if (it == groups_.end()) it = groups_.emplace(account, bwaGroupOf(account, chart_)).first;
    return it->second;
  }

 private:
  std::string chart_;
  std::unordered_map<std::string_view, BwaGroup> groups_;
};

// Credit less debit for income, debit less credit for costs.
Decimal signedAmount(const LedgerPosting& p, BwaGroup g) {
  // A refund thus lowers its group: costs of 100 in debit and 20 in credit give 80.
  return isIncome(g) ? p.haben - p.soll : p.soll - p.haben;
}

// The quotient exact or cut after six places, then rounded.
Decimal ratio(const Decimal& a, const Decimal& b, int places) {
  // The divisor must not be zero; the callers test for that first.
  return roundHalfUp(exactOrCut(a, b, 6), places);
}

}  // namespace

// ---- Results per project or cost centre ----

Decimal CostResult::of(BwaGroup group) const {
  // Uses find because operator[] would insert an entry and is not available on a const map. A
  // group without postings is zero.
  auto it = totals.find(group);
  return it == totals.end() ? Decimal() : it->second;
}

// Creates the group at zero on first use and returns its new total.
Decimal CostResult::add(BwaGroup group, const Decimal& amount) { return totals[group] += amount; }

Decimal CostResult::revenue() const { return of(BwaGroup::revenue) + of(BwaGroup::otherIncome); }

Decimal CostResult::otherCosts() const {
  Decimal sum;
  for (BwaGroup g : {BwaGroup::personnel, BwaGroup::rooms, BwaGroup::insurance, BwaGroup::vehicle,
                     BwaGroup::travel, BwaGroup::repairs, BwaGroup::depreciation, BwaGroup::other,
                     BwaGroup::interest})
    sum += of(g);
  return sum;
}

std::vector<CostResult> resultsByCost(const Ledger& ledger, const Date& from, const Date& to,
                                      bool byCostCenter) {
  GroupCache groupOf(ledger);
  std::map<std::string, CostResult> byKey;
  for (const LedgerPosting& p : postingsOf(ledger, from, to)) {
    // Opening postings carry balances over from before and are no income or cost of the period.
    if (p.opening()) continue;
    const BwaGroup g = groupOf(p.konto);
    if (g == BwaGroup::none) continue;
    const std::optional<std::string>& key = byCostCenter ? p.kost2 : p.kost;
    // A missing key and an empty one end up in the same entry, which collects everything not
    // assigned to a project or cost centre.
    CostResult& r = byKey[key.value_or("")];
    r.add(g, signedAmount(p, g));
  }
  std::vector<CostResult> out;
  out.reserve(byKey.size());
  // The map yields the keys in sorted order. The entry with the empty key is held back here and
  // appended last, so callers find the unassigned amounts at the end.
  for (auto& [key, r] : byKey) {
    r.key = key;
    if (!key.empty()) out.push_back(std::move(r));
  }
  if (auto it = byKey.find(""); it != byKey.end()) out.push_back(std::move(it->second));
  return out;
}

std::vector<Kpi> keyFigures(const Ledger& ledger, const Date& from, const Date& to,
                            const Decimal& orderBacklog) {
  CostResult all;
  // Adds up all keys including the empty one, so the figures cover every grouped posting, whether
  // or not it belongs to a project.
  for (const CostResult& r : resultsByCost(ledger, from, to))
    for (const auto& [g, amount] : r.totals) all.add(g, amount);

  Decimal receivables, liquid, liabilities, assets, equity;
  const AccountChart& chart = ledger.chart();
  for (const SusaRow& row : ledger.trialBalance(from, to)) {
    const LedgerAccount a = chart.resolve(row.konto);
    const Decimal balance = row.balance();
    if (a.kind == AccountKind::debtor || a.function == AccountFunction::receivables)
      receivables += balance;
    // Money in transit between accounts counts as liquid, otherwise a transfer under way would
    // lower the figure for a few days.
    if (a.function == AccountFunction::bank || a.function == AccountFunction::cash ||
        a.function == AccountFunction::transit)
      liquid += balance;
    // Liabilities and equity normally stand in credit, so the debit balance is subtracted to make
    // them positive.
    if (a.kind == AccountKind::creditor || a.kind == AccountKind::liability) liabilities -= balance;
    if (a.kind == AccountKind::asset || a.kind == AccountKind::debtor) assets += balance;
    if (a.kind == AccountKind::equity) equity -= balance;
  }
  // The period's profit still stands on the income and cost accounts, not on an equity account, so
  // it is added here.
  equity += all.result();

  const Decimal netRevenue = all.of(BwaGroup::revenue);
  // Calendar days: a month with the clock change still has its 31 days.
  const std::int64_t days = to.days() - from.days();
  // Both end days count. For January the difference is 30 and the divisor 31: net revenue of 3,100
  // is 3,689 gross, or 119 a day, and receivables of 3,570 then stand for 30 days. A reversed
  // period gives zero, which leaves the figure empty below.
  const Decimal grossPerDay =
      days >= 0 ? exactOrCut(netRevenue * "1.19"_d, Decimal(days + 1), 6) : Decimal();
  // Includes other income and is the base of the gross profit ratio, whereas the personnel ratio
  // is measured against netRevenue alone.
  const Decimal revenue = all.revenue();

  // Gives both branches of the conditionals below a common type; std::nullopt and a plain Decimal
  // have none.
  auto some = [](Decimal v) { return std::optional<Decimal>(std::move(v)); };
  return {
      {"Umsatz netto", netRevenue, "€", "Erlöskonten im Zeitraum"},
      {"Rohertrag", all.contribution(), "€", "Erlöse minus Material und Fremdleistungen"},
      {"Rohertragsquote",
       revenue.isZero() ? Decimal() : ratio((revenue - all.material()) * 100, revenue, 1), "%",
       "Rohertrag in Prozent der Erlöse"},
      {"Personalkostenquote",
       netRevenue.isZero() ? Decimal() : ratio(all.of(BwaGroup::personnel) * 100, netRevenue, 1),
       "%", "Personalkosten in Prozent vom Umsatz"},
      {"Vorläufiges Ergebnis", all.result(), "€", "vor Abschlussbuchungen"},
      {"Auftragsbestand", orderBacklog, "€", "beauftragt, noch nicht abgerechnet (netto)"},
      {"Forderungslaufzeit (DSO)",
       grossPerDay.isZero() ? std::nullopt : some(ratio(receivables, grossPerDay, 0)), "Tage",
       "Forderungen zum Stichtag geteilt durch Bruttoumsatz je Tag (19 % angenommen)"},
      {"Liquidität 1. Grades",
       liabilities.sign() <= 0 ? std::nullopt : some(ratio(liquid * 100, liabilities, 1)), "%",
       "Bank und Kasse in Prozent der Verbindlichkeiten"},
      {"Eigenkapitalquote",
       assets.sign() <= 0 ? std::nullopt : some(ratio(equity * 100, assets, 1)), "%",
       "Eigenkapital mit laufendem Ergebnis in Prozent der Aktiva (ohne Saldenvorträge "
       "vollständig erst mit Eröffnungsbuchungen)"},
  };
}

// ---- Budget plan ----

BudgetPlan BudgetPlan::fromJson(const Json& map) {
  const Json& year = field(map, "year");
  if (!year.is_number()) throw TypeError("Feld \"year\" ist keine Zahl");
  BudgetPlan plan;
  // A year written as a floating-point number, such as 2025.0, is accepted and loses its fraction.
  plan.year = year.is_number_float() ? static_cast<std::int64_t>(year.get<double>())
                                     : year.get<std::int64_t>();
  const Json& values = field(map, "values");
  // A plan without values is valid and stays empty.
  if (values.is_null()) return plan;
  if (!values.is_object()) throw TypeError("Feld \"values\" ist keine Map");
  for (auto it = values.begin(); it != values.end(); ++it) {
    auto known = std::find_if(kBwaGroups.begin(), kBwaGroups.end(),
                              [&](const EnumEntry<BwaGroup>& e) { return e.name == it.key(); });
    // Group names that are not known are skipped, so a plan containing one still loads; it is lost
    // when the plan is written again.
    if (known == kBwaGroups.end()) continue;
    if (!it->is_array()) throw TypeError("Feld \"" + it.key() + "\" ist keine Liste");
    std::vector<Decimal> months;
    months.reserve(it->size());
    // Numbers are parsed from their JSON text, strings from their content. The number of months is
    // not checked here; set and monthsOf bring a list to twelve.
    for (const Json& v : *it)
      months.push_back(Decimal::parse(v.is_string() ? v.get<std::string>() : v.dump()));
    plan.values.emplace_back(known->value, std::move(months));
  }
  return plan;
}

Json BudgetPlan::toJson() const {
  Json groups = Json::object();
  for (const auto& [group, months] : values) {
    Json list = Json::array();
    for (const Decimal& m : months) list.push_back(decJson(m));
    groups[std::string(name(group))] = std::move(list);
  }
  return Json{{"year", year}, {"values", std::move(groups)}};
}

void BudgetPlan::set(BwaGroup group, int month, const Decimal& amount) {
  // Months count from 0, the first month of the fiscal year, to 11.
  if (month < 0 || month > 11)
    throw std::out_of_range("Monat " + std::to_string(month) + " liegt nicht zwischen 0 und 11");
  auto it = std::find_if(values.begin(), values.end(),
                         [&](const auto& entry) { return entry.first == group; });
  if (it == values.end()) {
    // A group gets its entry on first use and keeps it afterwards, so set never adds a second one
    // for the same group.
    values.emplace_back(group, std::vector<Decimal>(12));
    it = std::prev(values.end());
  }
  // Pads a short stored list with zeros before the index is used and cuts a longer one.
  it->second.resize(12);
  it->second[static_cast<std::size_t>(month)] = amount;
}

void BudgetPlan::spread(BwaGroup group, const Decimal& yearTotal) {
  // The first eleven months get the rounded twelfth and the last one takes the rest, so the months
  // add up to the yearly total exactly. For 1,000 that is eleven times 83.33, or 916.63, and 83.37
  // in the last month.
  const Decimal month = roundHalfUp(exactOrCut(yearTotal, 12), 2);
  for (int m = 0; m < 11; ++m) set(group, m, month);
  set(group, 11, yearTotal - month * 11);
}

// A plan whose amounts are all zero counts as empty, just like one without any group.
bool BudgetPlan::isEmpty() const {
  for (const auto& [group, months] : values)
    for (const Decimal& m : months)
      if (!m.isZero()) return false;
  return true;
}

std::vector<Decimal> BudgetPlan::monthsOf(BwaGroup group) const {
  for (const auto& [g, months] : values)
    if (g == group) {
      // Nothing writes another length; a stored odd list is read as twelve.
      std::vector<Decimal> twelve = months;
      twelve.resize(12);
      return twelve;
    }
  return std::vector<Decimal>(12);
}

// ---- Plan against actual ----

MonthlyAmounts actualByMonth(const Ledger& ledger, const Date& yearStart) {
  GroupCache groupOf(ledger);
  MonthlyAmounts out;
  // The year must begin on the first of a month. With a start in mid-month, the last days would
  // fall into a thirteenth month and the index below would leave the list.
  const Date end = yearStart.addMonths(12).addDays(-1);
  for (const LedgerPosting& p : postingsOf(ledger, yearStart, end)) {
    if (p.opening()) continue;
    const BwaGroup g = groupOf(p.konto);
    if (g == BwaGroup::none) continue;
    // Months since the start of the year: with a start in April 2024, a posting in February 2025
    // gives 12 + 2 - 4 = 10.
    const int position = (p.date.year - yearStart.year) * 12 + p.date.month - yearStart.month;
    std::vector<Decimal>& months = out[g];
    months.resize(12);
    months[static_cast<std::size_t>(position)] += signedAmount(p, g);
  }
  return out;
}

std::vector<PlanRow> planVsActual(const BudgetPlan& plan, const MonthlyAmounts& actual,
                                  int currentMonth) {
  // With -1 no month has begun, so the actual stays zero and the projection equals the plan; 11 or
  // more means the year is complete.
  const int current = std::clamp(currentMonth, -1, 11);
  std::vector<PlanRow> rows;
  PlanRow total{.zeile = "Ergebnis", .ergebnis = true, .ertrag = true};
  for (const auto& entry : kBwaGroups) {
    const BwaGroup g = entry.value;
    if (g == BwaGroup::none) continue;
    const std::vector<Decimal> planned = plan.monthsOf(g);
    std::vector<Decimal> ist(12);
    // Copies at most twelve months, so a shorter list leaves the rest at zero and a longer one is
    // cut.
    if (auto it = actual.find(g); it != actual.end())
      std::copy_n(it->second.begin(), std::min<std::size_t>(12, it->second.size()), ist.begin());
    PlanRow row{.zeile = std::string(entry.label), .ertrag = isIncome(g)};
    for (int m = 0; m < 12; ++m) {
      const auto i = static_cast<std::size_t>(m);
      row.planJahr += planned[i];
      // Splits the year: actual amounts up to and including the current month, plan amounts after
      // it. With 100 planned per month, the third month running and 350 booked, the projection is
      // 350 + 900 = 1,250. Postings in later months are not counted.
      if (m <= current) {
        row.planBisHeute += planned[i];
        row.ist += ist[i];
      } else {
        row.hochrechnung += planned[i];
      }
    }
    row.hochrechnung += row.ist;
    if (row.planJahr.isZero() && row.ist.isZero()) continue;
    // Costs are held as positive amounts, so they must be subtracted in the result row.
    const int sign = isIncome(g) ? 1 : -1;
    total.planBisHeute += row.planBisHeute * sign;
    total.ist += row.ist * sign;
    total.planJahr += row.planJahr * sign;
    total.hochrechnung += row.hochrechnung * sign;
    rows.push_back(std::move(row));
  }
  rows.push_back(std::move(total));
  return rows;
}

// ---- Liquidity by month ----

std::vector<CashMonth> liquidityByMonth(const Books& books, const SalesDocs& documents,
                                        const std::vector<Expense>& expenses,
                                        const Decimal& startBalance, const LocalDateTime& today,
                                        const std::vector<BudgetPlan>& plans,
                                        const std::vector<RecurringPlan>& recurringPlans,
                                        const std::vector<RecurringExpense>& recurringExpenses) {
  const Date day = today.date();
  const Date first{day.year, day.month, 1};
  const Date end = first.addMonths(12);
  const Date monday = day.addDays(-(day.weekday() - 1));
  // Rounds the days from this week's Monday to the end up to full weeks and adds one. On Wednesday
  // 15 January 2025 there are 353 days from Monday the 13th to 1 January 2026, which gives 51 + 1
  // = 52 weeks.
  const std::int64_t weeks = (end.days() - monday.days() + 6) / 7 + 1;
  std::vector<CashWeek> forecast =
      liquidityForecast(books, documents, expenses, Decimal(), today, recurringPlans,
                        recurringExpenses, static_cast<int>(weeks));

  std::vector<CashMonth> out;
  out.reserve(12);
  for (int i = 0; i < 12; ++i) out.push_back(CashMonth{.monat = first.addMonths(i)});
  for (const CashWeek& w : forecast)
    for (const CashFlowItem& item : w.items) {
      // The surplus week can bring items beyond the twelve months, and these would index past the
      // end of the list. Items before the current month are dropped too.
      if (item.date < first || !(item.date < end)) continue;
      const int i = (item.date.year - first.year) * 12 + item.date.month - first.month;
      CashMonth& m = out[static_cast<std::size_t>(i)];
      (item.amount.sign() > 0 ? m.eingaenge : m.ausgaenge) += item.amount;
    }

  const int startMonth = static_cast<int>(books.company.fiscalYearStartMonth);
  Decimal balance = startBalance;
  for (std::size_t i = 0; i < out.size(); ++i) {
    CashMonth& m = out[i];
    // The current month and the next rest on the forecast items alone; plan amounts are added from
    // the third month on.
    if (i >= 2) {
      // Months before the fiscal start belong to the plan of the year before. With a start in
      // April, February 2026 uses the 2025 plan at position 10.
      const int fiscalYear = m.monat.month < startMonth ? m.monat.year - 1 : m.monat.year;
      auto plan = std::find_if(plans.begin(), plans.end(),
                               [&](const BudgetPlan& p) { return p.year == fiscalYear; });
      if (plan != plans.end()) {
        const std::int64_t position = (m.monat.year - plan->year) * 12 + m.monat.month - startMonth;
        if (position >= 0 && position <= 11) {
          auto at = [&](BwaGroup g) {
            return plan->monthsOf(g)[static_cast<std::size_t>(position)];
          };
          // Income is raised by 19 % to a gross amount, while the costs below are taken as
          // planned. Depreciation is not among them, as it moves no money.
          m.plan = roundHalfUp((at(BwaGroup::revenue) + at(BwaGroup::otherIncome)) * "1.19"_d, 2);
          for (BwaGroup g :
               {BwaGroup::material, BwaGroup::personnel, BwaGroup::rooms, BwaGroup::insurance,
                BwaGroup::vehicle, BwaGroup::travel, BwaGroup::repairs, BwaGroup::other})
            m.plan -= at(g);
        }
      }
    }
    // The balance carries over from month to month, so a change in one month shifts all later
    // ones.
    balance += m.eingaenge + m.ausgaenge + m.plan;
    m.stand = balance;
  }
  return out;
}

}  // namespace korvane
