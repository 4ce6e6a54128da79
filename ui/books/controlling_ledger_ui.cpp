/*
 * Turns the store's ledger into the rows and texts of a tabbed page, and edits yearly budgets and
 * cost centres on working copies. On the page, a setter that changes an input ends in rebuild(),
 * which clears the rows, computes just the shown tab and emits `changed` for the bound properties;
 * nothing is computed before componentComplete() or without a store. The two editors take another
 * path: start() fills a copy, the setters alter that copy, and save() hands it to the store and
 * emits `finished` once the store has taken it.
 */
#include "ui/books/controlling_ledger_ui.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "data/src/store.h"
#include "ui/books/books_common.h"
#include "ui/common/common.h"
#include "ui/common/qstr.h"
#include "ui/common/store_call.h"

namespace korvane::ui {

// The year is named after the calendar year it begins in. The clamp moves a start month outside 1
// to 12 to the nearest valid one, so 0 counts as January. Year 2025 with start month 4 gives
// 2025-04-01 to 2026-03-31: twelve months on, then one day back, which needs no table of month
// lengths.
std::pair<Date, Date> fiscalYear(int year, int startMonth) {
  const Date start{year, std::clamp(startMonth, 1, 12), 1};
  return {start, start.addMonths(12).addDays(-1)};
}

// Amounts in euros keep their cents. Other units lose a ",00" but keep any other fraction, so 12
// becomes "12" while 45.3 stays "45,30".
std::string kpiValue(const Kpi& kpi) {
  if (!kpi.value) return "–";
  if (kpi.unit == "€") return fmtDe(*kpi.value) + " €";
  std::string text = fmtDe(*kpi.value);
  if (const auto at = text.find(",00"); at != std::string::npos) text.erase(at, 3);
  return text + " " + kpi.unit;
}

std::vector<CostCenter> proposedCostCenters() {
  return {{"100", "Köln"}, {"200", "Bonn"}, {"900", "Verwaltung"}, {"910", "Fahrzeuge"}};
}

// ---- the page ----

void ControllingPageState::componentComplete() {
  // QML assigns the properties one by one while it creates the object. rebuild() returns early
  // until this flag is set, so the first computation runs with the initial values in place.
  complete_ = true;
  rebuild();
}

// The old context is disconnected first; its `changed` would otherwise go on triggering rebuilds
// here. Null is allowed and leaves the page with empty lists.
void ControllingPageState::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) connect(context_, &StoreContext::changed, this, &ControllingPageState::rebuild);
  emit storeContextChanged();
  rebuild();
}

// Zero marks "no year chosen yet", which rebuild() replaces with the current year, so only
// positive years are accepted. The `changed` signal comes from rebuild().
void ControllingPageState::setYear(int year) {
  if (year == year_ || year <= 0) return;
  year_ = year;
  rebuild();
}

void ControllingPageState::setTab(int tab) {
  if (tab == tab_) return;
  tab_ = tab;
  rebuild();
}

void ControllingPageState::setByCostCenter(bool on) {
  if (on == byCostCenter_) return;
  byCostCenter_ = on;
  rebuild();
}

// Takes the grouping as an argument instead of the page's toggle and computes afresh from the
// ledger, so it also answers while another tab is shown and costRows_ is empty. Without a store
// the list is empty.
std::vector<CostResult> ControllingPageState::results(bool byCostCenter) const {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return {};
  const auto [start, end] = fiscalYear(year_, static_cast<int>(s->company().fiscalYearStartMonth));
  return resultsByCost(s->ledger(), start, end, byCostCenter);
}

