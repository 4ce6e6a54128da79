#include "core/src/staff/controlling.h"

#include <gtest/gtest.h>

#include <map>

#include "core/src/sales/books.h"
#include "core/tests/support/printers.h"
#include "core/tests/support/staff_records.h"

namespace korvane {
namespace {

using testing::timed;

const LocalDateTime kFinal(Date{2026, 3, 2});

SalesDoc doc(DocType type, Decimal net, std::string projectId = "p1", bool final = true) {
  SalesDoc d;
  d.type = type;
  d.status = final ? DocStatus::open : DocStatus::draft;
  d.date = kFinal;
  d.projectId = std::move(projectId);
  if (final) d.finalizedAt = kFinal;
  DocLine l;
  l.name = "Leistung";
  l.quantity = 1;
  l.price = net;
  d.lines = {l};
  return d;
}

ExpenseLine expenseLine(ExpenseCategory category, Decimal net) {
  ExpenseLine l;
  l.category = category;
  l.net = net;
  return l;
}

struct Firm {
  Books books;
  std::vector<Project> projects;

  explicit Firm(std::vector<SalesDoc> docs) : books(CompanySettings{}, std::move(docs)) {
    Project p;
    p.id = "p1";
    p.name = "Neubau Halle";
    projects = {p};
  }
  ProjectCalc calc(const std::vector<Expense>& expenses = {},
                   const std::vector<Employee>& employees = {}) const {
    return projectCalcs(books, projects, books.documents(), expenses, employees).front();
  }
};

TEST(ProjectCalc, OrderValue) {
  SalesDoc draftOffer = doc(DocType::offer, 50000, "p1", false);
  Firm offers({doc(DocType::orderConfirmation, 0), doc(DocType::offer, 12000), draftOffer});
  EXPECT_EQ(offers.calc().orderNet, 12000);
  Firm confirmed({doc(DocType::orderConfirmation, 9000), doc(DocType::offer, 12000)});
  EXPECT_EQ(confirmed.calc().orderNet, 9000);
  Firm positions({draftOffer});
  ProjectPosition pos;
  pos.quantity = 3;
  pos.unitPrice = "33.335"_d;
  positions.projects[0].positions = {pos};
  EXPECT_EQ(positions.calc().orderNet, "100.01"_d);
}

TEST(ProjectCalc, InvoicedAndOpen) {
  struct Case {
    const char* what;
    std::vector<SalesDoc> docs;
    Decimal invoiced;
  };
  SalesDoc final = doc(DocType::finalInvoice, 10000);
  final.prepaidGross = 5950;  // of 11,900 gross
  SalesDoc cancelled = doc(DocType::invoice, 1000);
  cancelled.status = DocStatus::cancelled;
  SalesDoc other = doc(DocType::invoice, 700, "p2");
  const Case cases[] = {
      {"credit note", {doc(DocType::invoice, 2000), doc(DocType::creditNote, 500)}, 1500},
      {"final invoice after a prepayment", {final}, 5000},
      // The cancelled invoice and its cancellation take each other out.
      {"cancelled invoice", {cancelled, doc(DocType::cancellation, 1000)}, 0},
      {"draft invoice", {doc(DocType::invoice, 800, "p1", false)}, 0},
      {"other project", {other}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Firm(c.docs).calc().invoicedNet, c.invoiced);
  }
  ProjectCalc open = Firm({doc(DocType::invoice, 2000), cancelled}).calc();
  EXPECT_EQ(open.openGross, 2380);
}

TEST(ProjectCalc, ExpensesHoursAndLabour) {
  Firm firm({doc(DocType::invoice, 10000)});
  firm.projects[0].hourlyCost = 40;
  TimeEntry billed, open;
  billed.hours = 10;
  billed.docId = "d1";
  open.hours = "2.5"_d;
  firm.projects[0].timeEntries = {billed, open};
  Expense material, sub;
  material.projectId = sub.projectId = "p1";
  material.lines = {expenseLine(ExpenseCategory::material, 1200),
                    expenseLine(ExpenseCategory::subcontractor, 300)};
  sub.lines = {expenseLine(ExpenseCategory::material, 100)};
  Expense elsewhere;
  elsewhere.lines = {expenseLine(ExpenseCategory::fuel, 99)};

  Employee costed;
  costed.hourlyCost = 30;
  costed.times = {timed({2026, 3, 2}, 1320, 360, 30, "p1"),  // 7.5 h
                  timed({2026, 3, 3}, 480, 500, 0, "p1")};   // 0.3333 h
  costed.times[1].docId = "d1";
  Employee noCost;
  noCost.times = {timed({2026, 3, 4}, 480, 720, 0, "p1"), timed({2026, 3, 4}, 780, 900, 0)};

  ProjectCalc c = firm.calc({material, sub, elsewhere}, {costed, noCost});
  EXPECT_EQ(c.expensesByCategory,
            (std::vector<std::pair<ExpenseCategory, Decimal>>{
                {ExpenseCategory::material, 1300}, {ExpenseCategory::subcontractor, 300}}));
  EXPECT_EQ(c.expenseTotal(), 1600);
  EXPECT_EQ(c.hours, "12.5"_d + "7.8333"_d + 4);
  EXPECT_EQ(c.unbilledHours, "2.5"_d + "7.5"_d + 4);
  EXPECT_EQ(c.labourCost, 735);               // 12.5 × 40 + 7.8333 × 30 = 734.999
  EXPECT_EQ(c.revenuePerHour(), "410.95"_d);  // 10,000 / 24.3333, cut
  EXPECT_EQ(c.marginPercent(), "76.7"_d);     // (10,000 − 2,335) / 100 = 76.65
  // Without staff (no right to read personnel data) only the entries count.
  ProjectCalc own = firm.calc({}, {});
  EXPECT_EQ(own.hours, "12.5"_d);
  EXPECT_EQ(own.labourCost, 500);
  EXPECT_EQ(Firm({}).calc().revenuePerHour(), std::nullopt);
  EXPECT_EQ(Firm({}).calc().marginPercent(), std::nullopt);
}

TEST(ProjectCalc, TimeEntryLines) {
  auto entry = [](Date d, const char* activity, Decimal hours, const char* person) {
    TimeEntry t;
    t.date = d;
    t.activity = activity;
    t.hours = hours;
    t.person = person;
    return t;
  };
  std::vector<TimeEntry> entries = {
      entry({2026, 3, 3}, "Montage", 4, "Anna"),
      entry({2026, 3, 2}, "Montage", 2, "Ben"),
      entry({2026, 3, 3}, "Aufmaß", 1, ""),
      entry({2026, 3, 3}, "Montage", 3, "Ben"),
      entry({2026, 3, 3}, "Montage", "0.5"_d, "Anna"),
      entry({2026, 3, 4}, "", 1, "Cem"),
  };
  TimeEntry billed = entry({2026, 3, 1}, "Montage", 8, "Anna");
  billed.docId = "d0";
  entries.push_back(billed);
  auto lines = timeEntryLines(entries, 58, TaxKey::reduced7);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].name, "Arbeitsstunden: Montage");
  EXPECT_EQ(lines[0].description, "am 02.03.2026, Ben");
  EXPECT_EQ(lines[1].name, "Arbeitsstunden: Aufmaß");
  EXPECT_EQ(lines[1].description, "am 03.03.2026");
  EXPECT_EQ(lines[2].description, "am 03.03.2026, Anna, Ben");
  EXPECT_EQ(lines[2].quantity, "7.5"_d);
  EXPECT_EQ(lines[2].unitCode, "HUR");
  EXPECT_EQ(lines[2].price, 58);
  EXPECT_EQ(lines[2].taxKey, TaxKey::reduced7);
  EXPECT_EQ(lines[3].name, "Arbeitsstunden");
}

