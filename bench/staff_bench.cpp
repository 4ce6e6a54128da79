// The staff year of a firm of 50, the project figures and the liquidity
// forecast over a large firm's records, and the to-do list's construction
// tax check.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/src/sales/books.h"
#include "core/src/staff/controlling.h"
#include "core/src/staff/holidays.h"
#include "core/src/staff/staff_calc.h"
#include "core/src/staff/staff_payroll.h"
#include "ui/shell/dashboard.h"

namespace {

using namespace korvane;

// Generates records in memory and times calculations over them. The staff benchmark builds its
// employees before its timed loop, while the other three share one large firm that is created on
// first use. The records follow from loop counters and fixed dates, so each run works on the same
// data. kStaff is both the calculator being timed and the source of the state whose holidays the
// generated working times leave out, so both sides go by the same state.
const Staff kStaff{.state = "Nordrhein-Westfalen"};
constexpr int kYear = 2026;

// 50 employees with every working day of the year recorded (about 230 after
// vacation and sick days), two vacations, sick days and twelve payslips.
std::vector<Employee> staffYear() {
  std::vector<Employee> out;
  for (int n = 0; n < 50; ++n) {
    Employee e;
    e.name = "Mitarbeiter " + std::to_string(n);
    e.personnelNumber = std::to_string(1000 + n);
    e.type = n % 10 == 0 ? EmploymentType::minijob : EmploymentType::fullTime;
    if (n % 10 == 0) e.hourlyWage = 14;
    Absence summer;
    summer.kind = AbsenceKind::vacation;
    // Starts on 6 to 10 July and covers 14 calendar days, as both ends count: 6 to 19 July for n =
    // 0.
    summer.from = Date{kYear, 7, 6 + n % 5};
    summer.to = summer.from.addDays(13);
    // Copied for its kind only; both dates are replaced below.
    Absence winter = summer;
    winter.from = Date{kYear, 12, 21};
    winter.to = Date{kYear, 12, 31};
    Absence sick;
    sick.kind = AbsenceKind::sick;
    // The start moves through 2 to 21 February, so the three days stay inside the month, but some
    // fall on a weekend: n = 5 gives 7 to 9 February 2026, of which only Monday the 9th is a work
    // day.
    sick.from = Date{kYear, 2, 2 + n % 20};
    sick.to = sick.from.addDays(2);
    e.absences = {summer, winter, sick};
    for (Date d{kYear, 1, 1}; d.year == kYear; d = d.addDays(1)) {
      if (d.weekday() > 5 || Holidays::isHoliday(d, kStaff.state)) continue;
      bool away = false;
      // Both ends of an absence are inclusive: a day counts as away unless it lies before from or
      // after to.
      for (const Absence& a : e.absences) away = away || (!(d < a.from) && !(a.to < d));
      if (away) continue;
      WorkTime w;
      w.date = d;
      w.start = 420 + (d.day % 3) * 15;
      // Minutes from midnight: day 3 starts at 420 (07:00), ends at 420 + 510 + 90 = 1020 (17:00)
      // and gets a 45 minute break.
      w.end = w.start.value() + 510 + (d.day % 4) * 30;
      w.breakMinutes = 30 + (d.day % 2) * 15;
      w.projectId = "project-" + std::to_string(d.day % 7);
      e.times.push_back(w);
    }
    for (int m = 1; m <= 12; ++m) {
      Payslip p;
      p.year = kYear;
      p.month = m;
      p.gross = n % 10 == 0 ? 520 : 3400;
      p.employerCosts = 700;
      e.payslips.push_back(p);
    }
    out.push_back(std::move(e));
  }
  return out;
}

void BM_StaffYearOfFifty(benchmark::State& state) {
  const std::vector<Employee> staff = staffYear();
  for (auto _ : state) {
    // Gives the results a use, so that the calls cannot be optimised away; the mixed total has no
    // meaning as a figure.
    Decimal sum;
    for (const Employee& e : staff) {
      // Twelve month accounts and one for the whole year per employee make 650 account calls in
      // each iteration.
      for (int m = 1; m <= 12; ++m)
        sum += kStaff.account(e, {kYear, m, 1}, {kYear, m, Date::daysInMonth(kYear, m)}).balance();
      sum += kStaff.account(e, {kYear, 1, 1}, {kYear, 12, 31}).balance();
      sum += kStaff.vacation(e, kYear, Date{kYear, 12, 31}).remaining();
      benchmark::DoNotOptimize(kStaff.check(e, {kYear, 1, 1}, {kYear, 12, 31}));
    }
    for (int m = 1; m <= 12; ++m)
      benchmark::DoNotOptimize(PayrollReport::build(kStaff, staff, kYear, m).rows());
    benchmark::DoNotOptimize(staffTodos(kStaff, staff, LocalDateTime(Date{kYear, 11, 20})));
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_StaffYearOfFifty)->Unit(benchmark::kMillisecond);

DocLine line(int i) {
  DocLine l;
  l.name = "Position " + std::to_string(i);
  l.quantity = 1 + i % 9;
  // % and * bind equally, from the left, so (i % 13) * 101 is added: unscaled prices run from 4999
  // to 6211 at scale 2.
  l.price = Decimal(4999 + i % 13 * 101, 2);
  return l;
}

// 100,000 documents of the two years up to 3 June 2026 on 1,000 projects,
// and 20,000 expenses of the last eleven months.
struct LargeFirm {
  Books books;
  std::vector<Project> projects;
  std::vector<Expense> expenses;
  std::vector<ContactRecord> contacts;

  LargeFirm() {
    CompanySettings company;
    company.name = "Muster Bau GmbH";
    std::vector<SalesDoc> docs;
    docs.reserve(100'000);
    const Date first{2024, 6, 4};
    for (int i = 0; i < 100'000; ++i) {
      SalesDoc d;
      d.id = "doc" + std::to_string(i);
      // The cases do not overlap, as a number with remainder 2 modulo 25 ends in 2 or 7. This
      // gives 10,000 offers, 10,000 order confirmations, 4,000 credit notes and 76,000 invoices.
      d.type = i % 10 == 0   ? DocType::offer
               : i % 10 == 1 ? DocType::orderConfirmation
               : i % 25 == 2 ? DocType::creditNote
                             : DocType::invoice;
      d.number = "N-" + std::to_string(i);
      // The largest offset, 719, is 24 May 2026. Payments follow ten days later, so none is dated
      // after 3 June, the day the to-do and forecast benchmarks pass as now.
      d.date = LocalDateTime(first.addDays(i % 720));
      d.dueDate = d.date.addDays(14);
      d.finalizedAt = d.date;
      d.status = DocStatus::open;
      d.projectId = "project-" + std::to_string(i % 1000);
      for (int l = 0; l < 4; ++l) d.lines.push_back(line(i + l));
      if (i % 3 == 0) d.payments.push_back({.date = d.date.addDays(10), .amount = 100});
      docs.push_back(std::move(d));
    }
    // docs is moved from and must not be read afterwards; the documents are reached through
    // books.documents().
    books = Books(company, std::move(docs));
    for (int p = 0; p < 1000; ++p) {
      Project pr;
      // The ids must match the i % 1000 of documents and expenses: each project gets 100 documents
      // and 20 expenses.
      pr.id = "project-" + std::to_string(p);
      pr.name = "Projekt " + std::to_string(p);
      pr.hourlyCost = 42;
      for (int t = 0; t < 5; ++t) {
        TimeEntry e;
        e.date = Date{2025, 3, 1 + t};
        e.hours = 8;
        e.activity = "Montage";
        pr.timeEntries.push_back(e);
      }
      projects.push_back(std::move(pr));
    }
    for (int i = 0; i < 20'000; ++i) {
      Expense e;
      e.id = "expense-" + std::to_string(i);
      e.date = LocalDateTime(Date{2025, 7, 8}.addDays(i % 330));
      e.contactId = "supplier-" + std::to_string(i % 400);
      e.supplierName = "Lieferant " + std::to_string(i % 400);
      e.projectId = "project-" + std::to_string(i % 1000);
      ExpenseLine l;
      // As 400 is a multiple of 4, these expenses fall on the same 100 suppliers, 50 each.
      // Payments go to odd i only, so every subcontractor expense stays unpaid.
      l.category = i % 4 == 0 ? ExpenseCategory::subcontractor : ExpenseCategory::material;
      l.net = Decimal(25000 + i % 91 * 1000, 2);
      e.lines = {l};
      if (i % 2) e.payments.push_back({.date = e.date.addDays(5), .amount = l.gross()});
      expenses.push_back(std::move(e));
    }
    for (int s = 0; s < 400; ++s) {
      ContactRecord c;
      c.id = "supplier-" + std::to_string(s);
      c.name = "Lieferant " + std::to_string(s);
      contacts.push_back(std::move(c));
    }
    // The repository's books live as long as the program: their totals are warm.
    for (const SalesDoc& d : books.documents()) benchmark::DoNotOptimize(books.openOf(d));
  }
};

const LargeFirm& largeFirm() {
  // Built on the first call. Callers fetch the reference before their loop, which keeps the
  // construction out of the timing.
  static const LargeFirm firm;
  return firm;
}

void BM_ProjectCalcsOfAThousandProjects(benchmark::State& state) {
  const LargeFirm& f = largeFirm();
  for (auto _ : state)
    benchmark::DoNotOptimize(projectCalcs(f.books, f.projects, f.books.documents(), f.expenses));
}
BENCHMARK(BM_ProjectCalcsOfAThousandProjects)->Unit(benchmark::kMillisecond);

void BM_ConstructionTaxTodosOfTwentyThousandExpenses(benchmark::State& state) {
  const LargeFirm& f = largeFirm();
  for (auto _ : state) {
    // Created inside the loop, so its construction is timed and the object is not reused by the
    // next iteration.
    ui::DashboardTodoBooks todoBooks(f.books);
    benchmark::DoNotOptimize(todos(todoBooks, {}, {}, 0, LocalDateTime(Date{2026, 6, 3}),
                                   f.contacts, f.expenses, {}, {}));
  }
}
BENCHMARK(BM_ConstructionTaxTodosOfTwentyThousandExpenses)->Unit(benchmark::kMillisecond);

void BM_LiquidityForecastOf56Weeks(benchmark::State& state) {
  // The constructor has already asked for every document's open amount, so that first calculation
  // is not part of this timing.
  const LargeFirm& f = largeFirm();
  for (auto _ : state)
    benchmark::DoNotOptimize(liquidityForecast(f.books, f.books.documents(), f.expenses, 10000,
                                               LocalDateTime(Date{2026, 6, 3}), {}, {}, 56));
}
BENCHMARK(BM_LiquidityForecastOf56Weeks)->Unit(benchmark::kMillisecond);

}  // namespace