void ControllingPageState::rebuild() {
  if (!complete_) return;
  Store* s = context_ ? context_->store() : nullptr;
  // The lists and flags are cleared before the store is checked, so neither a closed store nor a
  // tab that is no longer shown leaves old rows behind.
  years_.clear();
  costRows_.clear();
  kpiRows_.clear();
  planRows_.clear();
  cashRows_.clear();
  kpiHint_.clear();
  canEditCenters_ = canEditPlan_ = canCopyLastYear_ = false;
  if (!s) {
    emit changed();
    return;
  }
  const LocalDateTime now = context_->now();
  if (year_ == 0) year_ = now.date().year;
  // The set sorts the years and drops duplicates. With today in 2025 and budgets for 2021 and
  // 2025, the choice is 2021, 2024, 2025, 2026.
  std::set<int> years{now.date().year - 1, now.date().year, now.date().year + 1};
  for (const auto& [y, plan] : s->budgets) years.insert(static_cast<int>(y));
  for (int y : years)
    years_ << QVariantMap{{"value", y}, {"label", "Wirtschaftsjahr " + QString::number(y)}};
  canEditCenters_ = s->can(Permission::settingsWrite);
  const auto [start, end] = fiscalYear(year_, static_cast<int>(s->company().fiscalYearStartMonth));
  // Only the shown tab computes.
  if (tab_ == 0) {
    // Number to name, for the titles below. Projects without a number are left out, because an
    // empty key stands for amounts without an assignment.
    std::map<std::string, std::string> names;
    if (byCostCenter_) {
      for (const CostCenter& c : s->company().costCenters) names[c.number] = c.name;
    } else {
      for (const Project& p : s->projects)
        if (!p.number.empty()) names[p.number] = p.name;
    }
    for (const CostResult& r : resultsByCost(s->ledger(), start, end, byCostCenter_)) {
      // A key from the ledger may have no entry in the map; the row is still shown, with its
      // number and no name.
      const auto name = names.find(r.key);
      const std::string title =
          r.key.empty() ? "(ohne Zuordnung)"
                        : r.key + " " + (name == names.end() ? std::string() : name->second);
      const std::string subtitle = "Erlöse " + fmtDe(r.revenue()) + " € · Material/Fremdleistung " +
                                   fmtDe(r.material()) + " € · übrige Kosten " +
                                   fmtDe(r.otherCosts()) + " €";
      costRows_ << QVariantMap{{"key", qstr(r.key)},
                               {"title", qstr(title)},
                               {"subtitle", qstr(subtitle)},
                               {"result", qstr(fmtDe(r.result()) + " €")},
                               {"negative", r.result().sign() < 0}};
    }
  } else if (tab_ == 1) {
    buildPlan(*s, start);
  } else if (tab_ == 2) {
    buildCash(*s);
  } else if (tab_ == 3) {
    const Date today = now.date();
    // In a running year the figures stop at today, in a finished one at its last day: calendar
    // year 2024 seen on 2025-03-10 is shown as of 2024-12-31.
    const Date asOf = today < end ? today : end;
    kpiHint_ = qstr("Stand " + dateDe(asOf) +
                    ", aus dem Hauptbuch (mit Vorschau) und den Projekten. Vorläufig, vor "
                    "Abschlussbuchungen.");
    for (const Kpi& k : keyFigures(s->ledger(), start, asOf, s->orderBacklog()))
      kpiRows_ << QVariantMap{
          {"title", qstr(k.name)}, {"subtitle", qstr(k.explanation)}, {"value", qstr(kpiValue(k))}};
  }
  emit changed();
}

// Counts months only, the day plays no part. From a start in April 2024, a day in February 2025
// gives 12 + 2 - 4 = 10. The clamp folds earlier dates into -1 and later ones into 11.
int monthIndex(const Date& start, const Date& today) {
  const int i = (today.year - start.year) * 12 + today.month - start.month;
  return std::clamp(i, -1, 11);
}

void ControllingPageState::setIncludePlan(bool on) {
  if (on == includePlan_) return;
  includePlan_ = on;
  rebuild();
}

// The typed value survives later rebuilds, until the next call replaces it or, with a text that
// gives no number, drops it.
void ControllingPageState::setBalance(const QString& text) {
  override_ = parseDecimal(ss(text.trimmed()));
  rebuild();
}

