// The reports page's figures: periods and their shifts, the VAT block, the
// overview with the previous year, the result card and its CSVs, the
// construction withholding tax card and the project calculation.
#include <gtest/gtest.h>

#include "core/src/base/csv_text.h"
#include "core/src/staff/bauabzug.h"
#include "data/src/store.h"
#include "ui/finance/finance_calc.h"
#include "ui/finance/finance_reports.h"
#include "ui/tests/finance/finance_fixture.h"

namespace korvane::ui {
namespace {

using testing::FinanceScreens;

Payment payment(const char* day, const char* amount, std::string method = "Überweisung") {
  Payment p;
  p.date = LocalDateTime(Date::parse(day));
  p.amount = Decimal::parse(amount);
  p.method = std::move(method);
  return p;
}

TEST(ReportPeriods, LabelsRangesAndChevrons) {
  struct Case {
    PeriodKind kind;
    Date anchor;
    int shift;
    const char* label;
    Date start, end;
  };
  const Case cases[] = {
      {PeriodKind::month, {2025, 1, 1}, -1, "12/2024", {2024, 12, 1}, {2025, 1, 1}},
      {PeriodKind::month, {2025, 12, 1}, 1, "01/2026", {2026, 1, 1}, {2026, 2, 1}},
      {PeriodKind::quarter, {2024, 10, 1}, 1, "Q1/2025", {2025, 1, 1}, {2025, 4, 1}},
      {PeriodKind::quarter, {2025, 5, 1}, 0, "Q2/2025", {2025, 4, 1}, {2025, 7, 1}},
      {PeriodKind::quarter, {2025, 5, 1}, 1, "Q3/2025", {2025, 7, 1}, {2025, 10, 1}},
      {PeriodKind::year, {2025, 3, 1}, -1, "2024", {2024, 1, 1}, {2025, 1, 1}},
  };
  for (const Case& c : cases) {
    const ReportPeriod p = ReportPeriod{c.kind, c.anchor}.shifted(c.shift);
    EXPECT_EQ(p.label(), c.label);
    EXPECT_EQ(p.start(), c.start) << c.label;
    EXPECT_EQ(p.end(), c.end) << c.label;
  }
  // May 2025 as a quarter, one on, then as a month: 08/2025.
  ReportPeriod may{PeriodKind::quarter, {2025, 5, 1}};
  ReportPeriod back = may.shifted(1);
  back.kind = PeriodKind::month;
  EXPECT_EQ(back.label(), "08/2025");
  EXPECT_EQ((ReportPeriod{PeriodKind::quarter, {2025, 2, 1}}.fileLabel()), "Q1-2025");
}

TEST(ReportTexts, ChangeTextsAndFileNames) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"0", "0", ""},
      {"5", "0", "neu"},
      {"150", "100", "+50,0 %"},
      {"100", "200", "-50,0 %"},
      {"-150", "-100", "-50,0 %"},
      {"100", "100", "+0,0 %"},
  };
  for (const auto& [c, p, text] : cases)
    EXPECT_EQ(changeText(Decimal::parse(c), Decimal::parse(p)), text) << c << " " << p;
  EXPECT_EQ(resultFileName("guv", "Q1/2025"), "GUV_Q1-2025.csv");
  EXPECT_EQ(resultFileName("susa", "03/2025"), "SUSA_03-2025.csv");
  EXPECT_EQ(vatBoxLabel("81"), "Lieferungen und Leistungen 19 %");
  EXPECT_EQ(vatBoxLabel("99"), "");
}

TEST(ReportTexts, ResultCsvReplacesSemicolonsInNames) {
  ResultReport report;
  report.add(BwaGroup::material, "3400", "Wareneingang; Holz", Decimal(250));
  const std::vector<CompareRow> rows{{"Umsatzerlöse", Decimal(1000), Decimal(800), false}};
  EXPECT_EQ(resultCsv(rows, report, "03/2025"),
            "Position;03/2025;Vorjahr\nUmsatzerlöse;1.000,00;800,00\n\n"
            "Konto;Bezeichnung;Gruppe;Betrag\n"
            "3400;Wareneingang, Holz;Material-/Wareneinkauf und Fremdleistungen;250,00\n");
}