// ---- Liquidity ----

std::vector<Date> datesOf(const std::vector<CashWeek>& weeks, CashFlowKind kind) {
  std::vector<Date> out;
  for (const CashWeek& w : weeks)
    for (const CashFlowItem& i : w.items)
      if (i.kind == kind) out.push_back(i.date);
  return out;
}

TEST(LiquidityForecast, Occurrences) {
  struct Case {
    const char* what;
    Date first;
    std::int64_t months, days;
    std::optional<Date> end;
    std::vector<Date> expected;
  };
  const Date from{2026, 1, 1}, to{2026, 5, 15};
  const Case cases[] = {
      {"month ends",
       {2026, 1, 31},
       1,
       0,
       {},
       {{2026, 1, 31}, {2026, 2, 28}, {2026, 3, 31}, {2026, 4, 30}}},
      {"fourteen days",
       {2026, 4, 1},
       0,
       14,
       {},
       {{2026, 4, 1}, {2026, 4, 15}, {2026, 4, 29}, {2026, 5, 13}}},
      {"no interval is monthly",
       {2026, 3, 10},
       0,
       0,
       {},
       {{2026, 3, 10}, {2026, 4, 10}, {2026, 5, 10}}},
      {"end on an occurrence",
       {2026, 1, 5},
       1,
       0,
       Date{2026, 3, 5},
       {{2026, 1, 5}, {2026, 2, 5}, {2026, 3, 5}}},
      {"quarterly from the past", {2025, 11, 30}, 3, 0, {}, {{2026, 2, 28}}},
      {"600 intervals ago", {2024, 5, 11}, 0, 1, {}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(_occurrences(c.first, c.months, c.days, c.end, from, to), c.expected) << c.what;
}

TEST(LiquidityForecast, ItemsAndWeeks) {
  CompanySettings company;
  company.defaultPaymentDays = 14;
  SalesDoc overdue = doc(DocType::invoice, 1000);
  overdue.number = "RE-2026-001";
  overdue.buyerName = "Meier GmbH";
  overdue.date = LocalDateTime(Date{2026, 2, 2});
  overdue.dueDate = LocalDateTime(Date{2026, 2, 16});
  SalesDoc later = doc(DocType::invoice, 100);
  later.dueDate = LocalDateTime(Date{2026, 3, 25});
  Books books(company, {overdue, later, doc(DocType::offer, 5000)});
  Expense supplier;
  supplier.supplierName = "Baustoff KG";
  supplier.documentNumber = "";
  supplier.date = LocalDateTime(Date{2026, 3, 3});
  supplier.lines = {expenseLine(ExpenseCategory::material, 100)};
  RecurringPlan rent;
  rent.name = "Wartungsvertrag";
  rent.nextDate = LocalDateTime(Date{2026, 3, 1});
  rent.template_ = doc(DocType::invoice, 200, "", false);
  RecurringExpense leasing;
  leasing.name = "Leasing";
  leasing.nextDate = LocalDateTime(Date{2026, 3, 20});
  leasing.template_.lines = {expenseLine(ExpenseCategory::vehicle, 300)};
  RecurringExpense stopped = leasing;
  stopped.active = false;

  // Sunday 8 March 2026: the first week began on Monday 2 March.
  auto weeks = liquidityForecast(books, books.documents(), {supplier}, 5000,
                                 LocalDateTime(Date{2026, 3, 8}, 18), {rent}, {leasing, stopped});
  ASSERT_EQ(weeks.size(), 8u);
  EXPECT_EQ(weeks[0].start, (Date{2026, 3, 2}));
  EXPECT_EQ(weeks[7].start, (Date{2026, 4, 20}));
  ASSERT_FALSE(weeks[0].items.empty());
  EXPECT_EQ(weeks[0].items[0],
            (CashFlowItem{{2026, 3, 8}, 1190, CashFlowKind::receivable, "RE-2026-001 Meier GmbH"}));
  EXPECT_EQ(datesOf(weeks, CashFlowKind::receivable),
            (std::vector<Date>{{2026, 3, 8}, {2026, 3, 25}}));
  EXPECT_EQ(datesOf(weeks, CashFlowKind::payable), (std::vector<Date>{{2026, 3, 17}}));
  // Due 14 days after each occurrence from today on; the run of 1 March is past.
  EXPECT_EQ(datesOf(weeks, CashFlowKind::recurringIncome), (std::vector<Date>{{2026, 4, 15}}));
  EXPECT_EQ(datesOf(weeks, CashFlowKind::recurringExpense),
            (std::vector<Date>{{2026, 3, 20}, {2026, 4, 20}}));
  // February's VAT (190 output tax) is paid on 10 March; March's is 19 − 19.
  EXPECT_EQ(datesOf(weeks, CashFlowKind::vat), (std::vector<Date>{{2026, 3, 10}}));
  EXPECT_EQ(weeks[1].items,
            (std::vector<CashFlowItem>{
                {{2026, 3, 10}, -190, CashFlowKind::vat, "Umsatzsteuer 02/2026 (geschätzt)"}}));
  EXPECT_EQ(weeks[2].items.front().label, "Baustoff KG");
  Decimal balance = 5000;
  for (const CashWeek& w : weeks) {
    for (const CashFlowItem& i : w.items) balance += i.amount;
    EXPECT_EQ(w.balance, balance);
  }
  // Leasing 300 net is 357 gross.
  EXPECT_EQ(weeks[7].balance, 5000 + 1190 - 190 - 119 - 357 + 119 + 238 - 357);
}

TEST(LiquidityForecast, VatWindowAndRefunds) {
  Books books(CompanySettings{}, {});
  Expense big;
  big.date = LocalDateTime(Date{2025, 4, 3});
  big.lines = {expenseLine(ExpenseCategory::tools, 1000)};
  big.payments = {{.date = LocalDateTime(Date{2025, 4, 3}), .amount = 1190}};
  SalesDoc march = doc(DocType::invoice, 500);
  march.date = LocalDateTime(Date{2025, 3, 14});
  march.payments = {{.date = LocalDateTime(Date{2025, 3, 20}), .amount = 595}};
  SalesDoc february = doc(DocType::invoice, 100);
  february.date = LocalDateTime(Date{2025, 2, 14});
  february.payments = {{.date = LocalDateTime(Date{2025, 2, 20}), .amount = 119}};
  std::vector<SalesDoc> docs = {march, february};
  // Wednesday 2 April 2025, eight weeks: 31 March up to 26 May.
  auto weeks = liquidityForecast(books, docs, {big}, 0, LocalDateTime(Date{2025, 4, 2}), {}, {});
  ASSERT_EQ(weeks.size(), 8u);
  EXPECT_EQ(weeks.back().start.addDays(7), (Date{2025, 5, 26}));
  std::vector<CashFlowItem> vat;
  for (const CashWeek& w : weeks)
    for (const CashFlowItem& i : w.items)
      if (i.kind == CashFlowKind::vat) vat.push_back(i);
  ASSERT_EQ(vat.size(), 2u);
  EXPECT_EQ(
      vat[0],
      (CashFlowItem{{2025, 4, 10}, -95, CashFlowKind::vat, "Umsatzsteuer 03/2025 (geschätzt)"}));
  // April: input tax only, a refund becomes an inflow.
  EXPECT_EQ(vat[1].date, (Date{2025, 5, 10}));
  EXPECT_EQ(vat[1].amount, 190);
  EXPECT_EQ(vat[1].amount, -books.vatReturn(docs, {big}, {2025, 4, 1}, {2025, 5, 1}).payable());

  auto empty = liquidityForecast(books, {}, {}, 750, LocalDateTime(Date{2025, 4, 2}), {}, {});
  ASSERT_EQ(empty.size(), 8u);
  for (const CashWeek& w : empty) {
    EXPECT_TRUE(w.items.empty());
    EXPECT_EQ(w.balance, 750);
    EXPECT_EQ(w.start.weekday(), 1);
  }
}

// The forecast reads each month's return from the records that can count
// in it; the figures must be those of a return over all records.
TEST(LiquidityForecast, VatEqualsTheReturnOverAllRecords) {
  for (bool cash : {false, true}) {
    SCOPED_TRACE(cash ? "cash accounting" : "invoice dates");
    CompanySettings company;
    company.cashAccounting = cash;
    std::vector<SalesDoc> docs;
    std::vector<Expense> expenses;
    for (int i = 0; i < 240; ++i) {
      SalesDoc d = doc(i % 9 == 0 ? DocType::creditNote : DocType::invoice, 100 + i * 7);
      d.date = LocalDateTime(Date{2026, 1, 3}.addDays(i));
      if (i % 4 == 0) d.lines[0].taxKey = TaxKey::reduced7;
      if (i % 11 == 0) d.status = DocStatus::cancelled;
      if (i % 2 == 0) d.payments.push_back({.date = d.date.addDays(20 + i % 40), .amount = 50 + i});
      if (i % 13 == 0)
        d.payments.push_back({.date = d.date.addDays(35), .amount = 3, .method = "Skonto"});
      if (i % 17 == 0) d.finalizedAt.reset();
      docs.push_back(d);
      if (i % 3 == 0) {
        Expense e;
        e.date = d.date.addDays(2);
        e.lines = {expenseLine(ExpenseCategory::material, 40 + i)};
        e.lines[0].reverseCharge = i % 2 == 0;
        expenses.push_back(e);
      }
    }
    Books books(company, docs);
    const LocalDateTime start(Date{2026, 3, 4});
    auto weeks = liquidityForecast(books, books.documents(), expenses, 0, start, {}, {}, 30);
    std::map<Date, Decimal> vat;
    for (const CashWeek& w : weeks)
      for (const CashFlowItem& i : w.items)
        if (i.kind == CashFlowKind::vat) vat[i.date] = i.amount;
    int months = 0;
    for (Date m{2026, 2, 1}; m < Date{2026, 9, 1}; m = m.addMonths(1)) {
      const Date next = m.addMonths(1), payDay{next.year, next.month, 10};
      Decimal payable = books.vatReturn(books.documents(), expenses, m, next).payable();
      if (payable.isZero()) {
        EXPECT_FALSE(vat.count(payDay)) << m.toIso();
      } else {
        ++months;
        EXPECT_EQ(vat[payDay], -payable) << m.toIso();
      }
    }
    EXPECT_GE(months, 6);
  }
}

}  // namespace
}  // namespace korvane
