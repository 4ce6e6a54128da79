// The reports page's figures: periods and their shifts, the VAT block, the
// overview with the previous year, the result card and its CSVs, the
// construction withholding tax card and the project calculation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/src/base/csv_text.h"
#include "core/src/staff/bauabzug.h"
#include "core/tests/support/run_tool.h"
#include "data/src/store.h"
#include "ui/common/dialogs.h"
#include "ui/finance/finance_calc.h"
#include "ui/finance/finance_reports.h"
#include "ui/tests/finance/finance_fixture.h"

namespace korvane::ui {
namespace {

using testing::FinanceScreens;

// The amount comes as text so that cents stay exact. The method matters to the reports: a bank
// transfer is money, while Skonto, a default or a withholding settles an amount without any.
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
    // The end is the first day after the period: 12/2024 runs from 1 December to 1 January, which
    // is no longer part of it.
    Date start, end;
  };
  // The cases cross the turn of the year both ways and start quarters from a month in the middle:
  // May belongs to Q2, which begins on 1 April.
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
  // A shift moves the anchor by the length of the period and keeps its place within it. May plus
  // one quarter is August, which shows only after switching to months; an anchor set to the start
  // of the quarter would give 07/2025.
  ReportPeriod back = may.shifted(1);
  back.kind = PeriodKind::month;
  EXPECT_EQ(back.label(), "08/2025");
  // The extra parentheses keep the macro from splitting its argument at the commas inside the
  // braces.
  EXPECT_EQ((ReportPeriod{PeriodKind::quarter, {2025, 2, 1}}.fileLabel()), "Q1-2025");
}

TEST(ReportTexts, ChangeTextsAndFileNames) {
  // Each case is the current value, the previous one and the text. The change is measured against
  // the size of the previous value: from -100 to -150 is -50 over 100, so a larger loss reads as a
  // fall. A previous zero allows no percentage and gives "neu", or nothing if both are zero.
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
  // The mode is put in capitals and the slash of the period becomes a hyphen.
  EXPECT_EQ(resultFileName("guv", "Q1/2025"), "GUV_Q1-2025.csv");
  EXPECT_EQ(resultFileName("susa", "03/2025"), "SUSA_03-2025.csv");
  EXPECT_EQ(vatBoxLabel("81"), "Lieferungen und Leistungen 19 %");
  // A box without a known label gives an empty text, not an error.
  EXPECT_EQ(vatBoxLabel("99"), "");
}

TEST(ReportTexts, ResultCsvReplacesSemicolonsInNames) {
  ResultReport report;
  // The semicolon separates the columns and the names are written without quotes, so one left in
  // the name would push the amount into the wrong column. It becomes a comma.
  report.add(BwaGroup::material, "3400", "Wareneingang; Holz", Decimal(250));
  const std::vector<CompareRow> rows{{"Umsatzerlöse", Decimal(1000), Decimal(800), false}};
  EXPECT_EQ(resultCsv(rows, report, "03/2025"),
            "Position;03/2025;Vorjahr\nUmsatzerlöse;1.000,00;800,00\n\n"
            "Konto;Bezeichnung;Gruppe;Betrag\n"
            "3400;Wareneingang, Holz;Material-/Wareneinkauf und Fremdleistungen;250,00\n");
}

