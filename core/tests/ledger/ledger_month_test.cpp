// The small firm's March 2024 through the ledger, checked by hand: trial
// balance, the sheets of the bank and of a debtor, the VAT return against the
// one from the documents, the statements of 2024, and January 2025 opened
// with opening bookings and without. hledger recomputes every trial balance
// from the postings, and with statements_check.py every balance sheet; the
// files of each case go to <build>/testout/ledger/.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "core/src/base/csv_text.h"
#include "core/src/base/de_format.h"
#include "core/src/ledger/closing.h"
#include "core/src/ledger/ledger.h"
#include "core/src/ledger/vat_ledger.h"
#include "core/tests/support/printers.h"
#include "core/tests/support/run_tool.h"
#include "core/tests/support/small_firm.h"
#include "core/tests/support/test_paths.h"

namespace korvane {
namespace {

using testing::skr04Of;

const BookingPeriod kAll{Date{2024, 1, 1}, Date{2026, 1, 1}};
const Date kYear2024{2024, 1, 1};
const Date kYear2025{2025, 1, 1};

std::string inChart(const std::string& skr03, bool skr04) { return skr04 ? skr04Of(skr03) : skr03; }

ManualBooking manual(Date date, std::string account, std::string counter, Decimal amount,
                     ManualBookingKind kind = ManualBookingKind::manual) {
  return ManualBooking{.date = date,
                       .account = std::move(account),
                       .counter = std::move(counter),
                       .amount = std::move(amount),
                       .text = kind == ManualBookingKind::opening ? "Saldovortrag" : "Miete",
                       .kind = kind};
}

// The ledger of the firm's records and manual bookings of 2024 and 2025.
Ledger ledgerOf(const testing::SmallFirm& f) {
  return Ledger::from(AccountChart::of(f.company, f.contacts), {}, testing::bookingsOf(f, kAll),
                      f.company.fiscalYearStartMonth);
}

// The month, and a rent payment in January 2025.
testing::SmallFirm firmOf(const std::string& chart) {
  testing::SmallFirm f = testing::smallFirmMarch(chart);
  const bool skr04 = chart == "SKR04";
  f.manualBookings.push_back(manual(Date{2025, 1, 15}, inChart("4210", skr04), inChart("1200", skr04), 100));
  return f;
}

// Opening bookings on `start` for the carried balances of `l` against 9000;
// returns their sum, the result of every earlier year.
Decimal bookOpenings(testing::SmallFirm& f, const Ledger& l, const Date& start) {
  Decimal result;
  for (const auto& [account, balance] : l.openingBalances(start)) {
    result += balance;
    if (balance.sign() > 0)
      f.manualBookings.push_back(
          manual(start, account, "9000", balance, ManualBookingKind::opening));
    else
      f.manualBookings.push_back(
          manual(start, "9000", account, -balance, ManualBookingKind::opening));
  }
  return result;
}

// The same with the balances of 2024 opened on 1 January 2025 against 9000,
// the year's profit carried to the retained earnings.
testing::SmallFirm openedFirm(const std::string& chart) {
  testing::SmallFirm f = firmOf(chart);
  const bool skr04 = chart == "SKR04";
  const Decimal profit = bookOpenings(f, ledgerOf(f), kYear2025);
  f.manualBookings.push_back(
      manual(kYear2025, "9000", inChart("0860", skr04), profit, ManualBookingKind::opening));
  return f;
}

struct MonthRow {
  const char* konto;  // SKR03
  const char* eb;
  const char* soll;
  const char* haben;
};

// March 2024 by hand, booking by booking (see the table of the booking
// generator's test): no opening balances, so the period is the year so far.
const std::vector<MonthRow> kMonthMarch{
    {"1000", "0", "4239", "1302.30"}, {"1200", "0", "12874.92", "4514.60"},
    {"1360", "0", "1300", "300"},     {"1571", "0", "2.80", "0"},
    {"1576", "0", "127.30", "20.90"}, {"1577", "0", "190", "0"},
    {"1771", "0", "0.28", "14"},      {"1776", "0", "41.80", "1216"},
    {"1780", "0", "1850", "0"},       {"1787", "0", "0", "190"},
    {"1800", "0", "650", "0"},        {"1890", "0", "0", "1200"},
    {"3100", "0", "1000", "0"},       {"3400", "0", "500", "0"},
    {"3735", "0", "0", "10"},         {"4210", "0", "100", "0"},
    {"4530", "0", "50", "0"},         {"4930", "0", "160", "100"},
    {"4970", "0", "12.50", "0"},      {"8290", "0", "0", "8000"},
    {"8300", "0", "0", "200"},        {"8337", "0", "0", "5000"},
    {"8400", "0", "200", "6450"},     {"8731", "0", "4", "0"},
    {"8735", "0", "20", "0"},         {"10001", "0", "7354", "7473"},
    {"10002", "0", "8000", "8000"},   {"10003", "0", "5000", "0"},
    {"69999", "0", "357", "0"},       {"70001", "0", "595", "595"},
    {"70002", "0", "1000", "1000"},   {"99999", "0", "59.50", "102.30"},
};

// The balance-sheet accounts at the end of 2024 (April paid RE-1004 and the
// bookshop from the bank), carried into 2025, and January's rent.
const std::vector<MonthRow> kJanuaryCarried{
    {"1000", "2936.70", "0", "0"}, {"1200", "8674.52", "0", "100"}, {"1360", "1000", "0", "0"},
    {"1571", "2.80", "0", "0"},    {"1576", "106.40", "0", "0"},    {"1577", "190", "0", "0"},
    {"1771", "-13.72", "0", "0"},  {"1776", "-1174.20", "0", "0"},  {"1780", "1850", "0", "0"},
    {"1787", "-190", "0", "0"},    {"1800", "650", "0", "0"},       {"1890", "-1200", "0", "0"},
    {"4210", "0", "100", "0"},     {"10001", "-119", "0", "0"},     {"10003", "5000", "0", "0"},
};

std::vector<SusaRow> expected(const std::vector<MonthRow>& rows, bool skr04, const AccountChart& chart) {
  std::vector<SusaRow> out;
  for (const MonthRow& r : rows) {
    const LedgerAccount a = chart.resolve(inChart(r.konto, skr04));
    out.push_back({.konto = a.number,
                   .bezeichnung = a.name,
                   .kind = a.kind,
                   .eb = Decimal::parse(r.eb),
                   .sollZeitraum = Decimal::parse(r.soll),
                   .habenZeitraum = Decimal::parse(r.haben),
                   .sollKumuliert = Decimal::parse(r.soll),
                   .habenKumuliert = Decimal::parse(r.haben),
                   .vorschau = r.soll != std::string("0") || r.haben != std::string("0")});
  }
  std::sort(out.begin(), out.end(), [](const SusaRow& a, const SusaRow& b) {
    return std::stoll(a.konto) < std::stoll(b.konto);
  });
  return out;
}

void expectRows(const std::vector<SusaRow>& got, const std::vector<SusaRow>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << want[i].konto;
}

Decimal sumOfBalances(const std::vector<SusaRow>& rows) {
  Decimal s;
  for (const SusaRow& r : rows) s += r.balance();
  return s;
}

// Every posting of the ledger balances its booking.
void expectPostingsBalance(const Ledger& l) {
  Decimal s;
  for (const LedgerPosting& p : l.postings()) s += p.soll - p.haben;
  EXPECT_EQ(s, Decimal());
}

class LedgerMonth : public ::testing::TestWithParam<const char*> {
 protected:
  bool skr04() const { return std::string(GetParam()) == "SKR04"; }
};

TEST_P(LedgerMonth, TrialBalanceOfMarchByHand) {
  const testing::SmallFirm f = firmOf(GetParam());
  const Ledger l = ledgerOf(f);
  expectPostingsBalance(l);
  const std::vector<SusaRow> rows = l.trialBalance(Date{2024, 3, 1}, Date{2024, 3, 31});
  expectRows(rows, expected(kMonthMarch, skr04(), l.chart()));
  EXPECT_EQ(sumOfBalances(rows), Decimal());
  // Committed only: nothing is.
  EXPECT_TRUE(l.trialBalance(Date{2024, 3, 1}, Date{2024, 3, 31}, false).empty());
}

TEST_P(LedgerMonth, SheetsOfTheBankAndADebtor) {
  const Ledger l = ledgerOf(firmOf(GetParam()));
  struct Line {
    int day;
    const char* soll;
    const char* haben;
    const char* balance;
  };
  auto check = [&](const std::string& account, const std::vector<Line>& lines,
                   const char* closing) {
    AccountSheet s = l.sheet(account, Date{2024, 3, 1}, Date{2024, 3, 31}, true);
    EXPECT_EQ(s.anfang, Decimal());
    ASSERT_EQ(s.rows.size(), lines.size()) << account;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const auto& [p, balance] = s.rows[i];
      EXPECT_EQ(p.date, (Date{2024, 3, lines[i].day})) << account << " #" << i;
      EXPECT_EQ(p.soll, Decimal::parse(lines[i].soll)) << account << " #" << i;
      EXPECT_EQ(p.haben, Decimal::parse(lines[i].haben)) << account << " #" << i;
      EXPECT_EQ(balance, Decimal::parse(lines[i].balance)) << account << " #" << i;
    }
    EXPECT_EQ(s.closing(), Decimal::parse(closing));
    EXPECT_EQ(l.balanceAt(account, Date{2024, 3, 31}), Decimal::parse(closing));
  };
  check(inChart("1200", skr04()),
        {{10, "0", "1850", "-1850"},
         {12, "2380", "0", "530"},
         {18, "0", "583.10", "-53.10"},
         {20, "1375.92", "0", "1322.82"},
         {21, "0", "119", "1203.82"},
         {22, "0", "500", "703.82"},
         {22, "1000", "0", "1703.82"},
         {22, "119", "0", "1822.82"},
         {23, "0", "300", "1522.82"},
         {25, "8000", "0", "9522.82"},
         {26, "0", "100", "9422.82"},
         {26, "0", "50", "9372.82"},
         {28, "0", "1000", "8372.82"},
         {29, "0", "12.50", "8360.32"}},
        "8360.32");
  check("10001",
        {{4, "1190", "0", "1190"},
         {4, "214", "0", "1404"},
         {5, "2380", "0", "3784"},
         {12, "0", "2380", "1404"},
         {15, "0", "119", "1285"},
         {20, "0", "1375.92", "-90.92"},
         {20, "0", "23.80", "-114.72"},
         {20, "0", "4.28", "-119"},
         {28, "3570", "0", "3451"},
         {29, "0", "3570", "-119"}},
        "-119");
}

TEST_P(LedgerMonth, JanuaryOpenedWithOpeningBookingsOrCarried) {
  const testing::SmallFirm carriedFirm = firmOf(GetParam());
  const Ledger carried = ledgerOf(carriedFirm);
  const std::vector<SusaRow> rows = carried.trialBalance(kYear2025, Date{2025, 1, 31});
  expectRows(rows, expected(kJanuaryCarried, skr04(), carried.chart()));
  // Revenue and expense start at zero, so the balances fall short by the
  // result of 2024, which no booking carried to the equity.
  EXPECT_EQ(sumOfBalances(rows), "17713.50"_d);

  const Ledger opened = ledgerOf(openedFirm(GetParam()));
  expectPostingsBalance(opened);
  std::vector<MonthRow> withProfit = kJanuaryCarried;
  withProfit.push_back({"0860", "-17713.50", "0", "0"});
  const std::vector<SusaRow> openedRows = opened.trialBalance(kYear2025, Date{2025, 1, 31});
  expectRows(openedRows, expected(withProfit, skr04(), opened.chart()));
  EXPECT_EQ(sumOfBalances(openedRows), Decimal());
  // The opening bookings count in no period's traffic.
  for (const SusaRow& r : openedRows) EXPECT_NE(r.konto, "9000");
}

INSTANTIATE_TEST_SUITE_P(BothCharts, LedgerMonth, ::testing::Values("SKR03", "SKR04"));

// ---- VAT ----

using VatLedgerMonth = LedgerMonth;

TEST_P(VatLedgerMonth, BoxesOfMarchAndTheReturnFromTheDocuments) {
  const testing::SmallFirm f = firmOf(GetParam());
  const Ledger l = ledgerOf(f);
  const LedgerVatReturn v = vatReturnFromLedger(l, Date{2024, 3, 1}, Date{2024, 3, 31}, true);
  struct Box {
    const char* kz;
    const char* base;
    std::optional<const char*> tax;
    std::vector<std::string> accounts;
  };
  const std::vector<Box> boxes{
      // Each revenue account less the cash discount of its rate: 20.00 on
      // the 19 % discount account, 4.00 on the 7 % one.
      {"81", "6230", "1174.20", {inChart("8400", skr04()), inChart("8735", skr04())}},
      {"86", "196", "13.72", {inChart("8300", skr04()), inChart("8731", skr04())}},
      {"87", "8000", std::nullopt, {inChart("8290", skr04())}},
      {"60", "5000", std::nullopt, {inChart("8337", skr04())}},
  };
  ASSERT_EQ(v.boxes.size(), boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(v.boxes[i].kz, boxes[i].kz);
    EXPECT_EQ(v.boxes[i].bemessungsgrundlage, Decimal::parse(boxes[i].base)) << boxes[i].kz;
    EXPECT_EQ(v.boxes[i].steuer.has_value(), boxes[i].tax.has_value()) << boxes[i].kz;
    if (boxes[i].tax) {
      EXPECT_EQ(*v.boxes[i].steuer, Decimal::parse(*boxes[i].tax));
    }
    EXPECT_EQ(v.boxes[i].konten, boxes[i].accounts);
  }
  EXPECT_EQ(v.outputVat, "1187.92"_d);
  EXPECT_EQ(v.kz66, "109.20"_d);  // 95 + 2.80 + 9.50 + 3.80 - 1.90 (discount received)
  EXPECT_EQ(v.kz85, "190"_d);
  EXPECT_EQ(v.kz67, "190"_d);
  EXPECT_EQ(v.kz84, "1000"_d);
  EXPECT_TRUE(v.unassigned.empty());
  EXPECT_EQ(v.payable(), "1078.72"_d);

  // The return from the documents agrees on every tax.
  Books books(f.company, f.documents);
  const VatReturn d =
      books.vatReturn(f.documents, f.expenses, Date{2024, 3, 1}, Date{2024, 4, 1}, f.cashBooks);
  EXPECT_EQ(d.payable(), v.payable());
  EXPECT_EQ(d.umsatzsteuer, v.outputVat);
  EXPECT_EQ(d.vorsteuer, v.kz66);
  EXPECT_EQ(d.reverseChargeTax, v.kz85);
  EXPECT_EQ(d.reverseChargeTax, v.kz67);
  // The one difference of the bases by construction: the cash sale without
  // a rate (K10, 50.00), which the ledger books on the 19 % revenue account
  // without VAT while the documents' return counts no cash entry without a
  // rate. The 7 % discount lowers box 86 on both sides.
  EXPECT_EQ(d.box("81"), "6180"_d);
  EXPECT_EQ(d.box("86"), "196"_d);
  EXPECT_EQ(d.box("87"), "8000"_d);
  EXPECT_EQ(d.box("60"), "5000"_d);
}

INSTANTIATE_TEST_SUITE_P(BothCharts, VatLedgerMonth, ::testing::Values("SKR03", "SKR04"));

// ---- statements ----

using StatementsMonth = LedgerMonth;

struct Line {
  const char* position;
  const char* amount;
  const char* previous;
};

void expectLines(const std::vector<StatementRow>& got, const std::vector<Line>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].position, want[i].position);
    EXPECT_EQ(got[i].amount, Decimal::parse(want[i].amount)) << want[i].position;
    EXPECT_EQ(got[i].previousAmount, Decimal::parse(want[i].previous)) << want[i].position;
  }
}