// A year without a stored plan is compared with an empty one, so its actual amounts still appear.
// The month position tells planVsActual how far the year has run: a start in April and today in
// June give 2.
void ControllingPageState::buildPlan(Store& s, const Date& start) {
  const auto stored = s.budgets.find(year_);
  const BudgetPlan plan = stored != s.budgets.end() ? stored->second : BudgetPlan{.year = year_};
  const MonthlyAmounts actual = actualByMonth(s.ledger(), start);
  const int month = monthIndex(start, context_->now().date());
  for (const PlanRow& r : planVsActual(plan, actual, month)) {
    const Decimal variance = r.variance();
    planRows_ << QVariantMap{
        {"title", qstr(r.zeile)},
        {"subtitle", qstr("Plan bis heute " + fmtDe(r.planBisHeute) + " € · Ist " + fmtDe(r.ist) +
                          " € · Plan Jahr " + fmtDe(r.planJahr) + " € · Hochrechnung " +
                          fmtDe(r.hochrechnung) + " €")},
        {"variance", qstr(fmtDe(variance) + " €")},
        {"negative", variance.sign() < 0},
        {"total", r.ergebnis}};
  }
  canEditPlan_ = s.can(Permission::financeWrite);
  canCopyLastYear_ = canEditPlan_ && plan.isEmpty() && !s.budgets.count(year_ - 1);
}

// The actual amounts of the preceding fiscal year become the plan: for a year starting 2025-04-01
// they are read from 2024-04-01 on. Nothing is rebuilt here; the page follows the context's
// `changed`.
void ControllingPageState::copyLastYear() {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return;
  const auto [start, end] = fiscalYear(year_, static_cast<int>(s->company().fiscalYearStartMonth));
  BudgetPlan plan{.year = year_};
  for (const auto& [group, months] : actualByMonth(s->ledger(), start.addMonths(-12)))
    plan.values.emplace_back(group, months);
  storeCall(context_, [&] { s->saveBudget(plan); });
}

void ControllingPageState::buildCash(Store& s) {
  const LocalDateTime now = context_->now();
  // Sums today's balances of the chart's bank and cash accounts. It is the default only: a typed
  // balance takes its place as the starting point.
  Decimal ledgerBalance;
  for (const LedgerAccount& a : AccountChart::of(s.company(), s.contacts).all())
    if (a.function == AccountFunction::bank || a.function == AccountFunction::cash)
      ledgerBalance += s.ledger().balanceAt(a.number, now.date());
  const Decimal start = override_.value_or(ledgerBalance);
  balance_ = qstr(start.toString());
  std::vector<BudgetPlan> plans;
  // The plans of every stored year go in, since the months ahead can reach into the next fiscal
  // year. With the option off the list stays empty and no budget is counted.
  if (includePlan_)
    for (const auto& [year, plan] : s.budgets) plans.push_back(plan);
  const std::vector<Expense> expenses(s.expenses.begin(), s.expenses.end());
  const std::vector<RecurringPlan> recurring(s.plans.begin(), s.plans.end());
  const std::vector<RecurringExpense> recurringExpenses(s.recurringExpenses.begin(),
                                                        s.recurringExpenses.end());
  // Optional rather than zero, so the first month sets the minimum: balances of 900, 400 and 700
  // give 400, where a start at zero would stay at 0. Without any month the starting balance stands
  // in.
  std::optional<Decimal> low;
  // The books' own list of the documents: no copy, their open amounts cached.
  for (const CashMonth& m : liquidityByMonth(s.books(), s.books().documents(), expenses, start, now,
                                             plans, recurring, recurringExpenses)) {
    std::string title =
        "Eingänge " + fmtDe(m.eingaenge) + " € · Ausgänge " + fmtDe(m.ausgaenge) + " €";
    if (!m.plan.isZero()) title += " · Plan " + fmtDe(m.plan) + " €";
    cashRows_ << QVariantMap{{"month", QString("%1/%2")
                                           .arg(m.monat.month, 2, 10, QChar('0'))
                                           .arg(m.monat.year, 4, 10, QChar('0'))},
                             {"title", qstr(title)},
                             {"balance", qstr(fmtDe(m.stand) + " €")},
                             {"negative", m.stand.sign() < 0}};
    if (!low || m.stand < *low) low = m.stand;
  }
  lowest_ = qstr("Tiefster Stand: " + eur(low.value_or(start)));
  lowestNegative_ = low.value_or(start).sign() < 0;
}