TEST(ProjectCalcRows, OrderHoursMarginAndPercent) {
  // The calculations hold pointers to these projects, so both have to live until the rows are
  // made.
  Project a, b;
  a.name = "Bad Meier";
  b.name = "Dach Schulz";
  // The order of 5.000 doesn't enter the margin: nothing is billed and 300 is spent, so the margin
  // is -300,00. With no billed net to divide by, the percentage is a dash.
  ProjectCalc ca{.project = &a, .orderNet = Decimal(5000), .invoicedNet = Decimal(0)};
  ca.expensesByCategory = {{ExpenseCategory::material, Decimal(300)}};
  ca.hours = Decimal::parse("12.5");
  // 1.000 billed less 1.000 spent leaves exactly zero, which must not be marked as negative.
  ProjectCalc cb{.project = &b, .orderNet = Decimal(2000), .invoicedNet = Decimal(1000)};
  cb.expensesByCategory = {{ExpenseCategory::material, Decimal(1000)}};
  // The project with less billed is passed first, so the expected order can come only from
  // sorting.
  const auto rows = calcRows({ca, cb});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].project, "Dach Schulz");  // the higher billed net first
  EXPECT_EQ(rows[0].margin, "0,00 €");
  EXPECT_FALSE(rows[0].negative);
  EXPECT_EQ(rows[0].percent, "0,00");
  EXPECT_EQ(rows[1].percent, "–");
  EXPECT_EQ(rows[1].margin, "-300,00 €");
  EXPECT_TRUE(rows[1].negative);
  // Hours keep a decimal point, unlike the amounts, and whole hours show no decimals.
  EXPECT_EQ(rows[1].hours, "12.5");
  EXPECT_EQ(plainHours(Decimal(8)), "8");
}