TEST_P(StatementsMonth, ProfitAndLossAndBalanceSheetOf2024And2025) {
  const Ledger l = ledgerOf(openedFirm(GetParam()));
  // The discount granted (8735 / 4735) lies in the other income's range of
  // both charts.
  const char* revenue = "19450";
  const char* otherIncome = "-24";
  const std::vector<StatementRow> pl = profitAndLoss(l, kYear2025);
  expectLines(pl,
              {{"1. Umsatzerlöse", "0", revenue},
               {"2. Erhöhung oder Verminderung des Bestands an unfertigen Leistungen", "0", "0"},
               {"4. Sonstige betriebliche Erträge", "0", otherIncome},
               {"5. Materialaufwand", "0", "-1490"},
               {"6. Personalaufwand", "0", "0"},
               {"7. Abschreibungen", "0", "0"},
               {"8. Sonstige betriebliche Aufwendungen", "-100", "-222.50"},
               {"13. Zinsen und ähnliche Aufwendungen", "0", "0"},
               {"14. Steuern vom Einkommen und vom Ertrag", "0", "0"},
               {"Nicht zugeordnete Erfolgskonten", "0", "0"},
               {"17. Jahresüberschuss/Jahresfehlbetrag", "-100", "17713.50"}});
  EXPECT_EQ(pl.back().level, 0);
  EXPECT_EQ(yearResult(l, kYear2024), pl.back().previousAmount);
  EXPECT_EQ(yearResult(l, kYear2025), pl.back().amount);

  const BalanceSheet bs = balanceSheet(l, kYear2025);
  EXPECT_EQ(bs.date, (Date{2025, 12, 31}));
  expectLines(bs.assets,
              {{"B. II. Forderungen und sonstige Vermögensgegenstände", "6180.20", "6180.20"},
               {"B. IV. Kassenbestand, Guthaben bei Kreditinstituten", "11511.22", "11611.22"}});
  expectLines(bs.liabilities, {{"A. Eigenkapital (mit Jahresergebnis)", "18163.50", "18263.50"},
                               {"C. Verbindlichkeiten", "-472.08", "-472.08"}});
  EXPECT_EQ(bs.assets[1].accounts,
            (std::vector<std::string>{inChart("1000", skr04()), inChart("1200", skr04())}));
  EXPECT_EQ(bs.assetTotal(), "17691.42"_d);
  EXPECT_EQ(bs.liabilityTotal(), "17691.42"_d);
  EXPECT_EQ(bs.difference(), Decimal());
  EXPECT_EQ(bs.result, "-100"_d);
  EXPECT_TRUE(bs.unassigned.empty());

  // Carried without opening bookings, the profit of 2024 stands in a line of
  // its own beside the equity, and the totals are those of the opened books.
  const Ledger carriedLedger = ledgerOf(firmOf(GetParam()));
  const BalanceSheet carried = balanceSheet(carriedLedger, kYear2025);
  expectLines(carried.assets,
              {{"B. II. Forderungen und sonstige Vermögensgegenstände", "6180.20", "6180.20"},
               {"B. IV. Kassenbestand, Guthaben bei Kreditinstituten", "11511.22", "11611.22"}});
  expectLines(carried.liabilities, {{"A. Eigenkapital (mit Jahresergebnis)", "450", "18263.50"},
                                    {"Gewinnvortrag/Verlustvortrag", "17713.50", "0"},
                                    {"C. Verbindlichkeiten", "-472.08", "-472.08"}});
  EXPECT_TRUE(carried.liabilities[1].accounts.empty());
  EXPECT_EQ(carried.assetTotal(), bs.assetTotal());
  EXPECT_EQ(carried.liabilityTotal(), bs.liabilityTotal());
  EXPECT_EQ(carried.difference(), Decimal());
  EXPECT_EQ(carried.result, "-100"_d);
  EXPECT_EQ(carriedLedger.carriedResult(kYear2025), "17713.50"_d);
  // No earlier year, nothing carried: the 2024 sheet has no such line.
  const BalanceSheet first = balanceSheet(carriedLedger, kYear2024);
  EXPECT_EQ(first.difference(), Decimal());
  for (const StatementRow& r : first.liabilities)
    EXPECT_NE(r.position, "Gewinnvortrag/Verlustvortrag");
  EXPECT_EQ(bs.liabilities.size(), 2u) << "opened: the line is gone";
}

