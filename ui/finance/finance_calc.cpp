/*
 * Turns the cost figures of projects into formatted table rows and offers them to QML. A change of
 * the store context or a signal from it leads to rebuild, which copies the store's lists, has
 * projectCalcs compute the figures and passes them through calcRows. The rows are rebuilt whole
 * each time, and changed tells the view to read them again.
 */
#include "ui/finance/finance_calc.h"

#include <algorithm>

#include "core/src/base/money.h"
#include "data/src/store.h"
#include "ui/common/qstr.h"

namespace korvane::ui {

std::string plainHours(const Decimal& hours) {
  // A negative scale is raised to zero, so toFixed is not asked for fewer than no decimals.
  std::string s = hours.toFixed(std::max(0, hours.significantScale()));
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    // Zeros go only behind a point: 12.50 gives 12.5 and 8.00 gives 8, while 100 stays 100.
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

std::vector<CalcRow> calcRows(std::vector<ProjectCalc> calcs) {
  std::stable_sort(calcs.begin(), calcs.end(), [](const ProjectCalc& a, const ProjectCalc& b) {
    // The operands are swapped for descending order; projects with equal billed net keep their
    // incoming order.
    return b.invoicedNet < a.invoicedNet;
  });
  std::vector<CalcRow> out;
  for (const ProjectCalc& c : calcs) {
    const Decimal expenses = c.expenseTotal();
    const Decimal margin = c.invoicedNet - (expenses + c.labourCost);
    // Without a percentage the row shows a dash instead of a number.
    const auto percent = c.marginPercent();
    out.push_back({.project = c.project ? c.project->name : std::string(),
                   .order = fmtDe(c.orderNet) + " €",
                   .billed = fmtDe(c.invoicedNet) + " €",
                   .expenses = fmtDe(expenses) + " €",
                   .hours = plainHours(c.hours),
                   .labour = fmtDe(c.labourCost) + " €",
                   .margin = fmtDe(margin) + " €",
                   .percent = percent ? fmtDe(*percent) : std::string("–"),
                   .negative = margin.sign() < 0});
  }
  return out;
}

void ProjectCalcPageModel::setStoreContext(StoreContext* context) {
  if (context_ == context) return;
  // The old context must be cut off first, or its changes would still trigger rebuilds here.
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) connect(context_, &StoreContext::changed, this, &ProjectCalcPageModel::rebuild);
  emit storeContextChanged();
  rebuild();
}

void ProjectCalcPageModel::rebuild() {
  // Cleared before the store is checked, so losing the store leaves an empty table and not old
  // figures.
  rows_.clear();
  Store* s = context_ ? context_->store() : nullptr;
  if (s) {
    const std::vector<Project> projects(s->projects.begin(), s->projects.end());
    const std::vector<SalesDoc> docs(s->docs.begin(), s->docs.end());
    const std::vector<Expense> expenses(s->expenses.begin(), s->expenses.end());
    std::vector<Employee> employees;
    // Without the right to read personnel data the hours of employees stay out.
    if (s->can(Permission::personnelRead))
      employees.assign(s->employees.begin(), s->employees.end());
    for (const CalcRow& r : calcRows(projectCalcs(s->books(), projects, docs, expenses, employees)))
      rows_.push_back(QVariantMap{{"project", qstr(r.project)},
                                  {"order", qstr(r.order)},
                                  {"billed", qstr(r.billed)},
                                  {"expenses", qstr(r.expenses)},
                                  {"hours", qstr(r.hours)},
                                  {"labour", qstr(r.labour)},
                                  {"margin", qstr(r.margin)},
                                  {"percent", qstr(r.percent)},
                                  {"negative", r.negative}});
  }
  emit changed();
}

}  // namespace korvane::ui