TEST(ProjectCalcRows, OrderHoursMarginAndPercent) {
  Project a, b;
  a.name = "Bad Meier";
  b.name = "Dach Schulz";
  ProjectCalc ca{.project = &a, .orderNet = Decimal(5000), .invoicedNet = Decimal(0)};
  ca.expensesByCategory = {{ExpenseCategory::material, Decimal(300)}};
  ca.hours = Decimal::parse("12.5");
  ProjectCalc cb{.project = &b, .orderNet = Decimal(2000), .invoicedNet = Decimal(1000)};
  cb.expensesByCategory = {{ExpenseCategory::material, Decimal(1000)}};
  const auto rows = calcRows({ca, cb});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].project, "Dach Schulz");  // the higher billed net first
  EXPECT_EQ(rows[0].margin, "0,00 €");
  EXPECT_FALSE(rows[0].negative);
  EXPECT_EQ(rows[0].percent, "0,00");
  EXPECT_EQ(rows[1].percent, "–");
  EXPECT_EQ(rows[1].margin, "-300,00 €");
  EXPECT_TRUE(rows[1].negative);
  EXPECT_EQ(rows[1].hours, "12.5");
  EXPECT_EQ(plainHours(Decimal(8)), "8");
}

class ReportsScreens : public FinanceScreens {
 protected:
  void SetUp() override {
    FinanceScreens::SetUp();
    context->setNow(LocalDateTime(Date{2025, 3, 20}, 10));
  }
  std::unique_ptr<ReportsPageModel> page(Date month = {2025, 3, 1}) {
    auto m = std::make_unique<ReportsPageModel>();
    m->setStoreContext(context.get());
    m->componentComplete();
    m->setAnchor(month);
    return m;
  }
  static QString at(const QVariantList& list, int i, const char* key) {
    return list.value(i).toMap().value(key).toString();
  }
};

TEST_F(ReportsScreens, AnEmptyPeriodShowsZerosAndPayable) {
  auto m = page();
  EXPECT_EQ(m->label(), "03/2025");
  EXPECT_TRUE(m->vatTitle().startsWith("Umsatzsteuer-Voranmeldung 03/2025 (Soll-Versteuerung)"));
  EXPECT_TRUE(m->vatRows().isEmpty());
  const QVariantList sums = m->vatSums();
  ASSERT_EQ(sums.size(), 3);
  EXPECT_EQ(at(sums, 2, "label"), "Zahllast");
  EXPECT_EQ(m->openTitle(), "Offene Posten (0)");
  EXPECT_FALSE(m->taxCard()->shown());
  EXPECT_EQ(m->overviewRows().size(), 4);
}

TEST_F(ReportsScreens, VatRowsLabelsAndRefund) {
  invoice("1000", "Bauherr Meier", "2025-03-31");
  auto m = page();
  ASSERT_EQ(m->vatRows().size(), 1);
  EXPECT_EQ(at(m->vatRows(), 0, "box"), "Kz. 81");
  EXPECT_EQ(at(m->vatRows(), 0, "label"), "Lieferungen und Leistungen 19 %");
  EXPECT_EQ(at(m->vatRows(), 0, "amount"), "1.000,00 €");
  EXPECT_EQ(at(m->vatSums(), 0, "amount"), "190.00");
  // April: only input tax, a refund.
  expense("Baustoff Müller", "100", "2025-04-01");
  m->shift(1);
  EXPECT_EQ(m->label(), "04/2025");
  EXPECT_TRUE(m->vatRows().isEmpty());
  const QVariantList sums = m->vatSums();
  EXPECT_EQ(at(sums, sums.size() - 1, "label"), "Erstattung");
  EXPECT_EQ(at(sums, sums.size() - 1, "amount"), "-19.00");
}

TEST_F(ReportsScreens, OverviewLeavesOutMovesWithoutMoney) {
  SalesDoc& d = invoice("1000", "Bauherr Meier", "2025-03-01");  // 1.190,00 gross
  store().addPayment(d, payment("2025-03-05", "595"));
  store().addPayment(d, payment("2025-03-06", "119", "Skonto"));
  store().addPayment(d, payment("2025-03-07", "476", "Forderungsausfall"));
  Expense& e = expense("Baustoff Müller", "200", "2025-03-02");  // 238,00 gross
  e.payments.push_back(payment("2025-03-08", "226.10"));
  e.payments.push_back(payment("2025-03-08", "11.90", "Skonto"));
  store().saveExpense(e);
  CashBook& book = store().openCashBook("Kasse", LocalDateTime(Date{2025, 1, 1}), Decimal(0));
  const CashEntry in = book.draft({.amount = Decimal(119),
                                   .date = LocalDateTime(Date{2025, 3, 10}),
                                   .kind = CashKind::income,
                                   .taxRate = Decimal(19),
                                   .text = "Kleinauftrag"});
  const CashEntry booked = store().bookCash(book, in);
  store().reverseCash(book, booked, LocalDateTime(Date{2025, 3, 11}, 9));
  const Overview o = reportOverview(store(), store().books(), Date{2025, 3, 1}, Date{2025, 4, 1});
  EXPECT_EQ(o.revenue, Decimal(1000));
  EXPECT_EQ(o.income, Decimal(500));  // 100 in cash, reversed again
  EXPECT_EQ(o.expenses, Decimal(190));
  auto m = page();
  EXPECT_EQ(at(m->overviewRows(), 2, "current"), "-190,00 €");
  EXPECT_EQ(at(m->overviewRows(), 3, "current"), "310,00 €");
  EXPECT_EQ(at(m->overviewRows(), 3, "change"), "neu");
}