// A loss carried the same way, in a fiscal year from July: the line holds
// the negative result of every earlier year together.
TEST_P(StatementsMonth, ALossOfTwoEarlierYearsIsCarriedInOneLine) {
  testing::SmallFirm f;
  f.company.chartOfAccounts = GetParam();
  f.company.fiscalYearStartMonth = 7;
  const std::string bank = inChart("1200", skr04());
  const std::string rent = inChart("4210", skr04());
  f.manualBookings = {manual(Date{2023, 8, 1}, rent, bank, 300),
                      manual(Date{2024, 9, 1}, rent, bank, 200),
                      manual(Date{2025, 8, 1}, rent, bank, 50)};
  const Ledger l = Ledger::from(AccountChart::of(f.company, f.contacts), {},
                                testing::bookingsOf(f, {Date{2020, 1, 1}, Date{2030, 1, 1}}), 7);
  const BalanceSheet bs = balanceSheet(l, Date{2025, 7, 1});
  expectLines(bs.assets, {{"B. IV. Kassenbestand, Guthaben bei Kreditinstituten", "-550", "-500"}});
  expectLines(bs.liabilities, {{"A. Eigenkapital (mit Jahresergebnis)", "-50", "-200"},
                               {"Gewinnvortrag/Verlustvortrag", "-500", "-300"}});
  EXPECT_EQ(bs.difference(), Decimal());
}

