#include "core/src/ledger/advisor_balance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/tests/support/printers.h"
#include "core/tests/support/small_firm.h"

namespace korvane {
namespace {

using Texts = std::vector<std::string>;

std::vector<std::string> read(const AdvisorBalanceImport& r) {
  std::vector<std::string> out;
  for (const AdvisorBalance& b : r.balances)
    out.push_back(b.account + " " + b.name + " " + b.balance.toString());
  return out;
}

TEST(AdvisorBalanceParse, WhyNothingWasRead) {
  EXPECT_EQ(parseAdvisorBalances("\n  \n").skipped, Texts{"Datei ist leer"});
  EXPECT_EQ(parseAdvisorBalances("Nummer;Saldo\n1200;5\n").skipped,
            Texts{"Keine Kopfzeile mit „Konto“ gefunden"});
  const AdvisorBalanceImport none = parseAdvisorBalances("Konto;Soll;Haben\n1200;5;0\n");
  EXPECT_EQ(none.skipped, Texts{"Keine Spalte „Saldo“ (oder „Saldo Soll“/„Saldo Haben“) gefunden"});
  EXPECT_EQ(none.columns, "");
  EXPECT_TRUE(none.balances.empty());
}

TEST(AdvisorBalanceParse, AmountTextsInOneColumn) {
  const AdvisorBalanceImport r = parseAdvisorBalances(
      "Summen- und Saldenliste 2024\n"
      "KONTO-Nr;Bezeichnung;Saldo Soll;Saldo Haben;Saldo\n"
      "420;Technische Anlagen;;;1.234,56 H\n"
      "4 2 1;A;;;1.234,56-\n"
      "12345;B;;;-1.234,56 S\n"
      "1000;C;;;1234.56\n"
      "1001;D;;;1.234\n"
      "1002;E;;;€ 5,00\n"
      "1003;F;;;\n"
      "1234567890;Zu lang;;;1\n"
      "Summe Klasse 1;;;;9\n"
      "x;y;z;w;1\n"
      ";;;;\n");
  EXPECT_EQ(read(r), (Texts{"0420 Technische Anlagen -1234.56", "0421 A -1234.56",
                            "12345 B 1234.56", "1000 C 1234.56", "1001 D 1.234", "1002 E 5"}));
  EXPECT_EQ(r.skipped, (Texts{"Zeile 9: Konto 1003 ohne lesbaren Saldo",
                              "Zeile 10: 1234567890 Zu lang ", "Zeile 12: x y z"}));
  EXPECT_EQ(r.columns, "Konto: KONTO-Nr, Bezeichnung: Bezeichnung, Saldo: Saldo");
}

TEST(AdvisorBalanceParse, ShColumnDecidesAndTwoColumnsNeverFail) {
  const AdvisorBalanceImport sh = parseAdvisorBalances(
      "Kto\tName\tSaldo\tS/H\tEB-Wert\tSH\n1200\tBank\t-100,00\tS\t0\tS\n"
      "1600\tVerb\t100,00\tH\n1700\tX\t-7\tSoll\n");
  EXPECT_EQ(read(sh), (Texts{"1200 Bank 100", "1600 Verb -100", "1700 X -7"}));
  EXPECT_EQ(sh.columns,
            "Konto: Kto, Bezeichnung: Name, Saldo: Saldo mit S/H, EB-Wert: EB-Wert mit S/H");
  const AdvisorBalanceImport two =
      parseAdvisorBalances("sachkonto,saldo soll,saldo haben\n1200,\"1.000,00\",\n1600,,x\n1800\n");
  EXPECT_EQ(read(two), (Texts{"1200  1000", "1600  0", "1800  0"}));
  EXPECT_TRUE(two.skipped.empty());
  EXPECT_EQ(two.columns, "Konto: sachkonto, Saldo: saldo soll / saldo haben");
}

TEST(AdvisorBalanceParse, Latin1AndByteOrderMarkReadTheSame) {
  const auto latin = parseAdvisorBalances("Konto;Bezeichnung;Saldo\n1200;Bank M\xFCnchen;1\n");
  const auto bom = parseAdvisorBalances(
      "\xEF\xBB\xBF"
      "Konto;Bezeichnung;Saldo\n1200;Bank München;1\n");
  EXPECT_EQ(read(latin), Texts{"1200 Bank München 1"});
  EXPECT_EQ(read(bom), read(latin));
}

std::string german(const Decimal& d) {
  std::string s = d.abs().roundHalfUp(2).toString();
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

// Our own trial balance of the small firm's March, written in the three
// layouts a consultant's program uses, compares with no difference.
TEST(AdvisorBalanceCompare, OwnTrialBalanceInThreeLayouts) {
  const testing::SmallFirm f = testing::smallFirmMarch("SKR03");
  const AccountChart chart = AccountChart::of(f.company, f.contacts);
  const BookingPeriod march{Date{2024, 3, 1}, Date{2024, 4, 1}};
  const Ledger ledger = Ledger::from(chart, {}, testing::bookingsOf(f, march), 1);
  const std::vector<SusaRow> rows = ledger.trialBalance(Date{2024, 3, 1}, Date{2024, 3, 31});
  ASSERT_GT(rows.size(), 10u);
  std::string inNumber = "Konto;Bezeichnung;Saldo\n";
  std::string shColumn = "Konto;Bezeichnung;Saldo;S/H\n";
  std::string twoColumns = "Konto;Bezeichnung;Saldo Soll;Saldo Haben\n";
  Decimal profitAndLoss;
  for (const SusaRow& r : rows) {
    const Decimal b = r.balance();
    const bool debit = b.sign() >= 0;
    std::string name = r.bezeichnung;
    for (std::size_t at = 0; (at = name.find('"', at)) != std::string::npos; at += 2)
      name.insert(at, 1, '"');
    const std::string head = r.konto + ";\"" + name + "\";";
    inNumber += head + german(b) + (debit ? " S" : " H") + "\n";
    shColumn += head + german(b) + (debit ? ";S" : ";H") + "\n";
    twoColumns += head + (debit ? german(b) + ";" : ";" + german(b)) + "\n";
    if (!isBalanceSheet(r.kind)) profitAndLoss = profitAndLoss + b;
  }
  for (const std::string* list : {&inNumber, &shColumn, &twoColumns}) {
    const AdvisorBalanceImport read = parseAdvisorBalances(*list);
    EXPECT_TRUE(read.skipped.empty()) << *list;
    ASSERT_EQ(read.balances.size(), rows.size());
    EXPECT_TRUE(compareBalances(rows, read.balances, chart, false).empty()) << *list;
    EXPECT_TRUE(compareBalances(rows, read.balances, chart, true).empty()) << *list;
  }

  std::vector<AdvisorBalance> balances = parseAdvisorBalances(inNumber).balances;
  auto bank = std::find_if(balances.begin(), balances.end(),
                           [](const AdvisorBalance& b) { return b.account == "1200"; });
  ASSERT_NE(bank, balances.end());
  const Decimal ours = bank->balance;
  bank->balance = bank->balance + "0.02"_d;
  EXPECT_EQ(compareBalances(rows, balances, chart, true),
            (std::vector<BalanceDifference>{{"1200", bank->name, ours, ours + "0.02"_d}}));
  bank->balance = ours + "0.01"_d;
  EXPECT_TRUE(compareBalances(rows, balances, chart, true).empty());
  bank->balance = ours;

  // The balance-sheet accounts open the next year; what they leave against
  // 9000 is the month's result, the profit and loss accounts' balance.
  const std::vector<ManualBooking> opening =
      openingBookingsFrom(balances, Date{2024, 4, 1}, chart, "kim@example.de");
  EXPECT_FALSE(opening.empty());
  EXPECT_EQ(openingDifference(opening), profitAndLoss);
  for (const ManualBooking& m : opening) {
    EXPECT_EQ(m.kind, ManualBookingKind::opening);
    EXPECT_EQ(m.document, "EB");
    EXPECT_TRUE(m.account == "9000" || m.account == "9008" || m.account == "9009" ||
                m.counter == "9000" || m.counter == "9008" || m.counter == "9009");
  }

  // With the result carried to 0860 the opening is in balance, and once
  // booked the next year opens with exactly the list.
  std::vector<AdvisorBalance> carried;
  for (const AdvisorBalance& b : balances)
    if (isBalanceSheet(chart.resolve(b.account).kind)) carried.push_back(b);
  carried.push_back({"0860", "Gewinnvortrag", profitAndLoss});
  const std::vector<ManualBooking> balanced =
      openingBookingsFrom(carried, Date{2025, 1, 1}, chart, "kim@example.de");
  EXPECT_EQ(openingDifference(balanced), Decimal());
  std::vector<LedgerBooking> booked;
  for (const ManualBooking& m : balanced) booked.push_back({.booking = m.toBooking(chart)});
  const std::map<std::string, Decimal> eb =
      Ledger(chart, booked, 1).openingBalances(Date{2025, 1, 1});
  for (const AdvisorBalance& b : carried) {
    auto it = eb.find(b.account);
    EXPECT_EQ(it == eb.end() ? Decimal() : it->second, b.balance) << b.account;
  }
}

TEST(AdvisorBalanceCompare, PersonalAccountsSummedAndOpeningInBalance) {
  const AccountChart chart("SKR03", {});
  const std::vector<AdvisorBalance> balances{
      {"1200", "", "500"_d},         {"10001", "Meier", "300"_d},   {"70001", "Nowak", "-200"_d},
      {"0800", "Kapital", "-600"_d}, {"8400", "Erlöse", "-1000"_d}, {"9000", "Vortrag", "7"_d},
      {"1000", "Kasse", Decimal()}};
  const auto diff = compareBalances({}, balances, chart, true);
  ASSERT_EQ(diff.size(), 6u);
  EXPECT_EQ(diff[0].account, "0800");
  EXPECT_EQ(diff[1].name, chart.resolve("1200").name);
  EXPECT_EQ(diff[4], (BalanceDifference{"Debitoren", "Debitoren", Decimal(), "300"_d}));
  EXPECT_EQ(diff[5], (BalanceDifference{"Kreditoren", "Kreditoren", Decimal(), "-200"_d}));
  EXPECT_EQ(diff[4].difference(), "-300"_d);

  const std::vector<ManualBooking> opening =
      openingBookingsFrom(balances, Date{2025, 1, 1}, chart, "kim@example.de");
  ASSERT_EQ(opening.size(), 4u);
  EXPECT_EQ(opening[1].account, "10001");
  EXPECT_EQ(opening[1].counter, "9008");
  EXPECT_EQ(opening[2].account, "9009");
  EXPECT_EQ(opening[2].counter, "70001");
  EXPECT_EQ(opening[2].text, "Saldovortrag Nowak");
  EXPECT_EQ(openingDifference(opening), Decimal());
}

}  // namespace
}  // namespace korvane