// ---- the annual plan ----

void BudgetPlanModel::setStoreContext(StoreContext* context) {
  // Unlike the page, the editor does not listen to the context's `changed`: a change in the store
  // must not overwrite entries in progress. The stored plan is read in start() only.
  if (context == context_) return;
  context_ = context;
  emit storeContextChanged();
}

QString BudgetPlanModel::title() const {
  return "Jahresplan " + QString::number(work_.year) + " (netto)";
}

// The plan holds monthly amounts, so the yearly value is their sum. A sum of zero is given as an
// empty text, which leaves the field blank instead of showing a 0.
QVariantList BudgetPlanModel::rows() const {
  QVariantList out;
  for (const auto& g : kBwaGroups) {
    if (g.value == BwaGroup::none) continue;
    Decimal sum;
    for (const Decimal& m : work_.monthsOf(g.value)) sum += m;
    out << QVariantMap{{"group", qstr(g.name)},
                       {"label", qstr(g.label)},
                       {"value", sum.isZero() ? QString() : qstr(sum.toString())}};
  }
  return out;
}

void BudgetPlanModel::start(int year) {
  Store* s = context_ ? context_->store() : nullptr;
  work_ = BudgetPlan{.year = year};
  // A copy through the JSON form: cancelling changes nothing.
  if (s)
    if (const auto stored = s->budgets.find(year); stored != s->budgets.end())
      work_ = BudgetPlan::fromJson(stored->second.toJson());
  emit changed();
}

// A name that maps to no group is ignored, and a negative value counts as zero. `changed` is not
// emitted, so the rows are not read again while the user types.
void BudgetPlanModel::setValue(const QString& group, const QString& text) {
  const BwaGroup g = bwaGroupFromName(ss(group));
  if (g == BwaGroup::none) return;
  const Decimal value = parseDecimal(ss(text.trimmed())).value_or(Decimal());
  work_.spread(g, value.sign() < 0 ? Decimal() : value);
}

bool BudgetPlanModel::save() {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return false;
  // A refused save leaves work_ as it is, so the user can correct it and try again; `finished` is
  // emitted only after success.
  if (!storeCall(context_, [&] { s->saveBudget(work_); })) return false;
  emit finished();
  return true;
}

// ---- the cost centres ----

void CostCentersModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  context_ = context;
  emit storeContextChanged();
}

QVariantList CostCentersModel::rows() const {
  QVariantList out;
  for (const CostCenter& c : work_)
    out << QVariantMap{{"number", qstr(c.number)}, {"name", qstr(c.name)}};
  return out;
}

// The proposals are only put into the working list. They reach the company's data with save(), and
// leaving the editor before that stores nothing.
void CostCentersModel::start() {
  Store* s = context_ ? context_->store() : nullptr;
  work_.clear();
  if (s) work_ = s->company().costCenters;
  if (work_.empty()) work_ = proposedCostCenters();
  emit changed();
}

// The row comes from the view, so a position outside the list is ignored. No `changed` here: the
// number of rows stays the same and the field already shows the text.
void CostCentersModel::setNumber(int row, const QString& text) {
  if (row < 0 || row >= static_cast<int>(work_.size())) return;
  work_[static_cast<std::size_t>(row)].number = ss(text.trimmed());
}

void CostCentersModel::setName(int row, const QString& text) {
  if (row < 0 || row >= static_cast<int>(work_.size())) return;
  work_[static_cast<std::size_t>(row)].name = ss(text);
}

void CostCentersModel::removeRow(int row) {
  if (row < 0 || row >= static_cast<int>(work_.size())) return;
  work_.erase(work_.begin() + row);
  // Removing a row shifts the positions behind it, so the view has to read the rows again before
  // it passes the next index.
  emit changed();
}

void CostCentersModel::addRow() {
  work_.push_back({});
  emit changed();
}

bool CostCentersModel::save() {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return false;
  if (!storeCall(context_, [&] { s->saveCostCenters(work_); })) return false;
  emit finished();
  return true;
}

void openControllingPage(QQuickItem* page) { pushPage(page, "ControllingPage.qml"); }

}  // namespace korvane::ui