INSTANTIATE_TEST_SUITE_P(BothCharts, StatementsMonth, ::testing::Values("SKR03", "SKR04"));

// ---- the files of each case, and hledger ----

std::string amountText(const Decimal& v) { return v.toFixed(2); }

// One transaction per booking, account = number, debit positive.
std::string hledgerJournal(const Ledger& l, const Date& from, const Date& to) {
  std::string out;
  for (const LedgerBooking& b : l.bookings()) {
    if (b.booking.date < from || to < b.booking.date) continue;
    std::string description = b.booking.document + " " + b.booking.text;
    std::replace(description.begin(), description.end(), ';', ',');
    out += b.booking.date.toIso() + " " + description + "\n";
    for (const LedgerPosting& p : expand(b.booking, l.chart(), b.nr, b.preview))
      out += "    " + p.konto + "    " + amountText(p.soll - p.haben) + " EUR\n";
    out += "\n";
  }
  return out;
}

// Output and input VAT without § 13b, which both sides give on its own.
Json sideJson(const Decimal& payable, const Decimal& outputVat, const Decimal& inputVat,
              const Decimal& reverseCharge,
              const std::vector<std::pair<std::string, Decimal>>& boxes) {
  Json b = Json::object();
  for (const auto& [kz, base] : boxes) b[kz] = base.toString();
  return Json{{"payable", payable.toString()},
              {"outputVat", outputVat.toString()},
              {"inputVat", inputVat.toString()},
              {"reverseChargeTax", reverseCharge.toString()},
              {"boxes", b}};
}

