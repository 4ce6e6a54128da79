#pragma once

// Controlling figures: the post-calculation of projects (ordered, invoiced,
// open, expenses, hours and labour cost) and the weekly liquidity forecast.
// Pure functions over the records the caller passes.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/model/expense.h"
#include "core/src/model/project.h"
#include "core/src/model/recurring_expense.h"
#include "core/src/model/recurring_plan.h"
#include "core/src/model/sales_doc.h"
#include "core/src/model/staff.h"
#include "core/src/model/tax_key.h"

namespace korvane {

class Books;

// ---- Project calculation ----

struct ProjectCalc {
  const Project* project = nullptr;  // into the list given to projectCalcs
  Decimal orderNet{};     // order confirmations, else offers, else the bill of quantities
  Decimal invoicedNet{};  // rounded to cents
  Decimal openGross{};
  std::vector<std::pair<ExpenseCategory, Decimal>> expensesByCategory{};  // by first appearance
  Decimal hours{};
  Decimal labourCost{};  // rounded to cents
  Decimal unbilledHours{};

  Decimal expenseTotal() const;
  // Invoiced net per hour, cut to cents; none without hours.
  std::optional<Decimal> revenuePerHour() const;
  // What is left of the invoiced net after expenses and labour, in per cent
  // with one decimal; none without an invoiced net.
  std::optional<Decimal> marginPercent() const;
};

// One figure per project, in the order of `projects`. The documents and
// expenses are grouped by project once. `employees` are left empty for a
// user who may not read personnel data.
std::vector<ProjectCalc> projectCalcs(const Books& books, const std::vector<Project>& projects,
                                      const SalesDocs& documents,
                                      const std::vector<Expense>& expenses,
                                      const std::vector<Employee>& employees = {});

// One hours line per day and activity of the entries not yet billed, sorted
// by date and activity.
std::vector<DocLine> timeEntryLines(const std::vector<TimeEntry>& entries,
                                    const Decimal& hourlyRate, TaxKey taxKey);

// ---- Liquidity forecast ----

enum class CashFlowKind { receivable, payable, recurringIncome, recurringExpense, vat };

struct CashFlowItem {
  Date date{};
  Decimal amount{};  // inflow positive, outflow negative
  CashFlowKind kind = CashFlowKind::receivable;
  std::string label{};

  friend bool operator==(const CashFlowItem&, const CashFlowItem&) = default;
};

struct CashWeek {
  Date start{};                       // a Monday
  std::vector<CashFlowItem> items{};  // by date
  Decimal balance{};                  // after the week

  Decimal inflow() const;
  Decimal outflow() const;  // zero or below

  friend bool operator==(const CashWeek&, const CashWeek&) = default;
};

// The weeks from the Monday of the week of `start`: open receivables and
// payables (overdue ones today), recurring invoices and expenses as they
// fall due, and the estimated VAT payments on the 10th of each month.
std::vector<CashWeek> liquidityForecast(const Books& books, const SalesDocs& documents,
                                        const std::vector<Expense>& expenses,
                                        const Decimal& openingBalance, const LocalDateTime& start,
                                        const std::vector<RecurringPlan>& recurringPlans,
                                        const std::vector<RecurringExpense>& recurringExpenses,
                                        int weeks = 8);

// The days of a plan from `first` on, every `months` months on first's day
// (the month's last day when it is shorter) or every `days` days when that
// is 1 or more, up to `end` (inclusive) and before `to`; only those from
// `from` on are given. At most 500 steps are taken, counted from `first`.
std::vector<Date> _occurrences(const Date& first, std::int64_t months, std::int64_t days,
                               const std::optional<Date>& end, const Date& from, const Date& to);

}  // namespace korvane
