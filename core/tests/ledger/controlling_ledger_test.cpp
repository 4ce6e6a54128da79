#include "core/src/ledger/controlling_ledger.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/src/base/errors.h"
#include "core/src/sales/books.h"
#include "core/tests/support/printers.h"

namespace korvane {
namespace {

LedgerBooking posted(Date date, const char* debit, const char* credit, const char* amount,
                     std::optional<std::string> kost = std::nullopt,
                     std::optional<std::string> kost2 = std::nullopt) {
  return LedgerBooking{.booking = DatevBooking{.date = date,
                                               .account = debit,
                                               .counter = credit,
                                               .amount = Decimal::parse(amount),
                                               .kost = std::move(kost),
                                               .kost2 = std::move(kost2),
                                               .tax = Decimal()},
                       .preview = true};
}

Ledger ledgerOf(std::vector<LedgerBooking> bookings, const char* chart = "SKR03",
                int fiscalYearStartMonth = 1) {
  return Ledger(AccountChart(chart, {}), bookings, fiscalYearStartMonth);
}

// ---- Results per project or cost centre ----

TEST(ResultsByCost, GroupsSignsKeysAndThePeriodsEdges) {
  const Ledger l = ledgerOf({
      posted({2025, 3, 1}, "1200", "8400", "1000", "P2", "Los 1"),  // first day
      posted({2025, 3, 31}, "3400", "1200", "400", "P2", "Los 2"),  // last day
      posted({2025, 3, 5}, "8400", "1200", "50", "P2"),             // revenue reduced
      posted({2025, 3, 10}, "2110", "1200", "10", "P2"),            // interest: a cost
      posted({2025, 3, 10}, "2200", "1200", "70", "P2"),            // income tax: not
      posted({2025, 3, 12}, "4120", "1200", "100", "A1"),
      posted({2025, 3, 12}, "4930", "1200", "20"),        // no project
      posted({2025, 3, 2}, "9000", "8400", "500", "P2"),  // opening, either side
      posted({2025, 3, 2}, "8400", "9008", "500", "P2"),
      posted({2025, 3, 3}, "1200", "1800", "999", "P2"),  // balance sheet only
      posted({2025, 4, 1}, "1200", "8400", "7", "P2"),    // after the period
      posted({2025, 2, 28}, "1200", "8400", "7", "P2"),   // before it
  });
  const std::vector<CostResult> r = resultsByCost(l, {2025, 3, 1}, {2025, 3, 31});
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].key, "A1");
  EXPECT_EQ(r[1].key, "P2");
  EXPECT_EQ(r[2].key, "");
  EXPECT_EQ(r[0].of(BwaGroup::personnel), 100);
  EXPECT_EQ(r[0].result(), -100);
  const CostResult& p2 = r[1];
  EXPECT_EQ(p2.revenue(), 950);
  EXPECT_EQ(p2.material(), 400);
  EXPECT_EQ(p2.contribution(), 550);
  EXPECT_EQ(p2.otherCosts(), 10);
  EXPECT_EQ(p2.of(BwaGroup::incomeTax), 70);
  EXPECT_EQ(p2.result(), 540);
  EXPECT_EQ(r[2].of(BwaGroup::other), 20);

  const std::vector<CostResult> centres = resultsByCost(l, {2025, 3, 1}, {2025, 3, 31}, true);
  ASSERT_EQ(centres.size(), 3u);
  EXPECT_EQ(centres[0].key, "Los 1");
  EXPECT_EQ(centres[0].revenue(), 1000);
  EXPECT_EQ(centres[1].key, "Los 2");
  EXPECT_EQ(centres[1].material(), 400);
  EXPECT_EQ(centres[2].key, "");
  EXPECT_EQ(centres[2].revenue(), -50);

  CostResult added;
  EXPECT_EQ(added.add(BwaGroup::rooms, 5), 5);
  EXPECT_EQ(added.add(BwaGroup::rooms, 7), 12);
  EXPECT_EQ(added.of(BwaGroup::vehicle), 0);
}

// ---- Key figures ----

std::map<std::string, std::optional<Decimal>> valuesOf(const std::vector<Kpi>& figures) {
  std::map<std::string, std::optional<Decimal>> out;
  for (const Kpi& k : figures) out[k.name] = k.value;
  return out;
}