Json linesJson(const std::vector<StatementRow>& rows) {
  Json out = Json::array();
  for (const StatementRow& r : rows)
    out.push_back(Json{{"position", r.position},
                       {"amount", r.amount.toString()},
                       {"previousAmount", r.previousAmount.toString()},
                       {"accounts", r.accounts}});
  return out;
}

Json statementsJson(const Ledger& l, const Date& start) {
  Json pl = Json::array();
  for (const StatementRow& r : profitAndLoss(l, start))
    pl.push_back(Json{{"position", r.position}, {"amount", r.amount.toString()}});
  const BalanceSheet bs = balanceSheet(l, start);
  Json unassigned = Json::array();
  for (const auto& [account, balance] : bs.unassigned)
    unassigned.push_back(Json{{"account", account}, {"balance", balance.toString()}});
  return Json{{"profitAndLoss", pl},
              {"assets", linesJson(bs.assets)},
              {"liabilities", linesJson(bs.liabilities)},
              {"result", bs.result.toString()},
              {"assetTotal", bs.assetTotal().toString()},
              {"liabilityTotal", bs.liabilityTotal().toString()},
              {"difference", bs.difference().toString()},
              {"unassigned", unassigned}};
}

void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A month whose business is a 19 % and 7 % invoice and a receipt of both
// rates, each settled with a cash discount: nothing the two VAT returns
// count differently.
testing::SmallFirm discountFirm(const std::string& chart) {
  testing::SmallFirm f = testing::smallFirmMarch(chart);
  f.documents = {f.documents.front()};  // RE-1001, 2 % of 1,404.00
  Expense e = f.expenses.front();
  e.lines.push_back(
      ExpenseLine{.net = "100"_d, .taxRate = 7, .category = ExpenseCategory::material});
  // 702.00 gross, 2 % = 14.04: 11.90 of the 19 % part, 2.14 of the 7 % part.
  e.payments = {testing::paid("pay-7", testing::march(18), "687.96"),
                testing::paid("pay-8", testing::march(18), "14.04", "Skonto")};
  f.expenses = {e};
  f.cashBooks.clear();
  f.bankTransactions.clear();
  f.manualBookings.clear();
  return f;
}

