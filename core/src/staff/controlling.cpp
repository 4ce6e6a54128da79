#include "core/src/staff/controlling.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <unordered_map>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/base/text.h"
#include "core/src/sales/books.h"
#include "core/src/staff/staff_calc.h"

namespace korvane {

// ---- Project calculation ----

Decimal ProjectCalc::expenseTotal() const {
  Decimal sum;
  for (const auto& [category, amount] : expensesByCategory) sum += amount;
  return sum;
}

std::optional<Decimal> ProjectCalc::revenuePerHour() const {
  if (hours.isZero()) return std::nullopt;
  return exactOrCut(invoicedNet, hours, 2);
}

std::optional<Decimal> ProjectCalc::marginPercent() const {
  if (invoicedNet.isZero()) return std::nullopt;
  Decimal left = invoicedNet - (expenseTotal() + labourCost);
  return roundHalfUp(exactOrCut(left * 100, invoicedNet, 6), 1);
}

namespace {

struct StaffFigures {
  Decimal hours;
  Decimal cost;
  Decimal unbilled;
};

bool isReversal(DocType t) { return t == DocType::creditNote || t == DocType::cancellation; }

}  // namespace

std::vector<ProjectCalc> projectCalcs(const Books& books, const std::vector<Project>& projects,
                                      const SalesDocs& documents,
                                      const std::vector<Expense>& expenses,
                                      const std::vector<Employee>& employees) {
  std::unordered_map<std::string, StaffFigures> staffByProject;
  const Staff staff{.state = books.company.state};
  for (const Employee& e : employees) {
    std::optional<Decimal> cost = staff.hourlyCost(e);
    for (const auto& [projectId, hours] : staff.hoursByProject(e)) {
      StaffFigures& f = staffByProject[projectId];
      f.hours += hours;
      if (cost) f.cost += hours * *cost;
    }
    for (const WorkTime& w : e.times)
      if (w.projectId && !w.docId) staffByProject[*w.projectId].unbilled += w.workedHours();
  }

  std::unordered_map<std::string_view, std::vector<const SalesDoc*>> docsByProject;
  for (const SalesDoc& d : documents)
    if (d.projectId && d.finalizedAt) docsByProject[*d.projectId].push_back(&d);
  std::unordered_map<std::string_view, std::vector<const Expense*>> expensesByProject;
  for (const Expense& e : expenses)
    if (e.projectId) expensesByProject[*e.projectId].push_back(&e);

  std::vector<ProjectCalc> out;
  out.reserve(projects.size());
  for (const Project& p : projects) {
    ProjectCalc c;
    c.project = &p;
    Decimal invoiced, open, confirmed, offered;
    if (auto it = docsByProject.find(p.id); it != docsByProject.end()) {
      for (const SalesDoc* d : it->second) {
        if (isInvoiceLike(d->type)) {
          // A cancelled invoice counts as the VAT return counts it: its
          // cancellation invoice takes it out again.
          Decimal net = books.netOf(*d) * books.periodShare(*d);
          invoiced += isReversal(d->type) ? -net : net;
          open += books.openOf(*d);
        } else if (d->status != DocStatus::cancelled) {
          if (d->type == DocType::orderConfirmation) confirmed += books.netOf(*d);
          if (d->type == DocType::offer) offered += books.netOf(*d);
        }
      }
    }
    if (!confirmed.isZero()) {
      c.orderNet = confirmed;
    } else if (!offered.isZero()) {
      c.orderNet = offered;
    } else {
      Decimal positions;
      for (const ProjectPosition& pos : p.positions) positions += pos.quantity * pos.unitPrice;
      c.orderNet = roundHalfUp(positions, 2);
    }

    if (auto it = expensesByProject.find(p.id); it != expensesByProject.end()) {
      for (const Expense* e : it->second)
        for (const ExpenseLine& l : e->lines) {
          auto slot = std::find_if(c.expensesByCategory.begin(), c.expensesByCategory.end(),
                                   [&](const auto& entry) { return entry.first == l.category; });
          if (slot == c.expensesByCategory.end())
            c.expensesByCategory.emplace_back(l.category, l.net);
          else
            slot->second += l.net;
        }
    }

    Decimal entryHours, unbilledEntries;
    for (const TimeEntry& t : p.timeEntries) {
      entryHours += t.hours;
      if (!t.docId) unbilledEntries += t.hours;
    }
    StaffFigures s;
    if (auto it = staffByProject.find(p.id); it != staffByProject.end()) s = it->second;
    c.hours = entryHours + s.hours;
    c.unbilledHours = unbilledEntries + s.unbilled;
    c.labourCost = roundHalfUp(entryHours * p.hourlyCost.value_or(Decimal()) + s.cost, 2);
    c.invoicedNet = roundHalfUp(invoiced, 2);
    c.openGross = open;
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<DocLine> timeEntryLines(const std::vector<TimeEntry>& entries,
                                    const Decimal& hourlyRate, TaxKey taxKey) {
  std::map<std::string, std::vector<const TimeEntry*>> groups;
  for (const TimeEntry& t : entries)
    if (!t.docId) groups[t.date.toIso() + "|" + t.activity].push_back(&t);
  std::vector<DocLine> out;
  for (const auto& [key, group] : groups) {
    const TimeEntry& first = *group.front();
    std::vector<std::string> persons;
    Decimal hours;
    for (const TimeEntry* t : group) {
      hours += t->hours;
      if (!t->person.empty() &&
          std::find(persons.begin(), persons.end(), t->person) == persons.end())
        persons.push_back(t->person);
    }
    DocLine line;
    line.kind = LineKind::item;
    line.oz = "";
    line.name = "Arbeitsstunden" + (first.activity.empty() ? "" : ": " + first.activity);
    line.description = "am " + dateDe(first.date);
    for (std::size_t i = 0; i < persons.size(); ++i) line.description += ", " + persons[i];
    line.quantity = hours;
    line.unitCode = "HUR";
    line.price = hourlyRate;
    line.taxKey = taxKey;
    line.discountPercent = 0;
    line.optional = false;
    out.push_back(std::move(line));
  }
  return out;
}

// ---- Liquidity forecast ----

Decimal CashWeek::inflow() const {
  Decimal sum;
  for (const CashFlowItem& i : items)
    if (i.amount.sign() > 0) sum += i.amount;
  return sum;
}

Decimal CashWeek::outflow() const {
  Decimal sum;
  for (const CashFlowItem& i : items)
    if (i.amount.sign() < 0) sum += i.amount;
  return sum;
}

std::vector<Date> _occurrences(const Date& first, std::int64_t months, std::int64_t days,
                               const std::optional<Date>& end, const Date& from, const Date& to) {
  std::vector<Date> out;
  const int step = static_cast<int>(std::clamp<std::int64_t>(months, 1, 1200));
  Date current = first;
  for (int round = 0; round < 500 && current < to && !(end && *end < current); ++round) {
    if (!(current < from)) out.push_back(current);
    current = days < 1 ? first.addMonths((round + 1) * step) : current.addDays(days);
  }
  return out;
}

std::vector<CashWeek> liquidityForecast(const Books& books, const SalesDocs& documents,
                                        const std::vector<Expense>& expenses,
                                        const Decimal& openingBalance, const LocalDateTime& start,
                                        const std::vector<RecurringPlan>& recurringPlans,
                                        const std::vector<RecurringExpense>& recurringExpenses,
                                        int weeks) {
  const Date today = _day(start);
  const Date monday = today.addDays(-(today.weekday() - 1));
  const Date windowEnd = monday.addDays(7 * static_cast<std::int64_t>(std::max(weeks, 0)));
  // Items go to their day of the window in the order they arise, so those of
  // one day keep that order; an item after the window belongs to no week.
  const std::size_t dayCount = 7 * static_cast<std::size_t>(std::max(weeks, 0));
  std::vector<std::vector<CashFlowItem>> byDay(dayCount);
  auto place = [&](CashFlowItem item) {
    std::int64_t offset = item.date.days() - monday.days();
    if (offset >= 0 && static_cast<std::size_t>(offset) < dayCount)
      byDay[static_cast<std::size_t>(offset)].push_back(std::move(item));
  };
  auto notBefore = [&](const Date& d) { return d < today ? today : d; };

  for (const SalesDoc& d : documents) {
    Decimal open = books.openOf(d);
    if (open.sign() <= 0) continue;
    Date due = notBefore(_day(d.dueDate ? *d.dueDate : d.date));
    if (!(due < windowEnd)) continue;
    place({due, std::move(open), CashFlowKind::receivable, d.displayNumber() + " " + d.buyerName});
  }
  for (const Expense& e : expenses) {
    Decimal open = e.open();
    if (open.sign() <= 0) continue;
    Date due = e.dueDate ? _day(*e.dueDate) : _day(e.date).addDays(14);
    place({notBefore(due), -open, CashFlowKind::payable,
           std::string(trimSpace(e.supplierName + " " + e.documentNumber))});
  }
  for (const RecurringPlan& plan : recurringPlans) {
    if (!plan.active) continue;
    Invoice inv = books.toInvoice(plan.template_);
    Decimal gross = inv.taxBasisTotal() + inv.taxTotal();
    std::optional<Date> end =
        plan.endDate ? std::optional<Date>(_day(*plan.endDate)) : std::nullopt;
    for (const Date& occurrence : _occurrences(_day(plan.nextDate), plan.intervalMonths,
                                               plan.intervalDays, end, today, windowEnd)) {
      Date day = plan.template_.dueDate ? occurrence
                                        : occurrence.addDays(books.company.defaultPaymentDays);
      place({day, gross, CashFlowKind::recurringIncome, plan.name});
    }
  }
  for (const RecurringExpense& r : recurringExpenses) {
    if (!r.active) continue;
    Decimal gross;
    for (const ExpenseLine& l : r.template_.lines) gross += l.gross();
    std::optional<Date> end = r.endDate ? std::optional<Date>(_day(*r.endDate)) : std::nullopt;
    for (const Date& occurrence :
         _occurrences(_day(r.nextDate), r.intervalMonths, 0, end, today, windowEnd))
      place({occurrence, -gross, CashFlowKind::recurringExpense, r.name});
  }
  // From the month before the first Monday's month: its VAT is paid on the 10th.
  std::vector<std::pair<Date, Date>> months;  // first day, first day of the next
  for (Date m = Date{monday.year, monday.month, 1}.addMonths(-1); m < windowEnd;
       m = m.addMonths(1)) {
    const Date next = m.addMonths(1);
    const Date payDay{next.year, next.month, 10};
    if (!(payDay < today) && payDay < windowEnd) months.emplace_back(m, next);
  }
  if (!months.empty()) {
    // Each month's return sees only the documents that can count in it
    // (dated or paid in the month): the figures are those of a return over
    // all records, without reading every document once per month.
    std::vector<std::vector<SalesDoc>> monthDocs(months.size());
    const Date firstMonth = months.front().first, end = months.back().second;
    auto monthOf = [&](const LocalDateTime& t) -> std::optional<std::size_t> {
      const Date d = t.date();
      if (d < firstMonth || !(d < end)) return std::nullopt;
      return static_cast<std::size_t>((d.year - firstMonth.year) * 12 + d.month - firstMonth.month);
    };
    for (const SalesDoc& d : documents) {
      if (!d.finalizedAt || !isInvoiceLike(d.type)) continue;
      std::size_t last = months.size();
      auto add = [&](std::optional<std::size_t> i) {
        if (!i || *i == last) return;
        if (monthDocs[*i].empty() || monthDocs[*i].back().id != d.id) monthDocs[*i].push_back(d);
        last = *i;
      };
      add(monthOf(d.date));
      for (const Payment& p : d.payments) add(monthOf(p.date));
    }
    std::vector<std::vector<Expense>> monthExpenses(months.size());
    for (const Expense& e : expenses)
      if (auto i = monthOf(e.date)) monthExpenses[*i].push_back(e);
    for (std::size_t i = 0; i < months.size(); ++i) {
      const auto& [m, next] = months[i];
      if (monthDocs[i].empty() && monthExpenses[i].empty()) continue;
      Decimal payable = books.vatReturn(monthDocs[i], monthExpenses[i], m, next).payable();
      if (payable.isZero()) continue;
      place({Date{next.year, next.month, 10}, -payable, CashFlowKind::vat,
             fmt::format("Umsatzsteuer {:02d}/{} (geschätzt)", m.month, m.year)});
    }
  }

  std::vector<CashWeek> out(dayCount / 7);
  Decimal balance = openingBalance;
  for (std::size_t j = 0; j < out.size(); ++j) {
    CashWeek& w = out[j];
    w.start = monday.addDays(7 * static_cast<std::int64_t>(j));
    for (std::size_t d = 7 * j; d < 7 * j + 7; ++d)
      for (CashFlowItem& i : byDay[d]) {
        balance += i.amount;
        w.items.push_back(std::move(i));
      }
    w.balance = balance;
  }
  return out;
}

}  // namespace korvane