// Runs the page's model without any QML on a fixed date, so that labels and due dates don't depend
// on the day of the run. Tests record through the store, emit the context's change notice where an
// open page has to follow, and compare the texts the page would show.
class ReportsScreens : public FinanceScreens {
 protected:
  void SetUp() override {
    // The base class makes the context, so the clock can be set only afterwards.
    FinanceScreens::SetUp();
    context->setNow(LocalDateTime(Date{2025, 3, 20}, 10));
  }
  std::unique_ptr<ReportsPageModel> page(Date month = {2025, 3, 1}) {
    auto m = std::make_unique<ReportsPageModel>();
    m->setStoreContext(context.get());
    // The QML engine would make this call once the properties are set; here it is made by hand,
    // after the store context is in place.
    m->componentComplete();
    m->setAnchor(month);
    return m;
  }
  static QString at(const QVariantList& list, int i, const char* key) {
    // A missing row or key gives an empty text instead of stopping the run, so a wrong index shows
    // as a failed comparison.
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
  // The last sum changes its name with its sign; zero still counts as payable.
  EXPECT_EQ(at(sums, 2, "label"), "Zahllast");
  EXPECT_EQ(m->openTitle(), "Offene Posten (0)");
  EXPECT_FALSE(m->taxCard()->shown());
  EXPECT_EQ(m->overviewRows().size(), 4);
}

TEST_F(ReportsScreens, VatRowsLabelsAndRefund) {
  // The last day of March, to show that it still falls in the period although the end date is 1
  // April.
  invoice("1000", "Bauherr Meier", "2025-03-31");
  auto m = page();
  ASSERT_EQ(m->vatRows().size(), 1);
  EXPECT_EQ(at(m->vatRows(), 0, "box"), "Kz. 81");
  EXPECT_EQ(at(m->vatRows(), 0, "label"), "Lieferungen und Leistungen 19 %");
  EXPECT_EQ(at(m->vatRows(), 0, "amount"), "1.000,00 €");
  // The sums are plain numbers with a decimal point, while the rows above are already formatted
  // for display.
  EXPECT_EQ(at(m->vatSums(), 0, "amount"), "190.00");
  // April: only input tax, a refund.
  expense("Baustoff Müller", "100", "2025-04-01");
  m->shift(1);
  EXPECT_EQ(m->label(), "04/2025");
  EXPECT_TRUE(m->vatRows().isEmpty());
  const QVariantList sums = m->vatSums();
  EXPECT_EQ(at(sums, sums.size() - 1, "label"), "Erstattung");
  // 100 net at 19 % is 19 of input tax with no tax owed against it, so the result turns negative
  // and is named a refund.
  EXPECT_EQ(at(sums, sums.size() - 1, "amount"), "-19.00");
}

TEST_F(ReportsScreens, OverviewLeavesOutMovesWithoutMoney) {
  SalesDoc& d = invoice("1000", "Bauherr Meier", "2025-03-01");  // 1.190,00 gross
  // The three payments settle all 1.190: 595 + 119 + 476. Only the 595 is money, and its net
  // share, 595 / 1.19, is the 500 expected as income.
  store().addPayment(d, payment("2025-03-05", "595"));
  store().addPayment(d, payment("2025-03-06", "119", "Skonto"));
  store().addPayment(d, payment("2025-03-07", "476", "Forderungsausfall"));
  Expense& e = expense("Baustoff Müller", "200", "2025-03-02");  // 238,00 gross
  // Again only the transfer counts: 226.10 / 1.19 is 190 net, while the discount of 11.90 closes
  // the rest without money.
  e.payments.push_back(payment("2025-03-08", "226.10"));
  e.payments.push_back(payment("2025-03-08", "11.90", "Skonto"));
  store().saveExpense(e);
  CashBook& book = store().openCashBook("Kasse", LocalDateTime(Date{2025, 1, 1}), Decimal(0));
  const CashEntry in = book.draft({.amount = Decimal(119),
                                   .date = LocalDateTime(Date{2025, 3, 10}),
                                   .kind = CashKind::income,
                                   .taxRate = Decimal(19),
                                   .text = "Kleinauftrag"});
  // The reversal needs the entry as it was booked, not the draft it was made from.
  const CashEntry booked = store().bookCash(book, in);
  store().reverseCash(book, booked, LocalDateTime(Date{2025, 3, 11}, 9));
  // The overview is computed directly first, then read from the page, so a wrong figure can be
  // told from wrong formatting.
  const Overview o = reportOverview(store(), store().books(), Date{2025, 3, 1}, Date{2025, 4, 1});
  EXPECT_EQ(o.revenue, Decimal(1000));
  EXPECT_EQ(o.income, Decimal(500));  // 100 in cash, reversed again
  EXPECT_EQ(o.expenses, Decimal(190));
  auto m = page();
  EXPECT_EQ(at(m->overviewRows(), 2, "current"), "-190,00 €");
  // 500 income less 190 expenses. Nothing was recorded in the previous year, hence "neu" for the
  // change.
  EXPECT_EQ(at(m->overviewRows(), 3, "current"), "310,00 €");
  EXPECT_EQ(at(m->overviewRows(), 3, "change"), "neu");
}

TEST_F(ReportsScreens, CreditNotesLowerTheRevenueAndOpenItemsAreSorted) {
  // The invoice with the later date is recorded first, so the order checked below can't come from
  // the order of recording.
  SalesDoc& later = invoice("200", "Zweiter Kunde", "2025-03-10");
  invoice("100", "Erster Kunde", "2025-03-01");
  SalesDoc credit{.type = DocType::creditNote};
  credit.buyerName = "Erster Kunde";
  credit.date = LocalDateTime(Date{2025, 3, 15});
  credit.lines.push_back(DocLine{.name = "Gutschrift", .quantity = 1, .price = 50});
  store().saveDoc(credit);
  store().finalizeDoc(credit);
  const Overview o = reportOverview(store(), store().books(), Date{2025, 3, 1}, Date{2025, 4, 1});
  // 200 + 100 less the credit note's 50.
  EXPECT_EQ(o.revenue, Decimal(250));
  auto m = page();
  ASSERT_GE(m->openItems().size(), 2);
  EXPECT_NE(at(m->openItems(), 0, "title").indexOf("Erster Kunde"), -1);
  EXPECT_NE(at(m->openItems(), 1, "title").indexOf("Zweiter Kunde"), -1);
  // The reference was taken before two more documents were stored and still has to show the same
  // invoice.
  EXPECT_EQ(later.buyerName, "Zweiter Kunde");
}

TEST_F(ReportsScreens, ResultCardKeepsItsModeAcrossPeriods) {
  invoice("1000", "Bauherr Meier", "2025-03-03");
  auto m = page();
  // The page keeps one card through every shift, so this pointer stays usable and the chosen mode
  // stays with it.
  ResultCardModel* card = m->resultCard();
  EXPECT_EQ(card->title(), "BWA 03/2025 (vorläufig)");
  EXPECT_EQ(card->rows().size(), 20);
  card->setMode("guv");
  card->setShowAccounts(true);
  EXPECT_EQ(card->rows().size(), 10);
  EXPECT_FALSE(card->groups().isEmpty());
  // Only the period may change: mode and account view stay, while the title and the file name
  // follow to February.
  m->shift(-1);
  EXPECT_EQ(card->mode(), "guv");
  EXPECT_TRUE(card->showAccounts());
  EXPECT_EQ(card->title(), "Gewinn- und Verlustrechnung 02/2025 (vorläufig)");
  EXPECT_EQ(card->csvName(), "GUV_02-2025.csv");
  // The trial balance adds up everything booked until the end of the period, so March's invoice is
  // absent in February and back after the shift.
  card->setMode("susa");
  EXPECT_TRUE(card->susaRows().isEmpty());  // nothing booked up to February
  m->shift(1);
  EXPECT_FALSE(card->susaRows().isEmpty());
  EXPECT_EQ(card->csvName(), "SUSA_03-2025.csv");
  const QByteArray csv = card->csvBytes();
  EXPECT_TRUE(csv.startsWith("Konto;")) << csv.left(40).toStdString();
}

// The receipt of last November, unpaid: this year carries its loss beside
// the balances of the input VAT and the supplier, as the ledger's list does.
TEST_F(ReportsScreens, TheResultCardsTrialBalanceCarriesLastYearsResult) {
  expense("Baustoff Müller", "400", "2024-11-15");
  auto m = page();
  ResultCardModel* card = m->resultCard();
  card->setMode("susa");
  ASSERT_FALSE(card->susaRows().isEmpty());
  const QVariantMap carried = card->susaRows().last().toMap();
  EXPECT_EQ(carried["account"], "Gewinnvortrag/Verlustvortrag");
  // The 400 is the net of last year's receipt; a loss carried forward stands on the debit side, S.
  EXPECT_EQ(carried["balance"], "400,00 € S");
  // The row has no account number, so its line begins with an empty field before the first
  // semicolon.
  EXPECT_TRUE(card->csvBytes().contains("\r\n;\"Gewinnvortrag/Verlustvortrag\";400,00;S;"))
      << card->csvBytes().toStdString();
}

// Records dated outside March whose payments fall in it, for both kinds of
// VAT: the page reached by shifting shows what a page opened on March shows,
// and its return is the one over every record.
TEST_F(ReportsScreens, ShiftedPageShowsWhatAFreshPageShows) {
  // The payments cover the different ways to settle: January's invoice is paid in part, 1.000 of
  // 1.190, February's in full by 500 and a discount of 95, and the older expense of 476 by 464.10
  // and 11.90.
  SalesDoc& january = invoice("1000", "Bauherr Meier", "2025-01-20");
  store().addPayment(january, payment("2025-03-04", "1000"));
  SalesDoc& february = invoice("500", "Zweiter Kunde", "2025-02-25");
  store().addPayment(february, payment("2025-03-03", "500"));
  store().addPayment(february, payment("2025-03-03", "95", "Skonto"));
  invoice("300", "Dritter Kunde", "2025-03-12");  // open
  invoice("200", "Vierter Kunde", "2025-04-02");  // open, after March
  Expense& older = expense("Baustoff Müller", "400", "2025-02-10");
  older.payments.push_back(payment("2025-03-08", "464.10"));
  older.payments.push_back(payment("2025-03-08", "11.90", "Skonto"));
  store().saveExpense(older);
  expense("Holz Schulz", "100", "2025-03-09");
  // Gathers everything the page shows into one JSON value, so that nested lists compare in one
  // step and a failure prints both sides.
  auto texts = [](const ReportsPageModel& m) {
    QVariantList all{m.vatTitle(),  m.vatRows(), m.vatSums(),           m.overviewRows(),
                     m.openItems(), m.openSum(), m.resultCard()->rows()};
    return QVariant(all).toJsonValue();
  };
  for (const bool cash : {false, true}) {
    store().company().cashAccounting = cash;
    store().saveCompany();
    // The VAT method was changed behind the context's back; without the notice, figures kept from
    // the first pass could be used in the second.
    emit context->changed();
    // Starts in January and reaches March by two shifts, so anything wrongly kept from an earlier
    // month would show in the comparison.
    auto shifted = page({2025, 1, 1});
    shifted->shift(1);
    shifted->shift(1);
    auto fresh = page({2025, 3, 1});
    EXPECT_EQ(texts(*shifted), texts(*fresh)) << cash;
    const std::vector<SalesDoc> docs(store().docs.begin(), store().docs.end());
    const std::vector<Expense> expenses(store().expenses.begin(), store().expenses.end());
    // The reference figure is computed from every record, which shows that the page's own choice
    // of records leaves none out that matters.
    const VatReturn all =
        store().books().vatReturn(docs, expenses, Date{2025, 3, 1}, Date{2025, 4, 1});
    const QVariantList sums = fresh->vatSums();
    EXPECT_EQ(at(sums, sums.size() - 1, "amount").toStdString(), all.payable().toFixed(2)) << cash;
    // Guards the comparison above: two zeros would agree without proving anything.
    EXPECT_FALSE(all.payable().isZero()) << cash;
  }
}

// The open items stay across a shift and follow a change of the records.
TEST_F(ReportsScreens, OpenItemsFollowAChangeOfTheRecords) {
  invoice("100", "Erster Kunde", "2025-03-01");
  auto m = page();
  ASSERT_EQ(m->openItems().size(), 1);
  // Open items don't belong to the period, so March's invoice is still listed while the page shows
  // February.
  m->shift(-1);
  EXPECT_EQ(m->openItems().size(), 1);
  invoice("200", "Zweiter Kunde", "2025-03-05");
  emit context->changed();
  EXPECT_EQ(m->openItems().size(), 2);
  EXPECT_EQ(m->openTitle(), "Offene Posten (2)");
  // The card answers the change once, with the new invoice.
  m->shift(1);
  const QString before = at(m->resultCard()->rows(), 0, "current");
  invoice("50", "Dritter Kunde", "2025-03-06");
  emit context->changed();
  EXPECT_NE(at(m->resultCard()->rows(), 0, "current"), before);
  EXPECT_EQ(m->openItems().size(), 3);
}

// The open amounts are kept between notices: a payment recorded after they
// were computed shows at the next one, part and then all of it.
TEST_F(ReportsScreens, OpenItemsFollowAPaymentRecordedAfterThem) {
  SalesDoc& d = invoice("1000", "Erster Kunde", "2025-03-01");  // 1.190,00 gross
  auto m = page();
  ASSERT_EQ(m->openItems().size(), 1);
  EXPECT_EQ(m->openSum(), "1190.00");
  // 1.190 less 190 leaves 1.000: the item stays in the list with a smaller amount.
  store().addPayment(d, payment("2025-03-10", "190"));
  emit context->changed();
  ASSERT_EQ(m->openItems().size(), 1);
  EXPECT_EQ(m->openSum(), "1000.00");
  EXPECT_EQ(at(m->openItems(), 0, "openText"), "offen 1.000,00 €");
  store().addPayment(d, payment("2025-03-12", "1000"));
  emit context->changed();
  // Once nothing is open the item leaves the list, and the sum reads zero instead of being empty.
  EXPECT_TRUE(m->openItems().isEmpty());
  EXPECT_EQ(m->openSum(), "0.00");
}

TEST_F(ReportsScreens, WithholdingEntriesDueDatesAndMissingOnes) {
  // Withheld on 31 January: due 10 February; missing in January for 6.000 € net.
  Expense& sub = expense("Trockenbau Kaya", "6000", "2025-01-15");
  // The category makes the expense a construction service, to which the withholding applies. 15 %
  // of the gross 7.140 is the 1.071 expected as missing.
  sub.lines[0].category = ExpenseCategory::subcontractor;
  store().saveExpense(sub);
  Expense& paid = expense("Estrich Nord", "6000", "2025-01-05");
  paid.lines[0].category = ExpenseCategory::subcontractor;
  // The payment method marks the amount as withheld, so this expense appears under the withheld
  // ones and not among the missing.
  paid.payments.push_back(payment("2025-01-31", "1071", std::string(kWithholdingMethod)));
  store().saveExpense(paid);
  SalesDoc& d = invoice("1000", "Bauherr Meier", "2025-01-02");
  // Here the client withheld from the firm's own invoice: 15 % of 1.190 is 178.50.
  store().addPayment(d, payment("2025-01-20", "178.50", std::string(kWithholdingMethod)));
  // The last date plays the part of today. What was withheld in January is due on the 10th of the
  // next month.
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

namespace korvane::ui {
namespace {

namespace fs = std::filesystem;
using testing::FinanceScreens;

TEST(ArchiveNames, CleanedPartsNeverClimbOutOfTheirFolder) {
  // Anything but plain letters and digits becomes an underscore, and a run of such characters only
  // one: the space, ampersand and space in the first name shrink to a single one.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"Müller & Söhne", "Rechnung 17.pdf",
       "Eingangsbelege/2025-03-07_M_ller_S_hne_Rechnung_17.pdf"},
      {"../../etc", "../../x.pdf", "Eingangsbelege/2025-03-07__etc__._.._x.pdf"},
      {"A/B\\C", ".hidden.pdf", "Eingangsbelege/2025-03-07_A_B_C__hidden.pdf"},
  };
  for (const auto& [supplier, file, path] : cases) {
    const std::string p = receiptPath(Date{2025, 3, 7}, supplier, file);
    EXPECT_EQ(p, path);
    // "Eingangsbelege/" is 15 characters long, so the search begins right after the one slash
    // allowed and any other would be found.
    EXPECT_EQ(p.find('/', 15), std::string::npos) << p;
    EXPECT_EQ(p.find("/.."), std::string::npos) << p;
  }
  // The flag keeps dots, which a file name needs before its ending; a leading dot is still
  // replaced, so the part can't be a parent folder.
  EXPECT_EQ(archivePart("..", true), "_.");
}

class ArchiveScreens : public FinanceScreens {
 protected:
  ArchiveInput input() {
    return archiveInput(store(), Date{2025, 3, 1}, Date{2025, 4, 1}, "03/2025", false);
  }
  // The entries of an archive, read by Python's zipfile.
  std::string listing(const std::string& zip, const std::string& script) {
    // Named after the running test, so that the tests don't overwrite each other's archive.
    const fs::path file =
        testing::testOutDir("ui-reports-archive") /
        (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".zip");
    // The stream is a temporary and closes at the end of this statement, so Python finds the file
    // complete.
    std::ofstream(file, std::ios::binary) << zip;
    return testing::runTool("PYTHONIOENCODING=utf-8 " + testing::debianPython() + " -c " +
                            testing::shellQuote(
                                "import zipfile,sys,csv,io\nz=zipfile.ZipFile(sys.argv[1])\nassert "
                                "z.testzip() is None\n" +
                                script) +
                            " " + testing::shellQuote(file.string()))
        .output;
  }
};

TEST_F(ArchiveScreens, ReceiptsArchiveNamesListsAndCashBooks) {
  // The semicolon in the buyer's name has to come out as a comma in the list.
  SalesDoc& inv = invoice("100", "Bauherr; Meier", "2025-03-03");
  SalesDoc quote{.type = DocType::offer};
  quote.buyerName = "Bauherr Meier";
  quote.buyerStreet = "Gartenweg 3";
  quote.buyerPostcode = "50733";
  quote.buyerCity = "Köln";
  quote.date = LocalDateTime(Date{2025, 3, 4});
  quote.lines.push_back(DocLine{.name = "Fliesen", .quantity = 1, .price = 10});
  store().saveDoc(quote);
  store().finalizeDoc(quote);
  Expense& a = expense("Müller & Söhne", "100", "2025-03-07");
  // A semicolon or a line break in a field would break the row apart. They become a comma and a
  // space, R,17 b, and every row keeps its eight fields.
  a.documentNumber = "R;17\nb";
  store().saveExpense(a);
  store().saveExpenseFile(a.id, "Rechnung 17.pdf", "%PDF-1.4 a");
  Expense& b = expense("Müller & Söhne", "50", "2025-03-07");
  // Same supplier, day and file name but for one capital. On a file system that ignores case the
  // two would collide when unpacked, so the second gets _2.
  store().saveExpenseFile(b.id, "rechnung 17.pdf", "%PDF-1.4 b");
  Expense& c = expense("../../x", "20", "2025-03-08");
  store().saveExpenseFile(c.id, "../../x.pdf", "%PDF-1.4 c");
  // Without a receipt the expense still has its row in the list and is counted, but adds no file.
  expense("Ohne Beleg", "10", "2025-03-09");
  store().openCashBook("Kasse Büro", LocalDateTime(Date{2025, 1, 1}), Decimal(0));
  const ArchiveResult r = receiptsArchive(input(), Resources::pdf(), LocalDateTime::now());
  // The invoice and the offer. The invoice gives two files, PDF and XRechnung, the offer a PDF
  // alone.
  EXPECT_EQ(r.documents, 2u);
  EXPECT_EQ(r.expenses, 4u);
  const std::string out = listing(r.bytes,
                                  "for n in z.namelist(): print(n)\n"
                                  "rows=list(csv.reader(io.StringIO(z.read('Eingangsbelege.csv')."
                                  "decode('cp1252')),delimiter=';'))\n"
                                  "print([len(r) for r in rows])\n"
                                  "print(rows[1][2], '|', rows[2][7])\n"
                                  "out=list(csv.reader(io.StringIO(z.read('Ausgangsbelege.csv')."
                                  "decode('cp1252')),delimiter=';'))\n"
                                  "print(out[1][3], out[1][4], out[2][0])\n");
  const std::string number = *store().doc(inv.id)->number;
  EXPECT_EQ(out, "Ausgangsrechnungen/Rechnung_" + number + ".pdf\n" +
                     "Ausgangsrechnungen/Rechnung_" + number + "_XRechnung.xml\n" +
                     "Angebote_Auftraege/Angebot_" + *store().doc(quote.id)->number + ".pdf\n" +
                     "Eingangsbelege/2025-03-07_M_ller_S_hne_Rechnung_17.pdf\n"
                     "Eingangsbelege/2025-03-07_M_ller_S_hne_rechnung_17_2.pdf\n"
                     "Eingangsbelege/2025-03-08__x__._.._x.pdf\n"
                     "Ausgangsbelege.csv\nEingangsbelege.csv\nKassenbuch_Kasse_B_ro.csv\n"
                     "[8, 8, 8, 8, 8]\n"
                     "R,17 b | Eingangsbelege/2025-03-07_M_ller_S_hne_rechnung_17_2.pdf\n"
                     "Bauherr, Meier 100,00 Angebot\n")
      << out;
}

TEST_F(ArchiveScreens, PackageLinksReceiptsAndCountsWhatHasNoImage) {
  invoice("100", "Bauherr Meier", "2025-03-03");
  Expense& a = expense("Baustoff Müller", "100", "2025-03-07");
  store().saveExpenseFile(a.id, "Beleg.pdf", "%PDF-1.4 a");
  expense("Ohne Beleg", "10", "2025-03-09");
  const PackageInput in = packageInput(store(), Date{2025, 3, 1}, Date{2025, 4, 1}, "03/2025");
  const ArchiveResult r = datevPackage(in, Resources::pdf(), LocalDateTime::now());
  // The invoice's PDF and the one attached receipt; the expense without a receipt is only counted
  // in the notes.
  EXPECT_EQ(r.files, 2u);
  const std::string out =
      listing(r.bytes,
              "n=z.namelist()\nprint(n[0], n[1], len(n), n[-1])\n"
              "print(z.read('Hinweise.txt').decode('utf-8').split('\\r\\n')[1:4])\n"
              "x=z.read('document.xml').decode('utf-8')\nprint(x.count('<document '))\n");
  EXPECT_EQ(out,
            "EXTF_Buchungsstapel_03-2025.csv document.xml 5 Hinweise.txt\n"
            "['Buchungen: " +
                std::to_string(r.bookings) +
                ", Belegbilder: 2 (1 Ausgangsrechnung, 1 Ausgabe)', '1 Ausgabe ohne "
                "angehängten Beleg.', 'Beleglink im Buchungsstapel: BEDI \"GUID\", gleiche GUID "
                "in document.xml. KOST1 = Projektnummer.']\n2\n")
      << out;
}

// The exports copy only the period's documents and what their figures rest
// on, and make from them what they would make from every document: the
// open amount after a later credit note, the invoice a credit note names.
TEST_F(ArchiveScreens, TheCopiedDocumentsGiveWhatAllDocumentsGive) {
  // Neither dated in March nor named by anything that is, so this invoice is the one the copy has
  // to leave out.
  invoice("300", "Januarkunde", "2025-01-10");
  SalesDoc& february = invoice("500", "Februarkunde", "2025-02-10");
  SalesDoc& march = invoice("1000", "Märzkunde", "2025-03-05");
  // Makes a credit note tied to its invoice both by id and by number, the links the export has to
  // follow.
  const auto credit = [&](const SalesDoc& of, const char* day, const char* net) {
    SalesDoc note{.type = DocType::creditNote};
    note.buyerName = of.buyerName;
    note.buyerStreet = of.buyerStreet;
    note.buyerPostcode = of.buyerPostcode;
    note.buyerCity = of.buyerCity;
    note.date = LocalDateTime(Date::parse(day));
    note.sourceDocId = of.id;
    note.precedingNumbers = {*of.number};
    note.lines.push_back(DocLine{.name = "Minderung", .quantity = 1, .price = Decimal::parse(net)});
    store().saveDoc(note);
    store().finalizeDoc(note);
  };
  credit(february, "2025-03-12", "100");  // in March, naming February's invoice
  credit(march, "2025-04-02", "200");     // in April, lowering what March's invoice owes
  for (bool invoicesOnly : {false, true}) {
    SCOPED_TRACE(invoicesOnly);
    const ArchiveInput copied =
        archiveInput(store(), Date{2025, 3, 1}, Date{2025, 4, 1}, "03/2025", invoicesOnly);
    // March's invoice and credit note, February's invoice that the note names, and April's note
    // that lowers the March invoice.
    EXPECT_EQ(copied.documents.size(), 4u);  // not January's invoice
    ArchiveInput every = copied;
    every.documents = store().books().documents().copies();
    // The exported entries are positions in the document list. The full list has other positions,
    // so they are found again by id.
    every.exported.clear();
    for (std::size_t i : copied.exported)
      for (std::size_t j = 0; j < every.documents.size(); ++j)
        if (every.documents[j].id == copied.documents[i].id) every.exported.push_back(j);
    // Only the two documents of March are exported; the others were copied for their figures
    // alone.
    ASSERT_EQ(every.exported.size(), 2u);
    // One fixed time for both runs, since the archives are compared byte for byte and would differ
    // by their time stamps.
    const LocalDateTime now(Date{2025, 4, 10}, 9);
    EXPECT_EQ(outgoingList(copied, Books(copied.company, copied.documents)),
              outgoingList(every, Books(every.company, every.documents)));
    EXPECT_EQ(receiptsArchive(copied, Resources::pdf(), now).bytes,
              receiptsArchive(every, Resources::pdf(), now).bytes);
  }
  const std::string list =
      outgoingList(archiveInput(store(), Date{2025, 3, 1}, Date{2025, 4, 1}, "03/2025", false),
                   Books(store().company(), store().books().documents().copies()));
  // 1.190 less April's credit note of 200 net, 238 gross, leaves 952 open, although that note lies
  // outside the period.
  EXPECT_NE(list.find(";1.190,00;0,00;952,00;"), std::string::npos) << list;
}

TEST_F(ArchiveScreens, AnEmptyPeriodGivesHeaderLinesOnly) {
  const ArchiveResult r = receiptsArchive(input(), Resources::pdf(), LocalDateTime::now());
  const std::string out =
      listing(r.bytes, "print(z.namelist())\nprint(z.read('Eingangsbelege.csv').decode('cp1252'))");
  // Both lists exist even with no records, and no cash book file is added. The second line break
  // comes from Python's print, the first from the list itself.
  EXPECT_EQ(out,
            "['Ausgangsbelege.csv', 'Eingangsbelege.csv']\n"
            "Datum;Lieferant;Belegnummer;Netto;Vorsteuer;Brutto;Kategorie;Datei\n\n")
      << out;
}

}  // namespace
}  // namespace korvane::ui