struct FileCase {
  std::string name;
  testing::SmallFirm firm;
  Date from;
  Date to;
  bool journal;                             // the opening balances are empty or booked
  std::vector<std::string> boxDifferences;  // "81: …", as the file names them
};

bool differenceExpected(const FileCase& c, const std::string& kz) {
  return std::any_of(c.boxDifferences.begin(), c.boxDifferences.end(),
                     [&](const std::string& d) { return d.starts_with(kz + ":"); });
}

// Account to balance as hledger sums the journal.
// `period` as hledger's options, for example "-e 2027-07-01".
std::map<std::string, Decimal> hledgerBalances(const std::filesystem::path& journal,
                                               const std::string& period = "") {
  testing::ToolResult r = testing::runTool("hledger -f " + testing::shellQuote(journal.string()) +
                                           " bal -N -O csv --flat " + period);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::map<std::string, Decimal> out;
  std::istringstream lines(r.output);
  std::string line;
  std::getline(lines, line);  // header
  while (std::getline(lines, line)) {
    // "1200","8360.32 EUR"
    const std::size_t comma = line.find("\",\"");
    if (comma == std::string::npos) continue;
    std::string account = line.substr(1, comma - 1);
    std::string amount = line.substr(comma + 3);
    amount = amount.substr(0, amount.find(' '));
    out[account] = Decimal::parse(amount);
  }
  return out;
}

