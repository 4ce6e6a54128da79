#pragma once

// The controlling view of the ledger: results per project or cost centre,
// the key figures of a period, the budget plan of a fiscal year against the
// actual figures, and the twelve-month liquidity outlook. Pure functions.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/base/json.h"
#include "core/src/ledger/ledger.h"
#include "core/src/ledger/reports.h"
#include "core/src/model/expense.h"
#include "core/src/model/recurring_expense.h"
#include "core/src/model/recurring_plan.h"
#include "core/src/model/sales_doc.h"

namespace korvane {

class Books;

// ---- Results per project or cost centre ----

struct CostResult {
  std::string key{};  // KOST1 or KOST2 of the postings, "" for those without
  std::map<BwaGroup, Decimal> totals{};

  Decimal of(BwaGroup group) const;
  // Gives the group's new total.
  Decimal add(BwaGroup group, const Decimal& amount);

  Decimal revenue() const;  // with other income
  Decimal material() const { return of(BwaGroup::material); }
  // Personnel to other costs and interest; income tax stays out.
  Decimal otherCosts() const;
  Decimal contribution() const { return revenue() - material(); }
  Decimal result() const { return contribution() - otherCosts(); }
};

// Both days included; postings on or against the opening accounts stay out.
// Sorted by key, the empty key last.
std::vector<CostResult> resultsByCost(const Ledger& ledger, const Date& from, const Date& to,
                                      bool byCostCenter = false);

struct Kpi {
  std::string name{};
  std::optional<Decimal> value{};  // none when it cannot be computed
  std::string unit{};              // "€", "%" or "Tage"
  std::string explanation{};

  friend bool operator==(const Kpi&, const Kpi&) = default;
};

// The nine figures of the period, both days included. The order backlog is
// the caller's; it is only passed through.
std::vector<Kpi> keyFigures(const Ledger& ledger, const Date& from, const Date& to,
                            const Decimal& orderBacklog);

struct BudgetPlan {
  std::int64_t year = 0;  // the calendar year in which the fiscal year begins
  // Twelve amounts per group, position 0 the fiscal year's first month; the
  // groups in the order in which they were first set. A group without a
  // list counts as twelve zeros.
  std::vector<std::pair<BwaGroup, std::vector<Decimal>>> values{};

  // "year" must be a number; "values" may be missing; keys that name no
  // group are skipped. A "values" that is not an object, a list that is not
  // a list or an unreadable amount fails (TypeError or FormatError).
  static BudgetPlan fromJson(const Json& map);
  Json toJson() const;

  // RangeError for a month outside 0 to 11.
  void set(BwaGroup group, int month, const Decimal& amount);
  // A twelfth in every month, the rounding rest in the last one.
  void spread(BwaGroup group, const Decimal& yearTotal);
  // Every amount zero, also without groups.
  bool isEmpty() const;
  // Twelve zeros for a group without a list.
  std::vector<Decimal> monthsOf(BwaGroup group) const;
};

// Twelve amounts per group, position 0 the fiscal year's first month.
using MonthlyAmounts = std::map<BwaGroup, std::vector<Decimal>>;

// The ledger's actual figures of the fiscal year that begins on `yearStart`:
// credit less debit for the income groups, debit less credit for the rest;
// groups without postings are absent.
MonthlyAmounts actualByMonth(const Ledger& ledger, const Date& yearStart);

struct PlanRow {
  std::string zeile{};
  Decimal planBisHeute{};
  Decimal ist{};
  Decimal planJahr{};
  Decimal hochrechnung{};
  bool ergebnis = false;
  bool ertrag = false;

  // Positive is favourable, for income and cost rows alike.
  Decimal variance() const { return ertrag ? ist - planBisHeute : planBisHeute - ist; }

  friend bool operator==(const PlanRow&, const PlanRow&) = default;
};

// One row per group planned or booked, then "Ergebnis". `currentMonth` is
// the position of this month in the fiscal year, -1 before it begins.
std::vector<PlanRow> planVsActual(const BudgetPlan& plan, const MonthlyAmounts& actual,
                                  int currentMonth);

// ---- Liquidity by month ----

struct CashMonth {
  Date monat{};  // the first day
  Decimal eingaenge{};
  Decimal ausgaenge{};  // zero or below
  Decimal plan{};
  Decimal stand{};  // after the month

  friend bool operator==(const CashMonth&, const CashMonth&) = default;
};

// Twelve months from the month of `today`: the weekly forecast's items per
// month and, from the third month on, the cash result of the budget plan of
// the month's fiscal year, with the running balance.
std::vector<CashMonth> liquidityByMonth(const Books& books, const SalesDocs& documents,
                                        const std::vector<Expense>& expenses,
                                        const Decimal& startBalance, const LocalDateTime& today,
                                        const std::vector<BudgetPlan>& plans,
                                        const std::vector<RecurringPlan>& recurringPlans,
                                        const std::vector<RecurringExpense>& recurringExpenses);

}  // namespace korvane
