#include "core/src/ledger/closing.h"

#include <gtest/gtest.h>

#include "core/src/ledger/reports.h"
#include "core/tests/support/printers.h"

namespace korvane {
namespace {

const Date kStart{2025, 1, 1};

LedgerBooking booking(Date date, const char* account, const char* counter, const char* amount) {
  return LedgerBooking{.booking = DatevBooking{.date = date,
                                               .account = account,
                                               .counter = counter,
                                               .amount = Decimal::parse(amount),
                                               .tax = Decimal()},
                       .preview = true};
}

Ledger ledgerOf(const char* chart, std::vector<LedgerBooking> bookings,
                std::vector<LedgerAccount> own = {}) {
  return Ledger(AccountChart(chart, own), bookings, 1);
}

Decimal rowAmount(const std::vector<StatementRow>& rows, std::string_view position) {
  for (const StatementRow& r : rows)
    if (r.position == position) return r.amount;
  ADD_FAILURE() << "keine Zeile " << position;
  return Decimal();
}

TEST(StatementsEmpty, ElevenRowsAndTheEquityLine) {
  const Ledger l = ledgerOf("SKR03", {});
  const std::vector<StatementRow> pl = profitAndLoss(l, kStart);
  ASSERT_EQ(pl.size(), 11u);
  for (const StatementRow& r : pl) {
    EXPECT_EQ(r.amount, Decimal()) << r.position;
    EXPECT_TRUE(r.accounts.empty());
  }
  EXPECT_EQ(pl.back().position, "17. Jahresüberschuss/Jahresfehlbetrag");
  const BalanceSheet bs = balanceSheet(l, kStart);
  EXPECT_TRUE(bs.assets.empty());
  ASSERT_EQ(bs.liabilities.size(), 1u);
  EXPECT_EQ(bs.liabilities[0].position, "A. Eigenkapital (mit Jahresergebnis)");
  EXPECT_EQ(bs.difference(), Decimal());
  EXPECT_EQ(bs.date, (Date{2025, 12, 31}));
  EXPECT_EQ(balanceSheet(Ledger(AccountChart("SKR03", {}), {}, 7), Date{2025, 7, 1}).date,
            (Date{2026, 6, 30}));
}

TEST(StatementsYear, RevenueAgainstTheBank) {
  const Ledger l = ledgerOf("SKR03", {booking(Date{2025, 4, 2}, "1200", "8400", "1000")});
  const std::vector<StatementRow> pl = profitAndLoss(l, kStart);
  EXPECT_EQ(rowAmount(pl, "1. Umsatzerlöse"), "1000"_d);
  EXPECT_EQ(rowAmount(pl, "17. Jahresüberschuss/Jahresfehlbetrag"), "1000"_d);
  EXPECT_EQ(yearResult(l, kStart), "1000"_d);
  const BalanceSheet bs = balanceSheet(l, kStart);
  ASSERT_EQ(bs.assets.size(), 1u);
  EXPECT_EQ(bs.assets[0],
            (StatementRow{.position = "B. IV. Kassenbestand, Guthaben bei Kreditinstituten",
                          .amount = "1000"_d,
                          .accounts = {"1200"}}));
  EXPECT_EQ(bs.liabilities[0].amount, "1000"_d);
  EXPECT_EQ(bs.difference(), Decimal());
  // The year before knows nothing of it.
  EXPECT_EQ(profitAndLoss(l, Date{2026, 1, 1})[0].previousAmount, "1000"_d);
}

TEST(StatementsYear, StockChangeAndUnassignedAccounts) {
  const Ledger skr03 = ledgerOf(
      "SKR03",
      {booking(Date{2025, 12, 31}, "7080", "8970", "500"),
       booking(Date{2025, 12, 31}, "7090", "8960", "200"),
       booking(Date{2025, 6, 1}, "1950", "1890", "40"),
       booking(Date{2025, 6, 1}, "1200", "8999", "3")},
      {LedgerAccount{.number = "1950", .name = "Eigene Aktiva", .kind = AccountKind::asset}});
  const std::vector<StatementRow> pl = profitAndLoss(skr03, kStart);
  EXPECT_EQ(rowAmount(pl, "2. Erhöhung oder Verminderung des Bestands an unfertigen Leistungen"),
            "700"_d);
  EXPECT_EQ(rowAmount(pl, "4. Sonstige betriebliche Erträge"), "3"_d);
  const BalanceSheet bs = balanceSheet(skr03, kStart);
  EXPECT_EQ(bs.unassigned, (std::vector<std::pair<std::string, Decimal>>{{"1950", "40"_d}}));
  EXPECT_EQ(bs.assets.at(0).position, "B. I. Vorräte");
  EXPECT_EQ(bs.assets.at(0).amount, "700"_d);

  const Ledger skr04 = ledgerOf("SKR04", {booking(Date{2025, 12, 31}, "1080", "4815", "500"),
                                          booking(Date{2025, 12, 31}, "1090", "4800", "20"),
                                          booking(Date{2025, 12, 31}, "1800", "4830", "9")});
  const std::vector<StatementRow> pl04 = profitAndLoss(skr04, kStart);
  EXPECT_EQ(rowAmount(pl04, "2. Erhöhung oder Verminderung des Bestands an unfertigen Leistungen"),
            "520"_d);
  EXPECT_EQ(rowAmount(pl04, "4. Sonstige betriebliche Erträge"), "9"_d);

  // A result account in no group.
  const Ledger odd = ledgerOf("SKR03", {booking(Date{2025, 2, 1}, "4400", "1200", "12")});
  EXPECT_EQ(rowAmount(profitAndLoss(odd, kStart), "Nicht zugeordnete Erfolgskonten"), "-12"_d);
  EXPECT_EQ(rowAmount(profitAndLoss(odd, kStart), "17. Jahresüberschuss/Jahresfehlbetrag"),
            "-12"_d);
}

TEST(StatementsBalanceSheet, PositionsOfBothYears) {
  const Ledger l = ledgerOf("SKR03", {booking(Date{2024, 5, 1}, "0420", "0630", "900"),
                                      booking(Date{2025, 1, 1}, "9000", "0630", "900"),
                                      booking(Date{2025, 1, 1}, "0420", "9000", "900"),
                                      booking(Date{2025, 3, 1}, "0630", "0420", "900"),
                                      booking(Date{2025, 3, 2}, "10000", "9008", "50"),
                                      booking(Date{2025, 3, 3}, "9009", "1200", "50")});
  const BalanceSheet bs = balanceSheet(l, kStart);
  // Both sides paid off in 2025: the lines stay with their previous amounts.
  ASSERT_EQ(bs.assets.size(), 3u);
  EXPECT_EQ(bs.assets[0],
            (StatementRow{
                .position = "A. II. Sachanlagen", .amount = Decimal(), .previousAmount = "900"_d}));
  EXPECT_EQ(bs.assets[1].position, "B. II. Forderungen und sonstige Vermögensgegenstände");
  EXPECT_EQ(bs.assets[1].accounts, (std::vector<std::string>{"10000"}));
  EXPECT_EQ(bs.assets[2].amount, "-50"_d);  // overdrawn, not reclassified
  for (const StatementRow& r : bs.liabilities)
    for (const std::string& a : r.accounts) EXPECT_NE(a.substr(0, 3), "900");
  EXPECT_EQ(bs.liabilities.at(1), (StatementRow{.position = "C. Verbindlichkeiten",
                                                .amount = Decimal(),
                                                .previousAmount = "900"_d}));
  // Debtors are receivables in both charts, whatever the number.
  for (const char* chart : {"SKR03", "SKR04"}) {
    EXPECT_EQ(
        balancePositionOf(LedgerAccount{.number = "10000", .kind = AccountKind::debtor}, chart),
        BalancePosition::receivables);
    EXPECT_EQ(
        balancePositionOf(LedgerAccount{.number = "70000", .kind = AccountKind::creditor}, chart),
        BalancePosition::liabilities);
    EXPECT_EQ(
        balancePositionOf(LedgerAccount{.number = "8400", .kind = AccountKind::revenue}, chart),
        std::nullopt);
  }
  EXPECT_EQ(balancePositionOf(LedgerAccount{.number = "0", .kind = AccountKind::asset}, "SKR03"),
            std::nullopt);
  EXPECT_EQ(balancePositionOf(LedgerAccount{.number = "0", .kind = AccountKind::asset}, "SKR04"),
            BalancePosition::intangible);
  EXPECT_EQ(
      balancePositionOf(LedgerAccount{.number = "995", .kind = AccountKind::liability}, "SKR03"),
      BalancePosition::prepaidLiability);
}

TEST(StatementsBwaGroup, RangesOfBothCharts) {
  struct {
    const char* account;
    const char* chart;
    BwaGroup group;
  } cases[] = {
      {"8400", "SKR03", BwaGroup::revenue},
      {"8735", "SKR03", BwaGroup::otherIncome},
      {"3400", "SKR03", BwaGroup::material},
      {"4120", "SKR03", BwaGroup::personnel},
      {"4210", "SKR03", BwaGroup::rooms},
      {"4360", "SKR03", BwaGroup::insurance},
      {"4530", "SKR03", BwaGroup::vehicle},
      {"4660", "SKR03", BwaGroup::travel},
      {"4805", "SKR03", BwaGroup::repairs},
      {"4830", "SKR03", BwaGroup::depreciation},
      {"4930", "SKR03", BwaGroup::other},
      {"4320", "SKR03", BwaGroup::other},
      {"2100", "SKR03", BwaGroup::interest},
      {"2200", "SKR03", BwaGroup::incomeTax},
      {"4400", "SKR03", BwaGroup::none},
      {"4499", "SKR03", BwaGroup::none},
      {"0420", "SKR03", BwaGroup::none},
      {"10000", "SKR03", BwaGroup::none},
      {"70000", "SKR03", BwaGroup::none},
      {"84A0", "SKR03", BwaGroup::none},
      {"", "SKR03", BwaGroup::none},
      {"4400", "SKR04", BwaGroup::revenue},
      {"4830", "SKR04", BwaGroup::otherIncome},
      {"5900", "SKR04", BwaGroup::material},
      {"6020", "SKR04", BwaGroup::personnel},
      {"6220", "SKR04", BwaGroup::depreciation},
      {"6300", "SKR04", BwaGroup::other},
      {"6304", "SKR04", BwaGroup::other},
      {"6305", "SKR04", BwaGroup::rooms},
      {"6349", "SKR04", BwaGroup::rooms},
      {"6350", "SKR04", BwaGroup::other},
      {"6400", "SKR04", BwaGroup::insurance},
      {"6470", "SKR04", BwaGroup::repairs},
      {"6530", "SKR04", BwaGroup::vehicle},
      {"6650", "SKR04", BwaGroup::travel},
      {"6815", "SKR04", BwaGroup::other},
      {"7300", "SKR04", BwaGroup::interest},
      {"7610", "SKR04", BwaGroup::incomeTax},
      {"7000", "SKR04", BwaGroup::none},
      {"3806", "SKR04", BwaGroup::none},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bwaGroupOf(c.account, c.chart), c.group) << c.account << " " << c.chart;
  // "0420" reads as 420.
  EXPECT_EQ(bwaGroupOf("0420", "SKR04"), bwaGroupOf("420", "SKR04"));
}

}  // namespace
}  // namespace korvane
