/*
 * Feeds small hand-made ledgers into `vatReturnFromLedger` and checks the boxes, tax totals and
 * payable amount that come out. The March 2025 cases go through `returnOf`, which wraps bookings
 * from `pending` in an SKR03 ledger, so a figure can be worked out from the line that makes it.
 * The map from revenue accounts to boxes has its own test. The last test derives its bookings from
 * documents with payments instead, and compares the ledger's return with the one `Books` computes
 * from the same documents.
 */
#include "core/src/ledger/vat_ledger.h"

#include <gtest/gtest.h>

#include "core/tests/support/printers.h"
#include "core/tests/support/small_firm.h"

namespace korvane {
namespace {

const Date kFrom{2025, 3, 1};
const Date kTo{2025, 3, 31};

// A booking without automatic VAT (tax zero) unless `tax` is given.
LedgerBooking pending(const char* account, const char* counter, const char* amount,
                      bool preview = true) {
  // A preview has no number and a committed booking gets number 1. `account` is debited and
  // `counter` credited: 1200 against 8400 raises revenue, the swapped pair lowers it.
  return LedgerBooking{.nr = preview ? std::nullopt : std::optional<std::int64_t>(1),
                       .booking = DatevBooking{.date = Date{2025, 3, 10},
                                               .account = account,
                                               .counter = counter,
                                               .amount = Decimal::parse(amount),
                                               .tax = Decimal()},
                       .preview = preview};
}

LedgerVatReturn returnOf(std::vector<LedgerBooking> bookings, std::vector<LedgerAccount> own = {},
                         bool withPreview = true) {
  return vatReturnFromLedger(Ledger(AccountChart("SKR03", own), bookings, 1), kFrom, kTo,
                             withPreview);
}

TEST(VatLedgerBoxes, BasesFromTheRevenueAccountsOfThePeriod) {
  LedgerVatReturn empty = returnOf({});
  EXPECT_TRUE(empty.boxes.empty());
  EXPECT_TRUE(empty.unassigned.empty());
  EXPECT_EQ(empty.payable(), Decimal());
  EXPECT_EQ(empty.kz84, Decimal());

  // Credit less debit on 8400: 1000 - 400 = 600. Box 81 shows a tax of zero, since the tax comes
  // from bookings on tax accounts and is not computed as 19 % of the base.
  LedgerVatReturn r = returnOf({pending("1200", "8400", "1000"), pending("8400", "1200", "400")});
  ASSERT_EQ(r.boxes.size(), 1u);
  EXPECT_EQ(r.boxes[0], (VatBox{.kz = "81",
                                .bezeichnung = "Steuerpflichtige Umsätze 19 %",
                                .bemessungsgrundlage = "600"_d,
                                .steuer = Decimal(),
                                .konten = {"8400"}}));
  // A debit that cancels the credit leaves no box.
  EXPECT_TRUE(
      returnOf({pending("1200", "8400", "400"), pending("8400", "1200", "400")}).boxes.empty());

  // Own accounts: the automatic rate decides where no tax key names the account.
  auto own = [](const char* rate) {
    // The rate alone places 8401: 19 goes to box 81, 7 to box 86, and 16 matches neither, so the
    // account lands in `unassigned` with its name and amount.
    return LedgerAccount{.number = "8401",
                         .name = "Erlöse Sonder",
                         .kind = AccountKind::revenue,
                         .vatRate = Decimal::parse(rate)};
  };
  EXPECT_EQ(returnOf({pending("1200", "8401", "100")}, {own("19")}).boxes.at(0).kz, "81");
  EXPECT_EQ(returnOf({pending("1200", "8401", "100")}, {own("7")}).boxes.at(0).kz, "86");
  LedgerVatReturn sixteen = returnOf({pending("1200", "8401", "100")}, {own("16")});
  EXPECT_TRUE(sixteen.boxes.empty());
  EXPECT_EQ(sixteen.unassigned,
            (std::vector<UnassignedRevenue>{{"8401", "Erlöse Sonder", "100"_d}}));

  // Revenue accounts without a tax key or rate have no box.
  LedgerVatReturn other = returnOf({pending("1200", "8195", "300"), pending("1200", "8650", "5"),
                                    pending("1200", "8290", "700")});
  ASSERT_EQ(other.unassigned.size(), 2u);
  EXPECT_EQ(other.unassigned[0].account, "8195");
  EXPECT_EQ(other.unassigned[1].name, "Mahngebühren (Vorgabe)");
  // The zero rate has its own revenue account here, and with it box 87.
  ASSERT_EQ(other.boxes.size(), 1u);
  EXPECT_EQ(other.boxes[0].kz, "87");
  // For the zero rate `steuer` is unset, unlike box 81 above, which shows a tax of zero when none
  // was booked.
  EXPECT_FALSE(other.boxes[0].steuer);

  // Uncommitted bookings count only when asked.
  EXPECT_TRUE(returnOf({pending("1200", "8400", "1000")}, {}, false).boxes.empty());
  EXPECT_EQ(returnOf({pending("1200", "8400", "1000", false)}, {}, false).boxes.size(), 1u);
}

TEST(VatLedgerTaxes, OutputInputAndReverseCharge) {
  // The general output VAT account counts in the payable amount, in no box.
  LedgerVatReturn general = returnOf({pending("1200", "1770", "50")});
  EXPECT_EQ(general.outputVat, "50"_d);
  EXPECT_EQ(general.payable(), "50"_d);
  EXPECT_TRUE(general.boxes.empty());

  // 1776 belongs to the 19 % box and 1771 to the 7 % box, so the taxes split into 190 and 7 while
  // `outputVat` adds them to 197.
  LedgerVatReturn taxed = returnOf({pending("1200", "8400", "1000"), pending("1200", "1776", "190"),
                                    pending("1200", "8300", "100"), pending("1200", "1771", "7")});
  ASSERT_EQ(taxed.boxes.size(), 2u);
  EXPECT_EQ(taxed.boxes[0].steuer, "190"_d);
  EXPECT_EQ(taxed.boxes[1].steuer, "7"_d);
  EXPECT_EQ(taxed.outputVat, "197"_d);

  // One booking moves both sides of the reverse charge: 1577 fills `kz67` as input tax, 1787 fills
  // `kz85` as tax owed. They cancel in `payable`, and `outputVat` stays zero. The base is derived
  // backwards from the tax: 190 / 0.19 = 1000, and 100 / 0.19 = 526.3157..., rounded to 526.32.
  LedgerVatReturn rc = returnOf({pending("1577", "1787", "190")});
  EXPECT_EQ(rc.kz85, "190"_d);
  EXPECT_EQ(rc.kz67, "190"_d);
  EXPECT_EQ(rc.kz84, "1000"_d);
  EXPECT_EQ(rc.outputVat, Decimal());
  EXPECT_EQ(rc.payable(), Decimal());
  EXPECT_EQ(returnOf({pending("1577", "1787", "100")}).kz84, "526.32"_d);

  // More input than output VAT: a refund, with its sign.
  LedgerVatReturn refund = returnOf({pending("1576", "1200", "300"), pending("1571", "1200", "7"),
                                     pending("1200", "1776", "100")});
  EXPECT_EQ(refund.kz66, "307"_d);
  EXPECT_EQ(refund.payable(), "-207"_d);
}

TEST(VatLedgerBoxes, RevenueBoxesOfTheTaxKeys) {
  using Boxes = std::map<std::string, std::pair<std::string, std::string>>;
  // Maps a revenue account to its box and rate text. An account without a tax key, such as 8195,
  // has no entry at all.
  const Boxes skr03 = revenueBoxes("SKR03");
  EXPECT_EQ(skr03.at("8400"), (std::pair<std::string, std::string>{"81", "19 %"}));
  EXPECT_EQ(skr03.at("8300").first, "86");
  EXPECT_EQ(skr03.at("8290").first, "87");
  EXPECT_EQ(skr03.at("8337").first, "60");
  EXPECT_EQ(skr03.at("8100").first, "48");
  EXPECT_EQ(skr03.at("8125").first, "41");
  EXPECT_EQ(skr03.at("8336").first, "21");
  EXPECT_EQ(skr03.at("8120").first, "43");
  EXPECT_EQ(skr03.at("8338").first, "45");
  EXPECT_EQ(skr03.count("8195"), 0u);
  const Boxes skr04 = revenueBoxes("SKR04");
  EXPECT_EQ(skr04.at("4400").first, "81");
  EXPECT_EQ(skr04.at("4338").first, "45");
  EXPECT_EQ(skr04.count("4185"), 0u);
}

// A write-off and a rounding rest in the month after the invoice: both
// returns agree on the tax; the ledger keeps the revenue and books the
// write-off on the bad-debt account, which has no box.
TEST(VatLedgerAgreement, WriteOffAndRoundingInALaterMonth) {
  for (const char* chart : {"SKR03", "SKR04"}) {
    SCOPED_TRACE(chart);
    testing::SmallFirm f;
    f.company.chartOfAccounts = chart;
    f.company.name = "Muster Bau GmbH";
    // The payments settle the gross sum of 1190: 1071 in money, 119 written off. The 119 splits
    // into 100 net and 19 tax, which is the tax correction expected for April.
    SalesDoc lost =
        testing::finalised("d-1", DocType::invoice, "RE-1", testing::march(3), std::nullopt,
                           "Kunde Eins", {testing::itemLine("Arbeit", "1000", TaxKey::standard19)});
    lost.payments = {testing::paid("p-1", testing::april(9), "1071"),
                     testing::paid("p-2", testing::april(9), "119", "Forderungsausfall")};
    // Gross 119 less 118.98 leaves 0.02. Split at 19 % its tax rounds to 0.00, so the rest moves
    // the base by 0.02 and the tax not at all.
    SalesDoc rounded =
        testing::finalised("d-2", DocType::invoice, "RE-2", testing::march(5), std::nullopt,
                           "Kunde Zwei", {testing::itemLine("Arbeit", "100", TaxKey::standard19)});
    rounded.payments = {testing::paid("p-3", testing::april(2), "118.98"),
                        testing::paid("p-4", testing::april(2), "0.02", "Rundung")};
    f.documents = {lost, rounded};
    const BookingPeriod april{Date{2024, 4, 1}, Date{2024, 5, 1}};
    // Bookings of the whole year go in, so the April figures also depend on the date limits.
    // `april.to` is the first day of May, while the ledger call takes 30 April as its last day.
    const Ledger l = Ledger::from(AccountChart::of(f.company, f.contacts), {},
                                  testing::bookingsOf(f, {Date{2024, 1, 1}, Date{2025, 1, 1}}), 1);
    const LedgerVatReturn v = vatReturnFromLedger(l, april.from, Date{2024, 4, 30}, true);
    Books books(f.company, f.documents);
    const VatReturn d = books.vatReturn(f.documents, f.expenses, april.from, april.to);
    EXPECT_EQ(v.outputVat, "-19"_d);
    EXPECT_EQ(d.umsatzsteuer, v.outputVat);
    EXPECT_EQ(d.payable(), v.payable());
    // The documents reduce box 81 by both; the ledger only by the rounding rest.
    EXPECT_EQ(d.box("81"), "-100.02"_d);
    ASSERT_EQ(v.boxes.size(), 1u);
    EXPECT_EQ(v.boxes[0].bemessungsgrundlage, "-0.02"_d);
  }
}

}  // namespace
}  // namespace korvane
