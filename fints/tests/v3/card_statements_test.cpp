/*
 * Feeds hand-written HIKKU and DIKKU segments to parseCardBookings and compares the transactions,
 * or the exact error text, with what is expected. A booking is a map from element position to
 * text; hikku lays it out as one group of a segment, read hands the segments to the parser, and
 * failure turns an exception into its message. No bank or dialog takes part, and the tests share
 * no state but the constant kBooking, which they copy before changing it.
 */
#include "fints/src/v3/card_statements.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "fints/src/core/errors.h"
#include "fints/tests/support/segment_texts.h"

namespace korvane::fints {
namespace {

using testing::methodBlock;  // fields by position, joined with ":"

// The number has no leading zeros while hikku answers for 0012345, so the reads that pass depend
// on the parser matching the two regardless of padding.
Account card(std::optional<std::string> currency = "EUR") {
  Account a;
  a.accountNumber = "12345";
  a.currency = std::move(currency);
  return a;
}

// An HIKKU answer for card 0012345 with the given booking groups.
std::vector<Segment> hikku(const std::vector<std::map<std::size_t, std::string>>& bookings,
                           std::size_t size = 25, const std::string& type = "HIKKU") {
  // Counting the segment head as 0, the account is element 1, four empty elements follow, and the
  // first booking is element 6.
  std::string text = type + ":4:1:3+0012345++++";
  for (const auto& b : bookings) text += "+" + methodBlock(size, b);
  return parseSegments(text + "'");
}

std::vector<Transaction> read(const std::vector<Segment>& segments,
                              const Account& account = card()) {
  std::vector<const Segment*> refs;
  for (const auto& s : segments) refs.push_back(&s);
  return parseCardBookings(refs, account);
}

// FormatError and FinTsException offer their text through different members, hence two handlers.
// Another exception type passes through and fails the test.
std::string failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const FormatError& e) {
    return e.what();
  } catch (const FinTsException& e) {
    return e.message();
  }
  return "passed";
}

// Positions 1, 2 and 4 hold three different dates so that a mixed-up position shows: the booking
// date must come from 2 and the value date from 4.
const std::map<std::size_t, std::string> kBooking = {
    {0, "4111"}, {1, "20260301"},      {2, "20260303"}, {4, "20260302"}, {9, "12,50"}, {10, "EUR"},
    {11, "D"},   {12, " Tankstelle "}, {13, ""},        {14, "Berlin"},  {24, "REF1"}};

TEST(FintsCardBookings, ReadsBookingsOfTheCardAskedFor) {
  const auto t = read(hikku({kBooking, kBooking}));
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].amount, Amount(-1250, 2, "EUR"));
  // The text elements are trimmed, the empty one at 13 is skipped, and the rest are joined with
  // one blank.
  EXPECT_EQ(t[0].purpose, "Tankstelle Berlin");
  EXPECT_EQ(t[0].reference, "REF1");
  EXPECT_EQ(t[0].bookingDate, (Date{2026, 3, 3}));
  EXPECT_EQ(t[0].valueDate, (Date{2026, 3, 2}));

  auto b = kBooking;
  b.erase(10);  // no currency: the account's
  b.erase(4);
  b.erase(1);  // value date falls back to the booking date
  b[5] = "14,00";
  b[6] = "USD";  // currency of purchase, without its own mark
  const auto u = read(hikku({b}));
  EXPECT_EQ(u[0].amount.currency(), "EUR");
  EXPECT_EQ(u[0].valueDate, (Date{2026, 3, 3}));

  // DIKKU layout: value date at 3, amount at 8.
  const auto d = read(
      hikku({{{2, "20260303"}, {3, "20260304"}, {8, "1,00"}, {9, "EUR"}, {10, "C"}}}, 22, "DIKKU"));
  EXPECT_EQ(d[0].amount, Amount(100, 2, "EUR"));
  EXPECT_EQ(d[0].valueDate, (Date{2026, 3, 4}));
}

TEST(FintsCardBookings, RefusesWhatIsNotABooking) {
  Account other = card();
  other.accountNumber = "12346";
  EXPECT_EQ(failure([&] { read(hikku({kBooking}), other); }),
            "The bank returned the bookings of another card account than the one asked for");
  EXPECT_EQ(failure([] { read(parseSegments("HIKKU:4:1:3'")); }), "Card answer without account");
  EXPECT_EQ(failure([] {
              read(hikku({{{9, "1,00"}, {11, "C"}}}, 11));
            }),
            "Card booking with fewer than 12 elements");
  EXPECT_EQ(failure([] {
              read(hikku({{{9, "1,00"}, {11, "C"}, {2, "20260303"}}}, 12));
            }),
            "passed");
  EXPECT_EQ(failure([] {
              read(hikku({{{9, "1,00"}, {11, "C"}}}), card(std::nullopt));
            }),
            "Card booking without currency");
  EXPECT_EQ(failure([] {
              read(hikku({{{10, "EUR"}, {11, "C"}, {2, "20260303"}}}));
            }),
            "Card booking without amount");
  EXPECT_EQ(failure([] {
              read(hikku({{{9, "1,00"}, {10, "EUR"}, {11, "C"}}}));
            }),
            "Card booking without date");
  // The date is missing here too, so this also pins the order: the currency is checked before the
  // date.
  EXPECT_EQ(failure([] {
              read(hikku({{{9, "1,00"}, {10, "eur"}, {11, "C"}}}));
            }),
            "Card answer with an invalid currency");
  EXPECT_EQ(failure([] {
              // Month 13 fails although the value date at 4 is valid: a broken booking date is not
              // replaced by it.
              read(hikku({{{2, "20261303"}, {4, "20260301"}, {9, "1"}, {10, "EUR"}, {11, "C"}}}));
            }),
            "Card booking with an invalid date");
  EXPECT_EQ(failure([] {
              read(hikku({{{2, "20260303"}, {6, "USD"}, {9, "1"}, {10, "EUR"}, {11, "C"}}}));
            }),
            "Card booking with a currency of purchase but no amount in it");
  EXPECT_EQ(failure([] {
              auto b = kBooking;
              b[24] = std::string(65'537, 'x');
              read(hikku({b}));
            }),
            "Card booking with a text over 65536 characters");
}

TEST(FintsCardBookings, AtMost200000BookingsOverAllPages) {
  // One message holds at most a million elements, so the bookings come in pages.
  const std::string group = "+:::" + std::string("20260303") + std::string(5, ':') + "1:EUR:C";
  std::string page = "DIKKU:4:2:3+12345++++";
  for (std::size_t i = 0; i < kMaxCardBookings / 4; ++i) page += group;
  std::vector<Segment> pages;
  for (int i = 0; i < 4; ++i) pages.push_back(parseSegments(page + "'")[0]);
  EXPECT_EQ(read(pages).size(), kMaxCardBookings);
  pages.push_back(parseSegments("DIKKU:4:2:3+12345++++" + group + "'")[0]);
  EXPECT_EQ(failure([&] { read(pages); }), "More than 200000 statements and transactions");
}

}  // namespace
}  // namespace korvane::fints
