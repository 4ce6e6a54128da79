// Controlling and closing routes: results per project or cost centre, the
// budget plan against the actual figures and its editing, the twelve-month
// liquidity outlook, the key figures of a period, and the provisional
// year-end statements with the closing bookings proposed for them.

#include <algorithm>
#include <set>

#include "api/src/local_api.h"
#include "core/src/base/errors.h"
#include "core/src/ledger/closing.h"
#include "core/src/ledger/controlling_ledger.h"
#include "data/src/store.h"

namespace korvane::api {

namespace {

// Amounts leave these routes as text with two places: 12.5 becomes "12.50" and 2.345 becomes
// "2.35".
std::string amt(const Decimal& d) { return d.roundHalfUp(2).toFixed(2); }

// Turns the path segment into a year. The range is checked before the cast, so the value fits an
// int; "0", "10000" and text that is not a whole number throw.
int yearOf(const std::string& segment) {
  const auto year = wholeNumber(segment);
  if (!year || *year < 1 || *year > 9999) throw FormatError("jahr ungültig");
  return static_cast<int>(*year);
}

// The given year is the one in which the fiscal year begins: 2024 with start month 7 gives 1 July
// 2024. Clamping keeps the month valid whatever the setting holds, so 0 becomes 1 and 13 becomes
// 12.
Date fiscalStart(const Store& s, int year) {
  const auto month = std::clamp<std::int64_t>(s.company().fiscalYearStartMonth, 1, 12);
  return Date{year, static_cast<int>(month), 1};
}

ApiReply results(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::financeRead)) return ApiReply::error(403, kNoFinanceRight);
  const auto [from, to] = _period(call.query);
  const std::string* by = _param(call.query, "nach");
  // Anything but "kostenstelle", including no parameter, groups by project. The reply's "nach"
  // states which grouping was used.
  const bool byCostCenter = by && *by == "kostenstelle";
  Json rows = Json::array();
  for (const CostResult& r : resultsByCost(s.ledger(), from, to, byCostCenter))
    rows.push_back(Json{{"schluessel", r.key},
                        {"erloese", amt(r.revenue())},
                        {"material", amt(r.material())},
                        {"uebrigeKosten", amt(r.otherCosts())},
                        {"ergebnis", amt(r.result())}});
  return {.value = Json{{"von", _ymd(from)},
                        {"bis", _ymd(to)},
                        {"nach", byCostCenter ? "kostenstelle" : "projekt"},
                        {"zeilen", rows}}};
}

// Returns a copy, and an empty plan for a year without one. Looking up with find adds no entry to
// the stored budgets, so reading a plan changes nothing, and putPlan can edit the result freely.
BudgetPlan planOf(const Store& s, int year) {
  if (auto it = s.budgets.find(year); it != s.budgets.end()) return it->second;
  return BudgetPlan{.year = year};
}

// The plan's record form may lack "values"; callers then get an empty object instead of null.
Json planValues(const BudgetPlan& plan) {
  const Json j = plan.toJson();
  return j.contains("values") ? j["values"] : Json::object();
}

// Returns the stored plan values together with the comparison of plan and ledger, both for the
// fiscal year that begins in the requested year.
ApiReply getPlan(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::financeRead)) return ApiReply::error(403, kNoFinanceRight);
  const int year = yearOf(call.args[0]);
  const BudgetPlan plan = planOf(s, year);
  const Date start = fiscalStart(s, year);
  const Date today = Date::today();
  // Zero-based index of the current month within the fiscal year. With a start in July 2024,
  // February 2025 gives 12 + 2 - 7 = 7. A year that has not begun gives -1, and one that is over
  // stays at 11.
  const int month = std::clamp((today.year - start.year) * 12 + today.month - start.month, -1, 11);
  Json rows = Json::array();
  for (const PlanRow& r : planVsActual(plan, actualByMonth(s.ledger(), start), month))
    rows.push_back(Json{{"zeile", r.zeile},
                        {"planBisHeute", amt(r.planBisHeute)},
                        {"ist", amt(r.ist)},
                        {"planJahr", amt(r.planJahr)},
                        {"hochrechnung", amt(r.hochrechnung)},
                        {"abweichung", amt(r.variance())}});
  return {.value = Json{{"jahr", year}, {"plan", planValues(plan)}, {"vergleich", rows}}};
}

BwaGroup groupNamed(const std::string& word) {
  for (const auto& g : kBwaGroups)
    if (g.name == word) return g.value;
  // Reached when no group matched: the message lists the names a caller can use, leaving out
  // BwaGroup::none.
  std::string names;
  for (const auto& g : kBwaGroups)
    if (g.value != BwaGroup::none) names += (names.empty() ? "" : ", ") + std::string(g.name);
  throw FormatError("Gruppe " + word + " unbekannt (" + names + ")");
}

// A member of the body that must be an object when present.
const Json& objectMember(const Json& body, const char* key) {
  // Returning a reference needs an object that outlives the call, hence the static one for a
  // missing or null member. Otherwise the reference points into body, which must outlive its use.
  static const Json empty = Json::object();
  const Json& value = _get(body, key);
  if (value.is_null()) return empty;
  if (!value.is_object()) throw FormatError(std::string(key) + ": JSON-Objekt erwartet");
  return value;
}