TEST(LedgerFiles, HledgerRecomputesEveryTrialBalance) {
  ASSERT_EQ(testing::runTool("hledger --version >/dev/null 2>&1").exitCode, 0)
      << "hledger fehlt (tools/install-deps.sh)";
  const std::filesystem::path dir = testing::testOutDir("ledger");
  const std::vector<std::string> march{"81: +50,00 im Hauptbuch (Barverkauf ohne Steuersatz K10)"};
  const Date marchFrom{2024, 3, 1}, marchTo{2024, 3, 31};
  std::vector<FileCase> cases{
      {"skr03-2024-03", firmOf("SKR03"), marchFrom, marchTo, true, march},
      {"skr04-2024-03", firmOf("SKR04"), marchFrom, marchTo, true, march},
      {"skr03-2024-03-skonto7", discountFirm("SKR03"), marchFrom, marchTo, true, {}},
      {"skr04-2024-03-skonto7", discountFirm("SKR04"), marchFrom, marchTo, true, {}},
      {"skr03-2025-01-eroeffnet", openedFirm("SKR03"), kYear2025, Date{2025, 1, 31}, true, {}},
      {"skr04-2025-01-eroeffnet", openedFirm("SKR04"), kYear2025, Date{2025, 1, 31}, true, {}},
      {"skr03-2025-01-vorgetragen", firmOf("SKR03"), kYear2025, Date{2025, 1, 31}, false, {}},
      {"skr04-2025-01-vorgetragen", firmOf("SKR04"), kYear2025, Date{2025, 1, 31}, false, {}},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Ledger l = ledgerOf(c.firm);
    const std::vector<SusaRow> rows = l.trialBalance(c.from, c.to);
    writeText(dir / (c.name + "-susa.csv"), encodeAnsi(trialBalanceCsv(rows)));

    const LedgerVatReturn v = vatReturnFromLedger(l, c.from, c.to, true);
    Books books(c.firm.company, c.firm.documents);
    const VatReturn d = books.vatReturn(c.firm.documents, c.firm.expenses, c.from, c.to.addDays(1),
                                        c.firm.cashBooks);
    std::vector<std::pair<std::string, Decimal>> ledgerBoxes;
    for (const VatBox& b : v.boxes) ledgerBoxes.emplace_back(b.kz, b.bemessungsgrundlage);
    Json ustva{{"ledger", sideJson(v.payable(), v.outputVat, v.kz66, v.kz85, ledgerBoxes)},
               {"documents", sideJson(d.payable(), d.umsatzsteuer, d.vorsteuer, d.reverseChargeTax,
                                      d.kennzahlen)},
               {"expectedBoxDifferences", c.boxDifferences}};
    writeText(dir / (c.name + "-ustva.json"), ustva.dump(2) + "\n");
    // Both returns agree on every tax and on every box the case does not name.
    EXPECT_EQ(v.payable(), d.payable());
    EXPECT_EQ(v.outputVat, d.umsatzsteuer);
    EXPECT_EQ(v.kz66, d.vorsteuer);
    std::set<std::string> kz;
    for (const auto& [k, base] : ledgerBoxes) kz.insert(k);
    for (const auto& [k, base] : d.kennzahlen) kz.insert(k);
    for (const std::string& k : kz) {
      Decimal ledgerBase;
      for (const auto& [lk, base] : ledgerBoxes)
        if (lk == k) ledgerBase = base;
      EXPECT_EQ(ledgerBase == d.box(k), !differenceExpected(c, k)) << "Kz " << k;
    }

    // The statements of the year, and hledger with Python over every booking
    // up to its end.
    const Date start = l.fiscalYearStart(c.from);
    const Date next{start.year + 1, start.month, 1};
    const std::filesystem::path statements = dir / (c.name + "-statements.json");
    writeText(statements, statementsJson(l, start).dump(2) + "\n");
    EXPECT_EQ(balanceSheet(l, start).difference(), Decimal());
    const std::filesystem::path upToEnd = dir / (c.name + "-bis-jahresende.journal");
    writeText(upToEnd, hledgerJournal(l, Date{1990, 1, 1}, next.addDays(-1)));
    const testing::ToolResult check = testing::runTool(
        testing::debianPython() + " " +
        testing::shellQuote(KORVANE_SOURCE_DIR "/core/tests/ledger/statements_check.py") + " " +
        testing::shellQuote(upToEnd.string()) + " " + c.firm.company.chartOfAccounts + " " +
        start.toIso() + " " + next.toIso() + " " + testing::shellQuote(statements.string()) +
        " 2>&1");
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_EQ(check.output, "ok\n");
    if (!c.journal) continue;

    const std::filesystem::path journal = dir / (c.name + ".journal");
    writeText(journal, hledgerJournal(l, l.fiscalYearStart(c.from), c.to));
    std::map<std::string, Decimal> want;
    for (const SusaRow& r : rows)
      if (!r.balance().isZero()) want[r.konto] = r.balance();
    EXPECT_EQ(hledgerBalances(journal), want);
  }

  // hledger refuses a booking that does not balance.
  const std::filesystem::path broken = dir / "unausgeglichen.journal";
  writeText(broken, "2024-03-04 Test\n    1200    10.00 EUR\n    8400    -9.99 EUR\n");
  EXPECT_NE(testing::runTool("hledger -f " + testing::shellQuote(broken.string()) +
                             " bal -N -O csv --flat 2>/dev/null")
                .exitCode,
            0);
}

