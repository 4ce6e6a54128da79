// The controlling page over a real repository: fiscal years, results by
// project and cost centre, key figures and the cost centre editor.
#include <gtest/gtest.h>

#include "ui/books/controlling_ledger_ui.h"
#include "ui/tests/books/books_fixture.h"

namespace korvane::ui {
namespace {

using testing::dayOf;

TEST(ControllingTexts, FiscalYearsAndKeyFigureValues) {
  struct Year {
    int year, startMonth;
    const char *from, *to;
  };
  // A fiscal year is named after the calendar year in which it starts: 2024 from July ends on
  // 2025-06-30, and 2025 from March ends on the last day of February 2026, which has 28 days. Only
  // a January start stays within one calendar year.
  const Year years[] = {{2024, 7, "2024-07-01", "2025-06-30"},
                        {2026, 1, "2026-01-01", "2026-12-31"},
                        {2025, 3, "2025-03-01", "2026-02-28"}};
  for (const Year& y : years) {
    const auto [from, to] = fiscalYear(y.year, y.startMonth);
    EXPECT_EQ(from, dayOf(y.from)) << y.year << "/" << y.startMonth;
    EXPECT_EQ(to, dayOf(y.to)) << y.year << "/" << y.startMonth;
  }
  struct Value {
    std::optional<Decimal> value;
    const char* unit;
    const char* shown;
  };
  // A missing value shows a dash without its unit, so it can't be mistaken for zero. Euro amounts
  // keep two decimals even when whole, while days and percentages drop them: 1234 gives "1.234,00
  // €" but 12 gives "12 Tage".
  const Value values[] = {{std::nullopt, "€", "–"},
                          {Decimal(1234), "€", "1.234,00 €"},
                          {Decimal(12), "Tage", "12 Tage"},
                          {Decimal::parse("45.3"), "%", "45,30 %"},
                          {Decimal(0), "%", "0 %"}};
  for (const Value& v : values)
    EXPECT_EQ(kpiValue(Kpi{.name = "x", .value = v.value, .unit = v.unit}), v.shown);
}

TEST(ControllingTexts, MonthOfTheFiscalYear) {
  struct Case {
    const char *start, *today;
    int index;
  };
  // The index counts months from 0 at the start date. From 2025-07 to 2026-03 it is 8. A day
  // before the start gives -1, and a year already over stays at its last month: 2024-07 to 2026-03
  // would be 20 but gives 11.
  const Case cases[] = {{"2026-01-01", "2025-12-31", -1}, {"2026-01-01", "2026-01-01", 0},
                        {"2026-01-01", "2026-03-16", 2},  {"2025-07-01", "2026-03-16", 8},
                        {"2024-07-01", "2026-03-16", 11}, {"2026-07-01", "2026-03-16", -1}};
  for (const Case& c : cases)
    EXPECT_EQ(monthIndex(dayOf(c.start), dayOf(c.today)), c.index) << c.start << " " << c.today;
}

class ControllingScreens : public testing::BooksScreens {
 protected:
  // With July as the first month, year 2024 runs from 2024-07-01 to 2025-06-30, which the booking
  // dates below straddle.
  CompanySettings firm() const override {
    CompanySettings c = testing::BooksScreens::firm();
    c.fiscalYearStartMonth = 7;
    return c;
  }
  // The base set-up runs before its context is used, and the page gets that context before
  // componentComplete(), as it would from QML.
  void SetUp() override {
    testing::BooksScreens::SetUp();
    page.setStoreContext(context.get());
    page.componentComplete();
    centers.setStoreContext(context.get());
  }
  // book() already stores the booking, so this saves the same one a second time with its
  // assignment. It must replace the first, or the amounts below would count twice. The project
  // number goes into costCenter and the cost centre into costCenter2.
  void booked(const char* date, const char* debit, const char* credit, const char* amount,
              const char* project, const char* center = "") {
    ManualBooking b = book(date, debit, credit, amount, "Buchung", "B-1");
    b.costCenter = project;
    b.costCenter2 = center;
    s().saveManualBooking(b);
  }
  // Asks the page for its rows on each call, so a check sees bookings and settings made just
  // before it.
  QVariantMap row(int i) const { return page.costRows()[i].toMap(); }
  ControllingPageState page;
  CostCentersModel centers;
};

TEST_F(ControllingScreens, TheFiscalYearFromJulyGroupsByProjectOrCostCentre) {
  Project p;
  p.name = "Wartung Lindner";
  p.number = "P-100";
  s().saveProject(p, "angelegt");
  page.setYear(2024);
  EXPECT_EQ(page.costRows().size(), 0);
  booked("2024-06-30", "1200", "8400", "999.00", "P-100");  // the year before
  // This and the next booking lie on the first and last day of the year, and both count: 1000
  // revenue less 300 material gives the 700 of P-100. The 999 and the 50 lie one day outside and
  // must not show.
  booked("2024-07-01", "1200", "8400", "1000.00", "P-100", "900");
  booked("2025-06-30", "3400", "1200", "300.00", "P-100", "900");
  booked("2025-06-30", "4930", "1200", "900.00", "P-7");
  booked("2025-06-30", "2200", "1200", "5000.00", "P-7");  // income tax: never a cost here
  booked("2025-07-01", "1200", "8400", "50.00", "P-100");  // the year after
  booked("2025-01-10", "1200", "8400", "20.00", "");
  // One row each for P-100, P-7 and the booking without a project. The unassigned row comes last
  // with an empty key, although its 20 is more than the -900 of P-7.
  ASSERT_EQ(page.costRows().size(), 3);
  EXPECT_EQ(row(0)["title"], "P-100 Wartung Lindner");
  EXPECT_EQ(row(0)["subtitle"],
            "Erlöse 1.000,00 € · Material/Fremdleistung 300,00 € · übrige Kosten 0,00 €");
  EXPECT_EQ(row(0)["result"], "700,00 €");
  EXPECT_FALSE(row(0)["negative"].toBool());
  EXPECT_EQ(row(1)["title"], "P-7 ");  // a number of no project
  EXPECT_EQ(row(1)["result"], "-900,00 €");
  EXPECT_TRUE(row(1)["negative"].toBool());
  EXPECT_EQ(row(2)["title"], "(ohne Zuordnung)");
  EXPECT_EQ(row(2)["key"], "");

  // The same bookings are now grouped by costCenter2. Both bookings of centre 900 belong to P-100,
  // hence 700 again; those without a centre share the second row.
  page.setByCostCenter(true);
  CostCenter admin{"900", "Verwaltung"};
  // The name is saved after the bookings and still shows in the title, so bookings need to carry
  // only the number.
  s().saveCostCenters({admin});
  ASSERT_EQ(page.costRows().size(), 2);
  EXPECT_EQ(row(0)["title"], "900 Verwaltung");
  EXPECT_EQ(row(0)["result"], "700,00 €");
}

TEST_F(ControllingScreens, YearsOfTheDropDownAndTheKeyFiguresTab) {
  ASSERT_EQ(page.years().size(), 3);
  EXPECT_EQ(page.years()[0].toMap()["label"], "Wirtschaftsjahr 2025");
  // With a July start, 2026 has not begun on the fixture's day, 2026-03-16, yet it is the year
  // selected at first.
  EXPECT_EQ(page.year(), 2026);
  BudgetPlan old;
  old.year = 2021;
  // Spreads 1200 over the twelve months. A stored plan adds its own year to the list but does not
  // fill the gap: 2021 joins the three others, which makes four entries.
  old.spread(BwaGroup::revenue, Decimal(1200));
  s().saveBudget(old);
  ASSERT_EQ(page.years().size(), 4);
  EXPECT_EQ(page.years()[0].toMap()["value"], 2021);
  // Only the shown tab computes.
  EXPECT_TRUE(page.kpiRows().isEmpty());
  page.setTab(3);
  EXPECT_TRUE(page.costRows().isEmpty());
  EXPECT_FALSE(page.kpiRows().isEmpty());
  // A fiscal year not begun yet: as of today, before its start.
  EXPECT_EQ(page.kpiHint().left(16), "Stand 16.03.2026");
  // Fiscal 2025 runs until 2026-06-30, so it is still open and the figures are as of today. 2024
  // is over, so its last day is shown instead.
  page.setYear(2025);
  EXPECT_EQ(page.kpiHint().left(16), "Stand 16.03.2026");
  page.setYear(2024);
  EXPECT_EQ(page.kpiHint().left(16), "Stand 30.06.2025");
}

TEST_F(ControllingScreens, TheCostCentreEditorProposesChecksAndStores) {
  // With no cost centres stored, start() fills the working list with four proposals. They remain a
  // working copy until save() succeeds.
  centers.start();
  ASSERT_EQ(centers.working().size(), 4u);
  EXPECT_EQ(centers.working()[2].number, "900");
  EXPECT_EQ(centers.working()[3].name, "Fahrzeuge");
  centers.addRow();
  EXPECT_FALSE(centers.save());  // an empty number
  EXPECT_EQ(notices->last(), "Jede Kostenstelle braucht eine eindeutige Nummer.");
  EXPECT_TRUE(notices->lastIsError());
  // Row 4 is the one just added. Its number is compared without the surrounding blanks, so " 900 "
  // collides with the proposed "900" in row 2.
  centers.setNumber(4, " 900 ");
  EXPECT_FALSE(centers.save());  // taken once trimmed
  EXPECT_EQ(centers.working().size(), 5u);
  // A refused save keeps all five rows for correction and writes nothing, not even the four valid
  // ones.
  EXPECT_TRUE(s().company().costCenters.empty());
  centers.removeRow(4);
  EXPECT_TRUE(centers.save());
  EXPECT_EQ(s().company().costCenters.size(), 4u);
  // Starting again reads the four stored centres; the proposals are not added a second time.
  centers.start();
  EXPECT_EQ(centers.working().size(), 4u);
}

class PlanScreens : public testing::BooksScreens {
 protected:
  void SetUp() override {
    testing::BooksScreens::SetUp();
    page.setStoreContext(context.get());
    page.componentComplete();
    // The page and the plan editor share one context, so a plan saved in the editor reaches the
    // page's rows without a reload.
    budget.setStoreContext(context.get());
  }
  QVariantMap row(int i) const { return page.planRows()[i].toMap(); }
  ControllingPageState page;
  BudgetPlanModel budget;
};

TEST_F(PlanScreens, PlanAgainstActualAndTheAnnualPlan) {
  // Rows are computed for the shown tab only, so the plan tab has to be chosen before planRows()
  // is read.
  page.setTab(1);
  ASSERT_EQ(page.planRows().size(), 1);  // "Ergebnis" always
  EXPECT_EQ(row(0)["title"], "Ergebnis");
  EXPECT_TRUE(page.canCopyLastYear());
  // 1000 a year: eleven months of 83,33 and a twelfth of 83,37; the copy
  // reaches the repository only with "Speichern".
  budget.start(2026);
  EXPECT_EQ(budget.title(), "Jahresplan 2026 (netto)");
  budget.setValue("rooms", "1000");
  EXPECT_FALSE(s().budgets.count(2026));
  // Eleven months of 83,33 make 916,63. The last month takes the remaining 83,37, so the year adds
  // up to exactly 1000 and reads back as "1000" below.
  const auto months = budget.working().monthsOf(BwaGroup::rooms);
  EXPECT_EQ(months[0], Decimal::parse("83.33"));
  EXPECT_EQ(months[11], Decimal::parse("83.37"));
  budget.setValue("material", "2400");
  ASSERT_TRUE(budget.save());
  budget.start(2026);
  const QVariantList rows = budget.rows();
  ASSERT_EQ(rows.size(), 13);
  EXPECT_EQ(rows[4].toMap()["value"], "1000");
  // Three months planned to date (March): material 600, rent 250; booked
  // material 700 is worse, no rent booked is better.
  book("2026-02-12", "3400", "1200", "700.00", "Material", "B-1");
  ASSERT_EQ(page.planRows().size(), 3);
  EXPECT_EQ(row(0)["title"], "Material-/Wareneinkauf und Fremdleistungen");
  // Material is planned at 2400 / 12 = 200 a month, so 600 by March. The forecast takes the 700
  // booked plus nine months of plan: 700 + 9 × 200 = 2500.
  EXPECT_EQ(row(0)["subtitle"],
            "Plan bis heute 600,00 € · Ist 700,00 € · Plan Jahr 2.400,00 € · Hochrechnung "
            "2.500,00 €");
  // For a cost the variance is plan less actual, so overspending is negative: 600 - 700 = -100.
  // Rent gives 3 × 83,33 = 249,99 and not 250, because the rounding remainder sits in December.
  EXPECT_EQ(row(0)["variance"], "-100,00 €");
  EXPECT_TRUE(row(0)["negative"].toBool());
  EXPECT_EQ(row(1)["variance"], "249,99 €");
  EXPECT_FALSE(row(1)["negative"].toBool());
  EXPECT_TRUE(row(2)["total"].toBool());
  EXPECT_FALSE(page.canCopyLastYear());  // this year has a plan now
  // The previous year's plan keeps the button away for a year without one.
  page.setYear(2027);
  EXPECT_TRUE(page.canCopyLastYear() == false);
  page.setYear(2025);
  EXPECT_TRUE(page.canCopyLastYear());
  page.copyLastYear();  // 2024 had no postings: an empty plan
  // An empty plan is stored too, so the year counts as planned from here on.
  EXPECT_TRUE(s().budgets.count(2025));
  // Clearing a field sets its twelve months to zero.
  budget.start(2026);
  budget.setValue("rooms", "");
  ASSERT_TRUE(budget.save());
  // The page was last on 2025. Back in 2026, rent has neither plan nor bookings and drops out,
  // leaving material and "Ergebnis".
  page.setYear(2026);
  EXPECT_EQ(page.planRows().size(), 2);
}

TEST_F(PlanScreens, TwelveMonthsOfLiquidityFromTheLedgerBalance) {
  // An opening balance on the bank account, with no other booking, gives the 5000 from which the
  // forecast starts.
  book("2026-01-01", "1200", "9000", "5000.00", "Saldovortrag Bank", "EB");
  page.setTab(2);
  ASSERT_EQ(page.cashRows().size(), 12);
  // The twelve months begin with the current one, so row 11 is February 2027. Nothing is due in
  // between and the balance stays the same.
  EXPECT_EQ(page.cashRows()[0].toMap()["month"], "03/2026");
  EXPECT_EQ(page.balance(), "5000");
  EXPECT_EQ(page.cashRows()[11].toMap()["balance"], "5.000,00 €");
  // An entered balance replaces the one from the ledger, and an empty entry brings the ledger's
  // back.
  page.setBalance("-200");
  EXPECT_EQ(page.lowest(), "Tiefster Stand: -200,00 €");
  EXPECT_TRUE(page.lowestNegative());
  page.setBalance("");
  EXPECT_EQ(page.balance(), "5000");
  // A plan shows from the third month on, and only while included.
  BudgetPlan plan{.year = 2026};
  // 12000 a year is 1000 a month net. The forecast shows what reaches the bank, with 19 % VAT:
  // 1.190,00 €. Row 1 is April and still without plan; row 2 is May.
  plan.spread(BwaGroup::revenue, Decimal(12000));
  s().saveBudget(plan);
  EXPECT_EQ(page.cashRows()[1].toMap()["title"].toString().contains("Plan"), false);
  EXPECT_EQ(page.cashRows()[2].toMap()["title"],
            "Eingänge 0,00 € · Ausgänge 0,00 € · Plan 1.190,00 €");
  page.setIncludePlan(false);
  EXPECT_EQ(page.cashRows()[2].toMap()["title"], "Eingänge 0,00 € · Ausgänge 0,00 €");
}

class ControllingPages : public testing::BooksViews {};

TEST_F(ControllingPages, BothTabsAndTheCostCentreEditor) {
  ManualBooking b = book("2026-02-12", "1200", "8400", "1190.00", "Wartung", "RE-1");
  b.costCenter = "P-100";
  s().saveManualBooking(b);
  QObject* page =
      load("ControllingPage { id: piece; anchors.fill: parent; storeContext: win.ctx }");
  ASSERT_NE(page, nullptr);
  // The state object belongs to the loaded page, so the setters below drive the real QML. Each
  // change is followed by settle(), so that the picture shows the new tab and not the one before.
  auto* state = page->property("controlling").value<ControllingPageState*>();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->costRows().size(), 1);
  grabInto("books-views", "controlling-projects.png");
  state->setByCostCenter(true);
  testing::settle();
  grabInto("books-views", "controlling-centers.png");
  state->setTab(1);
  testing::settle();
  grabInto("books-views", "controlling-plan.png");
  state->setTab(2);
  testing::settle();
  grabInto("books-views", "controlling-liquidity.png");
  state->setTab(3);
  testing::settle();
  grabInto("books-views", "controlling-kpis.png");
  QObject* budget = page->property("budgetDialog").value<QObject*>();
  ASSERT_NE(budget, nullptr);
  // The dialog is reached through the meta-object by method name. Its year is passed as a
  // QVariant, the type QML gives to untyped function parameters.
  QMetaObject::invokeMethod(budget, "openFor", Q_ARG(QVariant, 2026));
  testing::settle();
  EXPECT_TRUE(budget->property("visible").toBool());
  grabInto("books-views", "budget-plan.png");
  // Closed before the next dialog opens, so that it does not cover the cost centre picture.
  QMetaObject::invokeMethod(budget, "close");
  testing::settle();
  QObject* dialog = page->property("centersDialog").value<QObject*>();
  ASSERT_NE(dialog, nullptr);
  QMetaObject::invokeMethod(dialog, "openEditor");
  testing::settle();
  EXPECT_TRUE(dialog->property("visible").toBool());
  grabInto("books-views", "cost-centers.png");
  QMetaObject::invokeMethod(dialog, "close");
  testing::settle();
}

}  // namespace
}  // namespace korvane::ui