// Changes a plan in two passes: yearly values are spread first, then single months are set. A
// month given in "monate" therefore wins over the share its group got from "jahreswerte". Groups
// that appear in neither keep their stored values.
ApiReply putPlan(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::financeWrite)) return ApiReply::error(403, kNoFinanceRight);
  const int year = yearOf(call.args[0]);
  const Json body = _mapOrEmpty(call.body);
  // Changes go to a copy: a failing member leaves the stored plan alone.
  BudgetPlan working = planOf(s, year);
  // A null yearly value counts as zero, so it clears the group instead of leaving it alone.
  for (const auto& [key, value] : objectMember(body, "jahreswerte").items())
    working.spread(groupNamed(key),
                   _dec(value, "jahreswerte." + key, Measure::amount).value_or(Decimal()));
  for (const auto& [key, value] : objectMember(body, "monate").items()) {
    const BwaGroup group = groupNamed(key);
    if (!value.is_array()) throw FormatError("monate." + key + ": Liste erwartet");
    // Entry 0 goes to month index 0. A shorter list leaves the later months as they are, entries
    // after the twelfth are ignored, and a null entry sets its month to zero.
    for (std::size_t i = 0; i < value.size() && i < 12; ++i)
      working.set(group, static_cast<int>(i),
                  _dec(value[i], "monate." + key, Measure::amount).value_or(Decimal()));
  }
  // Reached when all members were read without an error. The reply then reads the plan back from
  // the store, which relies on saveBudget having filed it under this year.
  s.saveBudget(working);
  return {.value = Json{{"jahr", year}, {"plan", planValues(s.budgets.at(year))}}};
}

// Projects the cash position month by month from an opening balance, the documents, expenses,
// recurring items and, unless switched off, the budget plans.
ApiReply liquidity(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::financeRead)) return ApiReply::error(403, kNoFinanceRight);
  // Taken once, so that the opening balance and the projection refer to the same moment.
  const LocalDateTime now = LocalDateTime::now();
  Decimal start;
  // A balance given by the caller replaces the one from the ledger; the two are not added.
  if (const std::string* given = _param(call.query, "kontostand")) {
    start = *_dec(Json(*given), "kontostand", Measure::amount);
  } else {
    // Without a given balance, the opening figure is the sum of today's ledger balances of the
    // bank and cash accounts in the chart.
    const Ledger& ledger = s.ledger();
    for (const LedgerAccount& a : s.accountChart().all())
      if (a.function == AccountFunction::bank || a.function == AccountFunction::cash)
        start += ledger.balanceAt(a.number, now.date());
  }
  std::vector<BudgetPlan> plans;
  // Only the text "false" leaves the plans out.
  const std::string* withPlan = _param(call.query, "plan");
  if (!withPlan || *withPlan != "false")
    for (const auto& [year, plan] : s.budgets) plans.push_back(plan);
  // The record lists are copied into plain vectors for the projection, so these are snapshots and
  // not the stored records.
  const std::vector<Expense> expenses(s.expenses.begin(), s.expenses.end());
  const std::vector<RecurringPlan> recurring(s.plans.begin(), s.plans.end());
  const std::vector<RecurringExpense> recurringExpenses(s.recurringExpenses.begin(),
                                                        s.recurringExpenses.end());
  Books& books = s.books();
  Json months = Json::array();
  // The month is cut to its first seven characters, so 2024-03-01 is sent as "2024-03".
  for (const CashMonth& m : liquidityByMonth(books, books.documents(), expenses, start, now, plans,
                                             recurring, recurringExpenses))
    months.push_back(Json{{"monat", _ymd(m.monat).substr(0, 7)},
                          {"eingaenge", amt(m.eingaenge)},
                          {"ausgaenge", amt(m.ausgaenge)},
                          {"plan", amt(m.plan)},
                          {"stand", amt(m.stand)}});
  return {.value = Json{{"start", amt(start)}, {"monate", months}}};
}

ApiReply keyFigureList(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::financeRead)) return ApiReply::error(403, kNoFinanceRight);
  const auto [from, to] = _period(call.query);
  Json figures = Json::array();
  // The order backlog is fetched without a period, unlike the ledger figures, which get from and
  // to.
  for (const Kpi& k : keyFigures(s.ledger(), from, to, s.orderBacklog())) {
    // A figure without a value is sent as null, which callers can tell apart from zero.
    Json value = nullptr;
    // Euro figures get two places and other units one: 12.345 becomes "12.35" in euros and "12.3"
    // otherwise.
    if (k.value) value = k.value->roundHalfUp(k.unit == "€" ? 2 : 1).toFixed(k.unit == "€" ? 2 : 1);
    figures.push_back(Json{
        {"name", k.name}, {"wert", value}, {"einheit", k.unit}, {"erklaerung", k.explanation}});
  }
  return {.value = Json{{"von", _ymd(from)}, {"bis", _ymd(to)}, {"kennzahlen", figures}}};
}

