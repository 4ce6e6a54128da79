#include "core/src/ledger/manual_booking.h"

#include <gtest/gtest.h>

#include "core/src/model/contact_record.h"
#include "core/tests/support/json_keys.h"

namespace korvane {
namespace {

const AccountChart& skr03() {
  static const AccountChart chart("SKR03", {});
  return chart;
}

ManualBooking booking(const char* account, const char* counter, const char* amount,
                      std::optional<const char*> rate = std::nullopt) {
  ManualBooking b{.id = "lqd3x8p0k7m2v4abxyz",
                  .date = Date{2025, 3, 5},
                  .account = account,
                  .counter = counter,
                  .amount = Decimal::parse(amount)};
  if (rate) b.taxRate = Decimal::parse(*rate);
  return b;
}

TEST(ManualBookingTax, SidesAccountsAndBuKeys) {
  struct {
    const char* account;
    const char* counter;
    const char* rate;
    std::optional<bool> side;
    const char* tax;
    const char* taxAccount;
    const char* bu;
  } cases[] = {
      // Expense without automatic rate against the bank: input VAT, BU 9.
      {"4930", "1200", "19", false, "19", "1576", "9"},
      // Bank against automatic revenue at the same rate: no BU key.
      {"1200", "8400", "19", true, "19", "1776", ""},
      {"1200", "8400", "7", true, "7.79", "1771", "2"},
      {"4930", "1200", "16", false, "16.41", "1570", ""},
      {"4930", "1200", "7", false, "7.79", "1571", "8"},
      // Both result accounts: the account's side.
      {"4930", "8400", "19", false, "19", "1576", "9"},
      // A fixed asset from a supplier or paid from the bank: input VAT.
      {"0420", "70001", "19", false, "19", "1576", "9"},
      {"0420", "1200", "19", false, "19", "1576", "9"},
  };
  for (const auto& c : cases) {
    ManualBooking b = booking(c.account, c.counter, "119", c.rate);
    EXPECT_EQ(b.taxSide(skr03()), c.side) << c.account << " " << c.counter;
    DatevBooking d = b.toBooking(skr03());
    EXPECT_EQ(d.tax, Decimal::parse(c.tax)) << c.account << " " << c.rate;
    EXPECT_EQ(d.taxAccount, c.taxAccount) << c.account << " " << c.rate;
    EXPECT_EQ(d.bu, c.bu) << c.account << " " << c.rate;
    EXPECT_EQ(d.taxOnCounter, *c.side);
    EXPECT_TRUE(d.debit);
  }
  // No side at all: the bank against a creditor, or against a cash account.
  EXPECT_EQ(booking("1200", "70001", "1", "19").taxSide(skr03()), std::nullopt);
  EXPECT_EQ(booking("1576", "1200", "1", "19").taxSide(skr03()), std::nullopt);
  EXPECT_EQ(booking("0420", "10001", "1", "19").taxSide(skr03()), std::nullopt);
}

TEST(ManualBookingTax, WithoutRateTheTaxIsZeroSoNoAutomaticAccountSplitsIt) {
  for (const char* rate : {"", "0"}) {
    ManualBooking b = booking(" 1200", "8400", "119", *rate ? std::optional(rate) : std::nullopt);
    DatevBooking d = b.toBooking(skr03());
    EXPECT_EQ(d.tax, "0"_d);
    EXPECT_FALSE(d.taxAccount);
    EXPECT_FALSE(d.taxOnCounter);
    EXPECT_EQ(d.bu, "");
    EXPECT_EQ(d.account, "1200");
  }
}

TEST(ManualBookingBooking, DefaultsAndReversal) {
  ManualBooking b = booking("27", "1200", "119.00");
  b.costCenter = "K1";
  DatevBooking d = b.toBooking(skr03());
  EXPECT_EQ(d.account, "0027");
  EXPECT_EQ(d.text, "Buchung");
  // The random end of the id, not its start, which records of one minute share.
  EXPECT_EQ(d.document, "B-2v4abxyz");
  EXPECT_EQ(d.kost, "K1");
  EXPECT_EQ(d.kost2, std::nullopt);
  EXPECT_EQ(d.date, (Date{2025, 3, 5}));

  ManualBooking opening = b;
  opening.kind = ManualBookingKind::opening;
  opening.taxRate = "7"_d;
  ManualBooking r = opening.reversal(Date{2025, 4, 1}, "kim@example.de");
  EXPECT_NE(r.id, b.id);
  EXPECT_EQ(r.account, "1200");
  EXPECT_EQ(r.counter, "27");
  EXPECT_EQ(r.amount, "119"_d);
  EXPECT_EQ(r.text, "Storno: Eröffnungsbuchung");
  EXPECT_EQ(r.kind, ManualBookingKind::opening);
  EXPECT_EQ(r.taxRate, "7"_d);
  EXPECT_EQ(r.reversesId, b.id);
  EXPECT_EQ(r.user, "kim@example.de");
  EXPECT_EQ(r.costCenter, "K1");
  EXPECT_EQ(r.date, (Date{2025, 4, 1}));
  EXPECT_EQ(b.reversal(Date{2025, 4, 1}, "").text, "Storno: Buchung");
  ManualBooking shortId = b;
  shortId.id = "abc";
  EXPECT_EQ(shortId.toBooking(skr03()).document, "B-abc");
}

TEST(ManualBookingValidate, RulesInOrder) {
  struct {
    ManualBooking b;
    std::optional<std::string> message;
  } cases[] = {
      {booking(" ", "1200", "1"), "Konto und Gegenkonto angeben."},
      {booking("1200", "", "0"), "Konto und Gegenkonto angeben."},
      {booking("27", "0027", "0"), "Konto und Gegenkonto sind gleich."},
      {booking("1200", "8400", "0"), "Betrag muss größer als 0 sein."},
      {booking("1200", "8400", "-5"), "Betrag muss größer als 0 sein."},
      {booking("1200", "8400", "5", "-1"), "Steuersatz ungültig."},
      {booking("1200", "70001", "5", "0"),
       "Steuer braucht ein Erfolgskonto (Aufwand oder Ertrag) auf einer Seite."},
      {booking("1200", "8400", "5", "0"), std::nullopt},
      {booking("1200", "1000", "5"), std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.b.validate(skr03()), c.message) << c.b.account << " " << c.b.counter;
}

TEST(ManualBookingJson, RoundTripKeysAndLenientReading) {
  ManualBooking full = booking("4930", "1200", "119.00", "19");
  full.text = "Toner";
  full.document = "Q-1";
  full.kind = ManualBookingKind::closing;
  full.reversesId = "x";
  full.user = "kim@example.de";
  full.createdAt = LocalDateTime(Date{2025, 3, 5}, 8, 30, 0, 123000);
  full.costCenter = "K1";
  full.costCenter2 = "K2";
  Json j = full.toJson();
  EXPECT_EQ(testing::keysOf(j),
            (std::vector<std::string>{"id", "date", "account", "counter", "amount", "text",
                                      "document", "taxRate", "kind", "reverses", "user",
                                      "createdAt", "kost", "kost2"}));
  EXPECT_EQ(j["amount"], "119");
  EXPECT_EQ(j["date"], "2025-03-05");
  EXPECT_EQ(j["createdAt"], "2025-03-05T08:30:00.123");
  EXPECT_EQ(ManualBooking::fromJson(j), full);

  ManualBooking plain = booking("1200", "1800", "50");
  EXPECT_EQ(testing::keysOf(plain.toJson()),
            (std::vector<std::string>{"id", "date", "account", "counter", "amount", "kind",
                                      "createdAt"}));

  ManualBooking lenient = ManualBooking::fromJson(Json{{"id", "m1"},
                                                       {"date", "2025-03-05T00:00:00.000"},
                                                       {"kind", "irgendwas"},
                                                       {"createdAt", "gestern"},
                                                       {"taxRate", 7}});
  EXPECT_EQ(lenient.kind, ManualBookingKind::manual);
  EXPECT_EQ(lenient.amount, "0"_d);
  EXPECT_EQ(lenient.taxRate, "7"_d);
  EXPECT_EQ(lenient.account, "");
  EXPECT_EQ(lenient.date, (Date{2025, 3, 5}));
  EXPECT_EQ(ManualBooking::fromJson(Json{{"id", "m1"}, {"date", "2025-03-05"}}).kind,
            ManualBookingKind::manual);
  EXPECT_THROW(ManualBooking::fromJson(Json{{"date", "2025-03-05"}}), TypeError);
  EXPECT_THROW(ManualBooking::fromJson(Json{{"id", 5}, {"date", "2025-03-05"}}), TypeError);
  EXPECT_THROW(ManualBooking::fromJson(Json{{"id", "m"}, {"date", "5.3.2025"}}), FormatError);
  EXPECT_THROW(ManualBooking::fromJson(Json{{"id", "m"}, {"date", "2025-03-05"}, {"amount", "x"}}),
               FormatError);
}

}  // namespace
}  // namespace korvane
