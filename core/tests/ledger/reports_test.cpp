#include "core/src/ledger/reports.h"

#include <gtest/gtest.h>

#include "core/tests/support/printers.h"
#include "core/tests/support/small_firm.h"

namespace korvane {
namespace {

using testing::march;
using testing::SmallFirm;

ResultReport reportOf(const SmallFirm& f, const std::vector<FixedAsset>& assets,
                      LocalDateTime from = LocalDateTime(Date{2024, 3, 1}),
                      LocalDateTime to = LocalDateTime(Date{2024, 4, 1})) {
  Books books(f.company, f.documents);
  return ResultReport::build(books, assets, f.bankTransactions, f.cashBooks, f.documents,
                             f.expenses, from, to);
}

Decimal accountAmount(const ResultReport& r, const std::string& account) {
  for (const auto& [number, a] : r.accounts())
    if (number == account) return a.amount;
  return Decimal();
}

std::string accountLabel(const ResultReport& r, const std::string& account) {
  for (const auto& [number, a] : r.accounts())
    if (number == account) return a.label;
  return "";
}

TEST(ResultReportGroups, EdgesOfTheRanges) {
  struct Case {
    const char* account;
    const char* chart;
    BwaGroup group;
  };
  const Case cases[] = {
      {"84a0", "SKR03", BwaGroup::none},     {"", "SKR03", BwaGroup::none},
      {"10000", "SKR03", BwaGroup::none},    {"70000", "SKR04", BwaGroup::none},
      {"04400", "SKR04", BwaGroup::revenue}, {"4400", "SKR03", BwaGroup::none},
      {"4499", "SKR03", BwaGroup::none},     {"6300", "SKR04", BwaGroup::other},
      {"6304", "SKR04", BwaGroup::other},    {"6305", "SKR04", BwaGroup::rooms},
      {"6349", "SKR04", BwaGroup::rooms},    {"4830", "SKR03", BwaGroup::depreciation},
      {"2110", "SKR03", BwaGroup::interest}, {"7610", "SKR04", BwaGroup::incomeTax},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bwaGroupOf(c.account, c.chart), c.group) << c.account << " " << c.chart;
}

TEST(ResultReportAdd, LabelStaysAndNothingForNoneOrZero) {
  ResultReport r;
  r.add(BwaGroup::other, "4930", "", "10"_d);
  r.add(BwaGroup::other, "4930", "Büro", "5"_d);
  r.add(BwaGroup::other, "4930", "Anders", "1"_d);
  r.add(BwaGroup::none, "9999", "x", "100"_d);
  r.add(BwaGroup::rooms, "4210", "Miete", Decimal());
  ASSERT_EQ(r.accounts().size(), 1u);
  EXPECT_EQ(r.accounts()[0].second.label, "Büro");
  EXPECT_EQ(r.accounts()[0].second.amount, "16"_d);
  EXPECT_EQ(r.of(BwaGroup::other), "16"_d);
  EXPECT_EQ(r.of(BwaGroup::rooms), Decimal());
  EXPECT_EQ(r.totals().size(), 1u);
  EXPECT_EQ(r.accountGroups().at("4930"), BwaGroup::other);
  EXPECT_EQ(r.bwaRows().size(), 20u);
  EXPECT_EQ(r.guvRows().size(), 10u);
  EXPECT_EQ(r.bwaRows()[9], (ResultRow{"Fahrzeugkosten", Decimal(), false}));
}

// March 2024 of the small firm, by hand. Revenue: invoices 1,000 + 200 +
// 8,000 + 5,000 + 300, partial invoice 2,000, final invoice 5,000 × 0.6
// (3,570 of 5,950 not invoiced before), credit note −100; the till's sale
// of 100 net is reversed, the deposit refund of 50 has no rate. Material:
// 500 + 1,000 subcontractor. Rooms: 100 rent by bank. Vehicle: 50 fuel.
// Other: 40 books + 20 paper from the till + 12.50 bank fees.
TEST(ResultReportBuild, SmallFirmMarchInBothCharts) {
  for (const std::string chart : {"SKR03", "SKR04"}) {
    SCOPED_TRACE(chart);
    const SmallFirm f = testing::smallFirmMarch(chart);
    const ResultReport r = reportOf(f, {});
    const auto acct = [&](const char* skr03) { return testing::skr04Of(skr03); };
    const auto pick = [&](const char* skr03) {
      return chart == "SKR04" ? acct(skr03) : std::string(skr03);
    };
    EXPECT_EQ(r.revenue(), "19450"_d);
    EXPECT_EQ(r.of(BwaGroup::material), "1500"_d);
    EXPECT_EQ(r.of(BwaGroup::rooms), "100"_d);
    EXPECT_EQ(r.of(BwaGroup::vehicle), "50"_d);
    EXPECT_EQ(r.of(BwaGroup::other), "72.50"_d);
    EXPECT_EQ(r.of(BwaGroup::otherIncome), Decimal());
    EXPECT_EQ(r.grossProfit(), "17950"_d);
    EXPECT_EQ(r.costs(), "222.50"_d);
    EXPECT_EQ(r.operatingResult(), "17727.50"_d);
    EXPECT_EQ(r.result(), "17727.50"_d);

    EXPECT_EQ(accountAmount(r, pick("8400")), "6250"_d);
    EXPECT_EQ(accountLabel(r, pick("8400")), "Erlöse 19 %");
    EXPECT_EQ(accountAmount(r, pick("8300")), "200"_d);
    EXPECT_EQ(accountLabel(r, pick("8300")), "Erlöse 7 %");
    EXPECT_EQ(accountAmount(r, pick("4930")), "60"_d);
    EXPECT_EQ(accountLabel(r, pick("4930")), "Fachliteratur");
    EXPECT_EQ(accountAmount(r, pick("4970")), "12.50"_d);
    EXPECT_EQ(accountLabel(r, pick("4970")), "Bankgebühren");
    EXPECT_EQ(accountLabel(r, pick("4210")), "Miete Lagerplatz");
    EXPECT_EQ(accountLabel(r, pick("3100")), "Fremdleistungen");
    // Documents first, so the first account is the first invoice's.
    EXPECT_EQ(r.accounts().front().first, pick("8400"));

    const std::vector<ResultRow> bwa = r.bwaRows();
    EXPECT_EQ(bwa[3], (ResultRow{"Rohertrag", "17950"_d, true}));
    EXPECT_EQ(bwa[6], (ResultRow{"Personalkosten", Decimal(), false}));
    EXPECT_EQ(bwa[7], (ResultRow{"Raumkosten", "100"_d, false}));
    EXPECT_EQ(bwa[14], (ResultRow{"Gesamtkosten", "222.50"_d, true}));
    EXPECT_EQ(bwa[19], (ResultRow{"Vorläufiges Ergebnis", "17727.50"_d, true}));
    const std::vector<ResultRow> guv = r.guvRows();
    EXPECT_EQ(guv[2], (ResultRow{"5. Materialaufwand", "1500"_d, false}));
    EXPECT_EQ(guv[5], (ResultRow{"8. Sonstige betriebliche Aufwendungen", "222.50"_d, false}));
    EXPECT_EQ(guv[9],
              (ResultRow{"17. Jahresüberschuss/-fehlbetrag (vorläufig)", "17727.50"_d, true}));
  }
}

TEST(ResultReportBuild, PeriodIsHalfOpen) {
  SmallFirm f = testing::smallFirmMarch("SKR03");
  f.documents = {
      testing::finalised("d-a", DocType::invoice, "RE-1", LocalDateTime(Date{2024, 3, 1}),
                         std::nullopt, "A", {testing::itemLine("x", "100", TaxKey::standard19)}),
      testing::finalised("d-b", DocType::invoice, "RE-2", LocalDateTime(Date{2024, 4, 1}),
                         std::nullopt, "B", {testing::itemLine("y", "900", TaxKey::standard19)})};
  f.expenses.clear();
  f.cashBooks.clear();
  f.bankTransactions.clear();
  EXPECT_EQ(reportOf(f, {}).revenue(), "100"_d);
}

TEST(ResultReportBuild, OwnRevenueAccountTakesOnlyTheStandardPart) {
  SmallFirm f = testing::smallFirmMarch("SKR03");
  SalesDoc d = testing::finalised("d-a", DocType::invoice, "RE-1", march(5), std::nullopt, "A",
                                  {testing::itemLine("x", "100", TaxKey::standard19),
                                   testing::itemLine("y", "40", TaxKey::reduced7)});
  d.revenueAccount = "8500";
  SalesDoc single = testing::finalised("d-b", DocType::invoice, "RE-2", march(6), std::nullopt, "B",
                                       {testing::itemLine("z", "30", TaxKey::reduced7)});
  single.revenueAccount = "8510";
  f.documents = {d, single};
  f.expenses.clear();
  f.cashBooks.clear();
  f.bankTransactions.clear();
  const ResultReport r = reportOf(f, {});
  EXPECT_EQ(accountAmount(r, "8500"), "100"_d);
  EXPECT_EQ(accountAmount(r, "8300"), "40"_d);
  EXPECT_EQ(accountAmount(r, "8510"), "30"_d);
  EXPECT_EQ(r.revenue(), "170"_d);
}

// The material bought as an asset is no cost; its depreciation is: a linear
// 3,600 over 36 months from March gives 100, a low-value 600 all at once.
TEST(ResultReportBuild, CapitalisedExpenseGivesWayToDepreciation) {
  for (const std::string chart : {"SKR03", "SKR04"}) {
    SCOPED_TRACE(chart);
    const SmallFirm f = testing::smallFirmMarch(chart);
    FixedAsset machine{.name = "Rüttelplatte",
                       .acquired = march(7),
                       .cost = "3600"_d,
                       .usefulLifeMonths = 36,
                       .method = DepreciationMethod::linear,
                       .expenseId = f.expenses[0].id};
    FixedAsset drill{.name = "Bohrhammer",
                     .acquired = march(9),
                     .cost = "600"_d,
                     .method = DepreciationMethod::gwg};
    const ResultReport r = reportOf(f, {machine, drill});
    EXPECT_EQ(r.of(BwaGroup::material), "1000"_d);
    EXPECT_EQ(r.of(BwaGroup::depreciation), "700"_d);
    const bool skr04 = chart == "SKR04";
    EXPECT_EQ(accountAmount(r, skr04 ? "6220" : "4830"), "100"_d);
    EXPECT_EQ(accountLabel(r, skr04 ? "6220" : "4830"), "AfA Sachanlagen");
    EXPECT_EQ(accountAmount(r, skr04 ? "6260" : "4855"), "600"_d);
    EXPECT_EQ(accountLabel(r, skr04 ? "6260" : "4855"), "AfA GWG, sofort (§ 6 Abs. 2 EStG)");
    EXPECT_EQ(r.costs(), "922.50"_d);
    // The month after holds the machine's next 100 only.
    const ResultReport april = reportOf(f, {machine, drill}, LocalDateTime(Date{2024, 4, 1}),
                                        LocalDateTime(Date{2024, 5, 1}));
    EXPECT_EQ(april.of(BwaGroup::depreciation), "100"_d);
  }
}

TEST(ResultReportBuild, UnassignedAccountsAndMissingReversal) {
  SmallFirm f = testing::smallFirmMarch("SKR03");
  f.documents.clear();
  f.expenses = {
      Expense{.date = march(3), .lines = {ExpenseLine{.net = "80"_d, .account03 = "0420"}}}};
  f.bankTransactions = {
      testing::bankTx("t", march(4), "-70", "Irgendwer",
                      {testing::allocation(AllocationKind::account, "-70", "0420")})};
  CashBook till("0"_d, march(1), {.id = "k"});
  till.entries = {testing::cash("k-1", 1, march(5), "-119", CashKind::reversal, "Storno", "19")};
  till.entries[0].reversesId = "gibt-es-nicht";
  f.cashBooks = {till};
  const ResultReport r = reportOf(f, {});
  EXPECT_EQ(r.of(BwaGroup::other), "80"_d);
  EXPECT_EQ(r.revenue(), Decimal());
  EXPECT_EQ(r.accounts().size(), 1u);
}

}  // namespace
}  // namespace korvane