// ---- closing ----

Json statementRows(const std::vector<StatementRow>& rows) {
  Json out = Json::array();
  for (const StatementRow& r : rows)
    out.push_back(Json{{"position", r.position},
                       {"betrag", amt(r.amount)},
                       {"vorjahr", amt(r.previousAmount)},
                       {"konten", r.accounts}});
  return out;
}

// Shows the provisional statements of a fiscal year. The read right is enough for the figures,
// while the closing proposals also need the write right; without it their list is empty and the
// rest is still sent.
ApiReply closingView(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::financeRead)) return ApiReply::error(403, kNoFinanceRight);
  const int year = yearOf(call.args[0]);
  const Date start = fiscalStart(s, year);
  const Ledger& ledger = s.ledger();
  const BalanceSheet sheet = balanceSheet(ledger, start);
  Json proposals = Json::array();
  if (s.can(Permission::financeWrite)) {
    // The number is the proposal's position, counted from 0. bookClosing fetches the list again
    // and selects by the same position, so closingProposalsFor must keep its order between the two
    // calls.
    int nr = 0;
    for (const ClosingProposal& p : s.closingProposalsFor(year))
      proposals.push_back(Json{{"nr", nr++},
                               {"soll", p.booking.account},
                               {"haben", p.booking.counter},
                               {"betrag", amt(p.booking.amount)},
                               {"text", p.booking.text},
                               {"begruendung", p.reason}});
  }
  // Accounts the balance sheet could not place are reported with their balances instead of being
  // dropped.
  Json unassigned = Json::array();
  for (const auto& [account, balance] : sheet.unassigned)
    unassigned.push_back(Json{{"konto", account}, {"saldo", amt(balance)}});
  return {.value = Json{{"jahr", year},
                        {"stichtag", _ymd(sheet.date)},
                        {"hinweis", "vorläufig, Zuordnung und Bewertung mit der Kanzlei abstimmen"},
                        {"vorschlaege", proposals},
                        {"aktiva", statementRows(sheet.assets)},
                        {"passiva", statementRows(sheet.liabilities)},
                        {"summeAktiva", amt(sheet.assetTotal())},
                        {"summePassiva", amt(sheet.liabilityTotal())},
                        {"differenz", amt(sheet.difference())},
                        {"jahresergebnis", amt(sheet.result)},
                        {"ohnePosition", unassigned},
                        {"guv", statementRows(profitAndLoss(ledger, start))}}};
}

// Books the proposals whose numbers, as shown by closingView, are listed in "nr".
ApiReply bookClosing(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::financeWrite)) return ApiReply::error(403, kNoFinanceRight);
  const int year = yearOf(call.args[0]);
  const Json body = _mapOrEmpty(call.body);
  const std::vector<ClosingProposal> all = s.closingProposalsFor(year);
  std::vector<ClosingProposal> chosen;
  const Json& numbers = _get(body, "nr");
  // Without "nr", all proposals are booked; an empty list, in contrast, selects none.
  if (numbers.is_null()) {
    chosen = all;
  } else {
    if (!numbers.is_array()) throw FormatError("nr: Liste erwartet");
    // The set drops repeated numbers, so no proposal is booked twice. With four proposals, [2, 0,
    // 2, 9] selects 0 and 2; 9 is outside the list and is skipped without an error.
    std::set<std::int64_t> picked;
    for (const Json& n : numbers) {
      if (!n.is_number()) throw FormatError("nr: Zahlen erwartet");
      const double d = n.get<double>();
      // Far outside the list selects nothing, whatever the cast would make of it.
      if (d > -1 && d < static_cast<double>(all.size()))
        picked.insert(static_cast<std::int64_t>(d));
    }
    // Walking through the proposals instead of the request keeps them in their own order, whatever
    // order the caller used.
    for (std::size_t i = 0; i < all.size(); ++i)
      if (picked.contains(static_cast<std::int64_t>(i))) chosen.push_back(all[i]);
  }
  // All are checked before the first is written: a refusal books none (the
  // one-by-one saving left the earlier ones booked).
  return {.value = Json{{"gebucht", s.bookClosing(chosen)}}};
}

}  // namespace

// Handlers with "{jahr}" in their path read it as call.args[0] through yearOf.
std::vector<Route> controllingRoutes() {
  return {
      {47, "GET", {"controlling", "ergebnis"}, results, nullptr, {"von", "bis", "nach"}},
      {48, "GET", {"controlling", "plan", "{jahr}"}, getPlan},
      {49, "PUT", {"controlling", "plan", "{jahr}"}, putPlan},
      {50, "GET", {"controlling", "liquiditaet"}, liquidity, nullptr, {"kontostand", "plan"}},
      {51, "GET", {"controlling", "kennzahlen"}, keyFigureList, nullptr, {"von", "bis"}},
      {52, "GET", {"abschluss", "{jahr}"}, closingView},
      {53, "POST", {"abschluss", "{jahr}", "buchen"}, bookClosing},
  };
}

}  // namespace korvane::api