TEST(KeyFigures, MarchOfTheClockChangeDividesByItsThirtyOneDays) {
  const Ledger l = ledgerOf({
      posted({2025, 3, 3}, "1400", "8400", "3100"),
      posted({2025, 3, 20}, "1200", "1400", "1910"),
      posted({2025, 3, 21}, "3400", "1600", "500"),
      posted({2025, 3, 30}, "4120", "1200", "310"),  // the day the clocks go forward
      posted({2025, 3, 31}, "8900", "1200", "0.01"),
  });
  const std::vector<Kpi> k = keyFigures(l, {2025, 3, 1}, {2025, 3, 31}, "12500.50"_d);
  ASSERT_EQ(k.size(), 9u);
  EXPECT_EQ(k[0], (Kpi{"Umsatz netto", 3100, "€", "Erlöskonten im Zeitraum"}));
  EXPECT_EQ(k[6].unit, "Tage");
  const auto v = valuesOf(k);
  EXPECT_EQ(v.at("Rohertrag"), "2599.99"_d);       // other income counts as revenue here
  EXPECT_EQ(v.at("Rohertragsquote"), "83.9"_d);    // 2,599.99 / 3,099.99
  EXPECT_EQ(v.at("Personalkostenquote"), "10"_d);  // 310 of the net revenue alone
  EXPECT_EQ(v.at("Vorläufiges Ergebnis"), "2289.99"_d);
  EXPECT_EQ(v.at("Auftragsbestand"), "12500.50"_d);
  // 1,190 open / (3,100 × 1.19 / 31 = 119 a day).
  EXPECT_EQ(v.at("Forderungslaufzeit (DSO)"), 10);
  EXPECT_EQ(v.at("Liquidität 1. Grades"), 320);    // 1,599.99 / 500 = 319.998
  EXPECT_EQ(v.at("Eigenkapitalquote"), "82.1"_d);  // 2,289.99 / 2,789.99
}

TEST(KeyFigures, WhatCannotBeComputedIsAbsentAndEmptyRatiosAreZero) {
  const Ledger empty = ledgerOf({});
  const auto v = valuesOf(keyFigures(empty, {2025, 1, 1}, {2025, 12, 31}, 0));
  EXPECT_EQ(v.at("Rohertragsquote"), Decimal());
  EXPECT_EQ(v.at("Personalkostenquote"), Decimal());
  EXPECT_EQ(v.at("Forderungslaufzeit (DSO)"), std::nullopt);
  EXPECT_EQ(v.at("Liquidität 1. Grades"), std::nullopt);
  EXPECT_EQ(v.at("Eigenkapitalquote"), std::nullopt);

  // Revenue, but the period runs backwards; a negative asset total.
  const Ledger overdrawn = ledgerOf(
      {posted({2025, 3, 3}, "4930", "1200", "100"), posted({2025, 3, 3}, "1600", "8400", "50")});
  const auto w = valuesOf(keyFigures(overdrawn, {2025, 3, 31}, {2025, 3, 1}, 0));
  EXPECT_EQ(w.at("Forderungslaufzeit (DSO)"), std::nullopt);
  const auto x = valuesOf(keyFigures(overdrawn, {2025, 3, 1}, {2025, 3, 31}, 0));
  EXPECT_EQ(x.at("Eigenkapitalquote"), std::nullopt);
  EXPECT_EQ(x.at("Liquidität 1. Grades"), std::nullopt);  // liabilities below zero
  EXPECT_NE(x.at("Forderungslaufzeit (DSO)"), std::nullopt);
}