TEST_F(ReportsScreens, CreditNotesLowerTheRevenueAndOpenItemsAreSorted) {
  SalesDoc& later = invoice("200", "Zweiter Kunde", "2025-03-10");
  invoice("100", "Erster Kunde", "2025-03-01");
  SalesDoc credit{.type = DocType::creditNote};
  credit.buyerName = "Erster Kunde";
  credit.date = LocalDateTime(Date{2025, 3, 15});
  credit.lines.push_back(DocLine{.name = "Gutschrift", .quantity = 1, .price = 50});
  store().saveDoc(credit);
  store().finalizeDoc(credit);
  const Overview o = reportOverview(store(), store().books(), Date{2025, 3, 1}, Date{2025, 4, 1});
  EXPECT_EQ(o.revenue, Decimal(250));
  auto m = page();
  ASSERT_GE(m->openItems().size(), 2);
  EXPECT_NE(at(m->openItems(), 0, "title").indexOf("Erster Kunde"), -1);
  EXPECT_NE(at(m->openItems(), 1, "title").indexOf("Zweiter Kunde"), -1);
  EXPECT_EQ(later.buyerName, "Zweiter Kunde");
}

TEST_F(ReportsScreens, ResultCardKeepsItsModeAcrossPeriods) {
  invoice("1000", "Bauherr Meier", "2025-03-03");
  auto m = page();
  ResultCardModel* card = m->resultCard();
  EXPECT_EQ(card->title(), "BWA 03/2025 (vorläufig)");
  EXPECT_EQ(card->rows().size(), 20);
  card->setMode("guv");
  card->setShowAccounts(true);
  EXPECT_EQ(card->rows().size(), 10);
  EXPECT_FALSE(card->groups().isEmpty());
  m->shift(-1);
  EXPECT_EQ(card->mode(), "guv");
  EXPECT_TRUE(card->showAccounts());
  EXPECT_EQ(card->title(), "Gewinn- und Verlustrechnung 02/2025 (vorläufig)");
  EXPECT_EQ(card->csvName(), "GUV_02-2025.csv");
  card->setMode("susa");
  EXPECT_TRUE(card->susaRows().isEmpty());  // nothing booked up to February
  m->shift(1);
  EXPECT_FALSE(card->susaRows().isEmpty());
  EXPECT_EQ(card->csvName(), "SUSA_03-2025.csv");
  const QByteArray csv = card->csvBytes();
  EXPECT_TRUE(csv.startsWith("Konto;")) << csv.left(40).toStdString();
}

TEST_F(ReportsScreens, WithholdingEntriesDueDatesAndMissingOnes) {
  // Withheld on 31 January: due 10 February; missing in January for 6.000 € net.
  Expense& sub = expense("Trockenbau Kaya", "6000", "2025-01-15");
  sub.lines[0].category = ExpenseCategory::subcontractor;
  store().saveExpense(sub);
  Expense& paid = expense("Estrich Nord", "6000", "2025-01-05");
  paid.lines[0].category = ExpenseCategory::subcontractor;
  paid.payments.push_back(payment("2025-01-31", "1071", std::string(kWithholdingMethod)));
  store().saveExpense(paid);
  SalesDoc& d = invoice("1000", "Bauherr Meier", "2025-01-02");
  store().addPayment(d, payment("2025-01-20", "178.50", std::string(kWithholdingMethod)));
  const ConstructionTaxCardView v =
      constructionTaxCard(store(), Date{2025, 1, 1}, Date{2025, 2, 1}, Date{2025, 1, 20});
  ASSERT_EQ(v.missing.size(), 1u);
  EXPECT_EQ(v.missing[0].label, "Trockenbau Kaya , abzuführen bis 10.02.2025");
  EXPECT_EQ(v.missing[0].amount, Decimal(1071));
  ASSERT_EQ(v.withheld.size(), 1u);
  EXPECT_EQ(v.withheld[0].label, "Estrich Nord , Zahlung 31.01.2025, fällig 10.02.2025");
  EXPECT_EQ(v.withheldSum, Decimal(1071));
  ASSERT_EQ(v.byClients.size(), 1u);
  EXPECT_EQ(v.byClients[0].label, *d.number + " Bauherr Meier, 20.01.2025");
  // February lists nothing of January.
  EXPECT_TRUE(
      constructionTaxCard(store(), Date{2025, 2, 1}, Date{2025, 3, 1}, Date{2025, 1, 20}).empty());
}

}  // namespace
}  // namespace korvane::ui