// A profit and then a loss in the two fiscal years (from July) before one
// without opening bookings, then the year after it opened. The screens'
// trial balance of either year sums to zero; hledger adds the exported
// journal up again: the balance accounts from the first booking on, the
// result accounts within the year, and the carried row from the result
// accounts of the years before.
TEST(LedgerFiles, TheCarriedResultBalancesTheTrialBalance) {
  ASSERT_EQ(testing::runTool("hledger --version >/dev/null 2>&1").exitCode, 0)
      << "hledger fehlt (tools/install-deps.sh)";
  const std::filesystem::path dir = testing::testOutDir("ledger/susa-carried");
  testing::SmallFirm f;
  f.company.fiscalYearStartMonth = 7;
  const Date carriedYear{2026, 7, 1}, openedYear{2027, 7, 1};
  const auto yearEnd = [](const Date& start) {
    return Date{start.year + 1, start.month, 1}.addDays(-1);
  };
  const auto at19 = [](ManualBooking b) {
    b.taxRate = Decimal(19);
    return b;
  };
  f.manualBookings = {
      // 2024/25: revenue 2,000.00 less material 1,000.00, a profit of 1,000.00
      at19(manual(Date{2024, 9, 2}, "1200", "8400", 2380)),
      at19(manual(Date{2025, 3, 3}, "3400", "1200", 1190)),
      // 2025/26: rent 1,500.00 and material 500.00, a loss of 2,000.00
      manual(Date{2025, 8, 1}, "4210", "1200", 1500),
      at19(manual(Date{2026, 6, 30}, "3400", "1200", 595)),
      // 2026/27, without opening bookings: revenue 500.00
      at19(manual(Date{2026, 7, 1}, "1200", "8400", 595)),
  };
  const auto ledgerNow = [&] {
    return Ledger::from(AccountChart::of(f.company, f.contacts), {},
                        testing::bookingsOf(f, {Date{2020, 1, 1}, Date{2030, 1, 1}}), 7);
  };
  const Ledger carried = ledgerNow();
  EXPECT_EQ(carried.carriedResult(carriedYear), "-1000"_d);

  // 2027/28 opened from the balances of 2026/27 against 9000, the result of
  // all three years (a loss of 500.00) on the loss carried forward.
  const Decimal result = bookOpenings(f, carried, openedYear);
  EXPECT_EQ(result, "-500"_d);
  f.manualBookings.push_back(
      manual(openedYear, "0868", "9000", -result, ManualBookingKind::opening));
  f.manualBookings.push_back(manual(Date{2027, 8, 2}, "4210", "1200", 300));
  const Ledger l = ledgerNow();
  const Date end = yearEnd(openedYear);
  const std::filesystem::path journal = dir / "journal.journal";
  writeText(journal, hledgerJournal(l, Date{1990, 1, 1}, end));

  for (const Date& start : {carriedYear, openedYear}) {
    SCOPED_TRACE(start.toIso());
    const std::vector<SusaRow> rows = l.shownTrialBalance(start, yearEnd(start));
    const std::string csv = trialBalanceCsv(rows);
    writeText(dir / ("SuSa_" + dateDe(yearEnd(start)) + ".csv"), encodeAnsi(csv));
    // The saved file's balances, signed, sum to zero.
    Decimal sum;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      std::vector<std::string> cells;
      std::istringstream fields(line.substr(0, line.find('\r')));
      for (std::string cell; std::getline(fields, cell, ';');) cells.push_back(cell);
      ASSERT_EQ(cells.size(), 10u) << line;
      std::replace(cells[8].begin(), cells[8].end(), ',', '.');
      sum += cells[9] == "H" ? -Decimal::parse(cells[8]) : Decimal::parse(cells[8]);
    }
    EXPECT_EQ(sum, Decimal()) << csv;

    const std::string from = " -b " + start.toIso(),
                      to = " -e " + yearEnd(start).addDays(1).toIso();
    const std::map<std::string, Decimal> upToEnd = hledgerBalances(journal, to);
    const std::map<std::string, Decimal> inYear = hledgerBalances(journal, from + to);
    const std::map<std::string, Decimal> before = hledgerBalances(journal, " -e " + start.toIso());
    std::map<std::string, Decimal> want;
    Decimal carriedResult;
    for (const auto& [account, balance] : upToEnd) {
      const AccountKind kind = l.chart().resolve(account).kind;
      const bool resultAccount = kind == AccountKind::revenue || kind == AccountKind::expense;
      if (!resultAccount) {
        // With opening bookings the year's balances come from them alone.
        const Decimal b = start == openedYear
                              ? inYear.contains(account) ? inYear.at(account) : Decimal()
                              : balance;
        if (!b.isZero()) want[account] = b;
      } else if (inYear.contains(account) && !inYear.at(account).isZero()) {
        want[account] = inYear.at(account);
      }
      if (resultAccount && before.contains(account)) carriedResult -= before.at(account);
    }
    std::map<std::string, Decimal> got;
    for (const SusaRow& r : rows)
      if (!r.balance().isZero()) got[r.konto.empty() ? "Vortrag" : r.konto] = r.balance();
    if (start == carriedYear) {
      EXPECT_EQ(carriedResult, "-1000"_d);
      want["Vortrag"] = -carriedResult;
      ASSERT_FALSE(rows.empty());
      EXPECT_EQ(rows.back().bezeichnung, "Gewinnvortrag/Verlustvortrag");
      EXPECT_EQ(rows.back().eb, "1000"_d);  // a loss: on the debit side
    }
    EXPECT_EQ(got, want);
    // The reports that read accounts keep the plain list.
    EXPECT_EQ(l.trialBalance(start, yearEnd(start)).size(),
              rows.size() - (start == carriedYear ? 1 : 0));
  }
  // The year with opening bookings carries nothing.
  EXPECT_EQ(l.carriedResult(openedYear), Decimal());
}

}  // namespace
}  // namespace korvane