TEST(BudgetPlan, JsonKeepsTheGroupOrderAndSkipsUnknownGroups) {
  BudgetPlan plan = BudgetPlan::fromJson(Json::parse(R"({
    "year": 2025,
    "values": {"rooms": ["100.50", 12, "0", "0", "0", "0", "0", "0", "0", "0", "0", "-1"],
               "gewinn": ["1"],
               "revenue": ["1000", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"]}})"));
  EXPECT_EQ(plan.year, 2025);
  ASSERT_EQ(plan.values.size(), 2u);
  EXPECT_EQ(plan.values[0].first, BwaGroup::rooms);
  EXPECT_EQ(plan.values[0].second[0], "100.5"_d);
  EXPECT_EQ(plan.values[0].second[1], Decimal(12));
  EXPECT_EQ(plan.values[1].first, BwaGroup::revenue);
  EXPECT_EQ(BudgetPlan::fromJson(plan.toJson()).toJson(), plan.toJson());
  EXPECT_EQ(plan.toJson().at("values").begin().key(), "rooms");

  BudgetPlan empty = BudgetPlan::fromJson(Json{{"year", 2026}});
  EXPECT_TRUE(empty.values.empty());
  EXPECT_EQ(empty.toJson().dump(), R"({"year":2026,"values":{}})");
}

TEST(BudgetPlan, UnreadablePlansFail) {
  for (const char* text :
       {R"({"values": {}})", R"({"year": "2025"})", R"({"year": 2025, "values": []})",
        R"({"year": 2025, "values": {"revenue": "1"}})",
        R"({"year": 2025, "values": {"revenue": ["eins"]}})"})
    EXPECT_ANY_THROW(BudgetPlan::fromJson(Json::parse(text))) << text;
}

TEST(BudgetPlan, SetSpreadAndEmpty) {
  BudgetPlan plan{.year = 2025};
  EXPECT_TRUE(plan.isEmpty());
  plan.set(BwaGroup::rooms, 3, 0);
  EXPECT_TRUE(plan.isEmpty());
  ASSERT_EQ(plan.values.size(), 1u);
  EXPECT_EQ(plan.values[0].second.size(), 12u);
  plan.set(BwaGroup::rooms, 11, "0.01"_d);
  EXPECT_FALSE(plan.isEmpty());
  EXPECT_THROW(plan.set(BwaGroup::rooms, 12, 1), std::out_of_range);
  EXPECT_THROW(plan.set(BwaGroup::rooms, -1, 1), std::out_of_range);

  plan.spread(BwaGroup::revenue, "1000.00"_d);
  const std::vector<Decimal>& months = plan.values[1].second;
  for (int m = 0; m < 11; ++m) EXPECT_EQ(months[static_cast<std::size_t>(m)], "83.33"_d);
  EXPECT_EQ(months[11], "83.37"_d);
  plan.spread(BwaGroup::revenue, "-100"_d);
  EXPECT_EQ(plan.values[1].second[0], "-8.33"_d);
  EXPECT_EQ(plan.values[1].second[11], "-8.37"_d);
  EXPECT_EQ(plan.values.size(), 2u);
}

// ---- Plan against actual ----

TEST(PlanVsActual, FiscalYearFromJulyAndTheOpeningAccounts) {
  const Ledger l = ledgerOf(
      {posted({2025, 8, 15}, "1200", "8400", "300"), posted({2026, 3, 15}, "4210", "1200", "80"),
       posted({2025, 6, 30}, "1200", "8400", "999"),  // the year before
       posted({2025, 7, 1}, "1200", "8400", "1"),     // first day
       posted({2026, 6, 30}, "4210", "1200", "2"),    // last day
       posted({2025, 9, 1}, "9000", "8400", "999"),   // opening
       posted({2025, 9, 1}, "4210", "9009", "999"),
       posted({2025, 9, 1}, "1200", "1800", "999")},  // no group
      "SKR03", 7);
  const MonthlyAmounts actual = actualByMonth(l, {2025, 7, 1});
  ASSERT_EQ(actual.size(), 2u);
  const std::vector<Decimal>& revenue = actual.at(BwaGroup::revenue);
  ASSERT_EQ(revenue.size(), 12u);
  EXPECT_EQ(revenue[0], 1);
  EXPECT_EQ(revenue[1], 300);
  const std::vector<Decimal>& rooms = actual.at(BwaGroup::rooms);
  EXPECT_EQ(rooms[8], 80);
  EXPECT_EQ(rooms[11], 2);
}

TEST(PlanVsActual, RowsProjectionVarianceAndTheResult) {
  BudgetPlan plan{.year = 2025};
  plan.spread(BwaGroup::revenue, 1200);
  plan.spread(BwaGroup::rooms, 120);
  plan.set(BwaGroup::vehicle, 5, 0);  // planned at zero, never booked
  MonthlyAmounts actual;
  actual[BwaGroup::revenue] = std::vector<Decimal>(12, 150);
  actual[BwaGroup::depreciation] = std::vector<Decimal>(12, 5);  // booked, not planned
  actual[BwaGroup::rooms] = std::vector<Decimal>(12, 12);

  const std::vector<PlanRow> rows = planVsActual(plan, actual, 2);  // three months done
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (PlanRow{.zeile = "Umsatzerlöse",
                              .planBisHeute = 300,
                              .ist = 450,
                              .planJahr = 1200,
                              .hochrechnung = 1350,
                              .ertrag = true}));
  EXPECT_EQ(rows[0].variance(), 150);  // more revenue than planned: favourable
  EXPECT_EQ(rows[1].zeile, "Raumkosten");
  EXPECT_EQ(rows[1].variance(), -6);  // more cost than planned: unfavourable
  EXPECT_EQ(rows[2].zeile, "Abschreibungen");
  EXPECT_EQ(rows[2].planJahr, 0);
  EXPECT_EQ(rows[3], (PlanRow{.zeile = "Ergebnis",
                              .planBisHeute = 300 - 30,
                              .ist = 450 - 36 - 15,
                              .planJahr = 1200 - 120,
                              .hochrechnung = 1350 - 126 - 15,
                              .ergebnis = true,
                              .ertrag = true}));

  const std::vector<PlanRow> over = planVsActual(plan, actual, 11);
  for (const PlanRow& r : over) EXPECT_EQ(r.hochrechnung, r.ist) << r.zeile;
  const std::vector<PlanRow> before = planVsActual(plan, actual, -1);
  EXPECT_EQ(before[0].planBisHeute, 0);
  EXPECT_EQ(before[0].ist, 0);
  EXPECT_EQ(before[0].hochrechnung, 1200);

  const std::vector<PlanRow> nothing = planVsActual(BudgetPlan{.year = 2025}, {}, 4);
  ASSERT_EQ(nothing.size(), 1u);
  EXPECT_EQ(nothing[0], (PlanRow{.zeile = "Ergebnis", .ergebnis = true, .ertrag = true}));
}

// ---- Liquidity by month ----

TEST(LiquidityByMonth, TwelveMonthsOverdueItemsAndThePlanFromTheThirdMonth) {
  CompanySettings company;
  company.fiscalYearStartMonth = 7;
  SalesDoc overdue;
  overdue.type = DocType::invoice;
  overdue.status = DocStatus::open;
  overdue.date = LocalDateTime(Date{2025, 4, 2});
  overdue.finalizedAt = overdue.date;
  overdue.dueDate = LocalDateTime(Date{2025, 4, 16});  // due last month
  DocLine line;
  line.name = "Leistung";
  line.quantity = 1;
  line.price = 1000;
  overdue.lines = {line};
  Books books(company, {overdue});
  Expense open;
  open.date = LocalDateTime(Date{2025, 6, 20});
  open.lines = {ExpenseLine{.net = 100, .taxRate = 19, .category = ExpenseCategory::material}};

  BudgetPlan year2025{.year = 2025};  // July 2025 to June 2026
  year2025.spread(BwaGroup::revenue, 12000);
  year2025.set(BwaGroup::personnel, 1, 300);    // August
  year2025.set(BwaGroup::depreciation, 1, 50);  // no cash
  year2025.set(BwaGroup::interest, 1, 20);      // not in the plan's cash either
  BudgetPlan year2024{.year = 2024};            // up to June 2025
  year2024.spread(BwaGroup::revenue, 24000);

  const std::vector<CashMonth> months =
      liquidityByMonth(books, books.documents(), {open}, 1000, LocalDateTime(Date{2025, 5, 14}, 15),
                       {year2025, year2024}, {}, {});
  ASSERT_EQ(months.size(), 12u);
  EXPECT_EQ(months[0].monat, (Date{2025, 5, 1}));
  EXPECT_EQ(months[11].monat, (Date{2026, 4, 1}));
  EXPECT_EQ(months[0].eingaenge, 1190);  // moved to today
  EXPECT_EQ(months[0].plan, 0);
  EXPECT_EQ(months[1].plan, 0);  // June: second month, no plan yet
  EXPECT_EQ(months[2].monat, (Date{2025, 7, 1}));
  EXPECT_EQ(months[2].ausgaenge, -119);  // due 14 days after 20 June
  EXPECT_EQ(months[2].plan, 1190);       // 1,000 × 1.19
  EXPECT_EQ(months[3].plan, 1190 - 300);
  Decimal balance = 1000;
  for (const CashMonth& m : months) {
    EXPECT_LE(m.ausgaenge, 0);
    balance += m.eingaenge + m.ausgaenge + m.plan;
    EXPECT_EQ(m.stand, balance);
  }
  // April's estimated VAT fell due on 10 May, before today; June's input
  // tax comes back on 10 July.
  EXPECT_EQ(months[0].ausgaenge, 0);
  EXPECT_EQ(months[2].eingaenge, 19);

  const std::vector<CashMonth> withoutPlans = liquidityByMonth(
      books, books.documents(), {open}, 1000, LocalDateTime(Date{2025, 5, 14}, 15), {}, {}, {});
  for (const CashMonth& m : withoutPlans) EXPECT_EQ(m.plan, 0);
}

}  // namespace
}  // namespace korvane
