// A year of a small firm with an asset bought through an expense and its
// booked depreciation, taken two roads: the result report from the records
// and the ledger's figures (P&L, plan-against-actual actuals, key figures).
// They must agree group by group. Each chart's report goes to
// <build>/testout/reports/<case>-bwa.json, which bwa_check.py adds up again
// on its own and compares with the P&L.
#include <gtest/gtest.h>

#include "core/src/ledger/closing.h"
#include "core/src/ledger/controlling_ledger.h"
#include "core/src/ledger/reports.h"
#include "core/tests/support/printers.h"
#include "core/tests/support/run_tool.h"
#include "core/tests/support/small_firm.h"
#include "core/tests/support/test_paths.h"

namespace korvane {
namespace {

using testing::finalised;
using testing::itemLine;

const Date kYear{2025, 1, 1};
const BookingPeriod kPeriod{kYear, Date{2026, 1, 1}};

LocalDateTime on(int month, int day) { return LocalDateTime(Date{2025, month, day}, 9); }

Expense expense(const char* id, LocalDateTime date, ExpenseLine line) {
  Expense e;
  e.id = id;
  e.date = date;
  e.supplierName = "Baustoff Handel KG";
  e.contactId = "s-baustoff";
  e.documentNumber = std::string("B-") + id;
  e.lines = {std::move(line)};
  return e;
}

struct YearFirm {
  testing::SmallFirm records;
  std::vector<FixedAsset> assets;
};

YearFirm yearFirm(const std::string& chart) {
  const bool skr04 = chart == "SKR04";
  YearFirm y;
  testing::SmallFirm& f = y.records;
  f.company.name = "Muster Bau GmbH";
  f.company.chartOfAccounts = chart;
  ContactRecord customer;
  customer.id = "c-meier";
  customer.name = "Bauherr Meier";
  customer.role = ContactRole::customer;
  customer.debtorAccount = "10001";
  ContactRecord supplier;
  supplier.id = "s-baustoff";
  supplier.name = "Baustoff Handel KG";
  supplier.role = ContactRole::supplier;
  supplier.creditorAccount = "70001";
  f.contacts = {customer, supplier};

  f.documents = {
      finalised("d-1", DocType::invoice, "RE-1", on(2, 10), "c-meier", "Bauherr Meier",
                {itemLine("Fliesen verlegen", "1000", TaxKey::standard19),
                 itemLine("Fachbuch", "200", TaxKey::reduced7)}),
      finalised("d-2", DocType::invoice, "RE-2", on(6, 16), "c-meier", "Bauherr Meier",
                {itemLine("Bad komplett", "5000", TaxKey::standard19)}),
      finalised("d-3", DocType::creditNote, "GS-1", on(7, 1), "c-meier", "Bauherr Meier",
                {itemLine("Gutschrift Bruch", "100", TaxKey::standard19)}),
      // The year before and a draft stay out.
      finalised("d-4", DocType::invoice, "RE-0", LocalDateTime(Date{2024, 12, 30}), "c-meier",
                "Bauherr Meier", {itemLine("Vorjahr", "999", TaxKey::standard19)}),
  };
  SalesDoc draft = finalised("d-5", DocType::invoice, "", on(8, 1), "c-meier", "Bauherr Meier",
                             {itemLine("Entwurf", "50", TaxKey::standard19)});
  draft.finalizedAt.reset();
  draft.number.reset();
  draft.status = DocStatus::draft;
  f.documents.push_back(draft);

  ExpenseLine machine{.net = "3600"_d, .category = ExpenseCategory::tools, .text = "Rüttelplatte"};
  machine.account03 = "0420";
  machine.account04 = "0650";
  f.expenses = {
      expense("e-1", on(3, 5), {.net = "500"_d, .category = ExpenseCategory::material}),
      expense("e-2", on(4, 10), {.net = "40"_d, .taxRate = 7, .category = ExpenseCategory::office}),
      expense("e-3", on(5, 2), machine),
      expense("e-4", on(9, 12), {.net = "250"_d, .category = ExpenseCategory::fuel}),
  };
  FixedAsset plate;
  plate.number = "1000";
  plate.name = "Rüttelplatte";
  plate.acquired = on(5, 2);
  plate.cost = "3600"_d;
  plate.usefulLifeMonths = 36;
  plate.account = skr04 ? "0650" : "0420";
  plate.expenseId = "e-3";
  y.assets = {plate};
  // May to December at 100 a month, booked as the closing proposes it.
  f.manualBookings = {ManualBooking{.date = {2025, 12, 31},
                                    .account = skr04 ? "6220" : "4830",
                                    .counter = plate.account,
                                    .amount = "800"_d,
                                    .text = "AfA 1000 Rüttelplatte",
                                    .document = "AfA 1000",
                                    .kind = ManualBookingKind::closing}};
  return y;
}

Decimal rowOf(const std::vector<StatementRow>& rows, std::string_view prefix) {
  for (const StatementRow& r : rows)
    if (r.position.starts_with(prefix)) return r.amount;
  ADD_FAILURE() << "keine Zeile " << prefix;
  return Decimal();
}

Json rowsJson(const std::vector<ResultRow>& rows) {
  Json out = Json::array();
  for (const ResultRow& r : rows)
    out.push_back(Json::array({r.label, r.amount.toString(), r.total}));
  return out;
}

TEST(ResultReportRoads, RecordsAndLedgerAgreeGroupByGroup) {
  for (const std::string chart : {"SKR03", "SKR04"}) {
    SCOPED_TRACE(chart);
    const YearFirm y = yearFirm(chart);
    const testing::SmallFirm& f = y.records;
    Books books(f.company, f.documents);
    const ResultReport report =
        ResultReport::build(books, y.assets, f.bankTransactions, f.cashBooks, f.documents,
                            f.expenses, LocalDateTime(kYear), LocalDateTime(Date{2026, 1, 1}));
    const Ledger ledger =
        Ledger::from(AccountChart::of(f.company, f.contacts), {}, testing::bookingsOf(f, kPeriod),
                     f.company.fiscalYearStartMonth);

    // By hand: 1,000 + 200 + 5,000 − 100 revenue; 500 material; the
    // machine is capitalised, so only its 800 depreciation is a cost.
    EXPECT_EQ(report.revenue(), "6100"_d);
    EXPECT_EQ(report.of(BwaGroup::material), "500"_d);
    EXPECT_EQ(report.of(BwaGroup::depreciation), "800"_d);
    EXPECT_EQ(report.result(), "6100"_d - 500 - 40 - 250 - 800);

    // The ledger's actuals of the twelve months, group by group.
    const MonthlyAmounts actual = actualByMonth(ledger, kYear);
    for (const auto& entry : kBwaGroups) {
      if (entry.value == BwaGroup::none) continue;
      Decimal sum;
      if (auto it = actual.find(entry.value); it != actual.end())
        for (const Decimal& m : it->second) sum += m;
      EXPECT_EQ(sum, report.of(entry.value)) << entry.name;
    }
    // The P&L from the ledger, costs as negative amounts.
    const std::vector<StatementRow> pl = profitAndLoss(ledger, kYear);
    EXPECT_EQ(rowOf(pl, "1. "), report.revenue());
    EXPECT_EQ(rowOf(pl, "2. "), Decimal());
    EXPECT_EQ(rowOf(pl, "4. "), report.of(BwaGroup::otherIncome));
    EXPECT_EQ(rowOf(pl, "5. "), -report.of(BwaGroup::material));
    EXPECT_EQ(rowOf(pl, "6. "), -report.of(BwaGroup::personnel));
    EXPECT_EQ(rowOf(pl, "7. "), -report.of(BwaGroup::depreciation));
    EXPECT_EQ(rowOf(pl, "8. "), -report.guvRows()[5].amount);
    EXPECT_EQ(rowOf(pl, "13. "), -report.of(BwaGroup::interest));
    EXPECT_EQ(rowOf(pl, "17. "), report.result());
    // The key figures' net revenue.
    const std::vector<Kpi> figures = keyFigures(ledger, kYear, Date{2025, 12, 31}, 0);
    EXPECT_EQ(figures[0].value, report.revenue());
    EXPECT_EQ(figures[4].value, report.result());  // no interest or tax here

    Json accounts = Json::array();
    for (const auto& [account, a] : report.accounts())
      accounts.push_back(Json::array({account, a.label, a.amount.toString(),
                                      std::string(label(report.accountGroups().at(account)))}));
    Json ledgerRows = Json::array();
    for (const StatementRow& r : pl)
      ledgerRows.push_back(Json::array({r.position, r.amount.toString()}));
    const Json file{{"bwa", rowsJson(report.bwaRows())},
                    {"guv", rowsJson(report.guvRows())},
                    {"accounts", std::move(accounts)},
                    {"profitAndLoss", std::move(ledgerRows)}};
    const std::filesystem::path out = testing::writeOut(
        testing::testOutDir("reports") /
            (std::string(chart == "SKR04" ? "skr04" : "skr03") + "-2025-bwa.json"),
        file.dump(2));
    const testing::ToolResult check =
        testing::runTool(testing::debianPython() + " " +
                         testing::shellQuote(KORVANE_SOURCE_DIR "/core/tests/ledger/bwa_check.py") +
                         " " + testing::shellQuote(out.string()));
    EXPECT_EQ(check.exitCode, 0) << check.output;
  }
}

// The month of Bookkeeping II's firm: Meier's invoice and the building
// material name the project, the subcontractor the cost centre "Los 2".
TEST(ResultsByCostSmallFirm, ProjectAndCostCentreFromTheRecords) {
  const testing::SmallFirm f = testing::smallFirmMarch("SKR03");
  const Ledger ledger =
      Ledger::from(AccountChart::of(f.company, f.contacts), {},
                   testing::bookingsOf(f, {Date{2024, 3, 1}, Date{2024, 4, 1}}), 1);
  const std::vector<CostResult> projects =
      resultsByCost(ledger, Date{2024, 3, 1}, Date{2024, 3, 31});
  ASSERT_EQ(projects.size(), 2u);
  const CostResult& meier = projects[0];
  EXPECT_EQ(meier.key, "P-2024-07");
  EXPECT_EQ(meier.of(BwaGroup::revenue), 1200);     // 1,000 at 19 % and 200 at 7 %
  EXPECT_EQ(meier.of(BwaGroup::otherIncome), -24);  // the 2 % discount granted, net
  EXPECT_EQ(meier.material(), 490);                 // 500 less 2 % discount received
  EXPECT_EQ(meier.result(), 1200 - 24 - 490);
  const CostResult& rest = projects[1];
  EXPECT_EQ(rest.key, "");
  EXPECT_EQ(rest.of(BwaGroup::revenue), "18250"_d);  // the month's 19,450 less Meier's
  EXPECT_EQ(rest.material(), 1000);
  EXPECT_EQ(rest.of(BwaGroup::rooms), 100);
  EXPECT_EQ(rest.of(BwaGroup::vehicle), 50);
  EXPECT_EQ(rest.of(BwaGroup::other), "72.5"_d);  // books 40, paper 20, bank fee 12.50

  const std::vector<CostResult> centres =
      resultsByCost(ledger, Date{2024, 3, 1}, Date{2024, 3, 31}, true);
  ASSERT_EQ(centres.size(), 2u);
  EXPECT_EQ(centres[0].key, "Los 2");
  EXPECT_EQ(centres[0].totals, (std::map<BwaGroup, Decimal>{{BwaGroup::material, 1000}}));
  EXPECT_EQ(centres[1].revenue(), "19450"_d - 24);
}

}  // namespace
}  // namespace korvane
