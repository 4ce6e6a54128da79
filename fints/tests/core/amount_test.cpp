/*
 * Pins the exact decimal arithmetic of Amount and the way malformed bank data is reported. The
 * parsing tests go through two helpers that turn a result or an error into one string, so that a
 * case fits on one line. An amount is a count of minor units with a scale, and several cases show
 * that the scale may differ while the value is equal. The last test covers the error classes
 * around it.
 */
#include "fints/src/core/amount.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/src/base/errors.h"
#include "fints/src/core/errors.h"

namespace korvane::fints {
namespace {

// Shows units and scale together, so "110@2" stands for 1.10 and a wrong scale fails even if the
// value is right.
std::string parsed(const char* text, const char* currency = "EUR") {
  Amount a = Amount::parseDecimal(text, currency);
  return std::to_string(a.minorUnits()) + "@" + std::to_string(a.scale());
}

// Also checks that the exception carries the refused text unchanged as its source.
std::string failure(const char* text, const char* currency = "EUR") {
  try {
    Amount::parseDecimal(text, currency);
  } catch (const BankDataFormatException& e) {
    EXPECT_EQ(e.source(), std::string(text));
    return e.what();
  }
  return "no error";
}

TEST(Amount, ParsesTheBanksDecimalForm) {
  EXPECT_EQ(parsed("0001,10"), "110@2");
  EXPECT_EQ(parsed("0,00"), "0@2");
  EXPECT_EQ(parsed(",5"), "50@2");
  EXPECT_EQ(parsed("1,"), "100@2");
  EXPECT_EQ(Amount::parseDecimal("1.5", "EUR"), Amount::parseDecimal("1,5", "EUR"));
  EXPECT_EQ(parsed("12", "JPY"), "12@0");
  EXPECT_EQ(parsed("1,234", "KWD"), "1234@3");
  EXPECT_EQ(parsed("1,2", "XYZ"), "120@2");
  EXPECT_EQ(parsed("100,5"), "10050@2");
  // Trailing zeros go only down to the currency's usual places: 12300 at scale 4 becomes 123 at
  // scale 2, while "100,50" in JPY needs one place and stays at 1005 at scale 1.
  EXPECT_EQ(parsed("1,2300"), "123@2");
  EXPECT_EQ(parsed("1,2345"), "12345@4");
  EXPECT_EQ(parsed("100,50", "JPY"), "1005@1");
  // Six places are written, but the last is a zero and doesn't count against the limit of five.
  EXPECT_EQ(parsed("1,234560"), "123456@5");
  EXPECT_EQ(parsed("  -7,5 "), "-750@2");
}

TEST(Amount, RefusesWhatIsNoBankAmount) {
  EXPECT_EQ(failure("1,234567"), "Amount with more than 5 decimal places or 15 digits");
  // Has only 14 digits as written, but two EUR decimal places bring it to 16, over the limit of
  // 15.
  EXPECT_EQ(failure("12345678901234"), "Amount with more than 5 decimal places or 15 digits");
  // 64 characters still pass the length check and fail on the digits; one more fails on the
  // length.
  EXPECT_EQ(failure(std::string(64, '1').c_str()),
            "Amount with more than 5 decimal places or 15 digits");
  EXPECT_EQ(failure(std::string(65, '1').c_str()), "Amount longer than 64 characters");
  for (const char* bad : {"1 000,00", "1e3", "--1", "", "-", ",", "+,"})
    EXPECT_EQ(failure(bad), "Invalid amount") << bad;
  try {
    parseUnsignedAmount("-1,00", "EUR", "Negative camt amount");
    ADD_FAILURE();
  } catch (const BankDataFormatException& e) {
    EXPECT_STREQ(e.what(), "Negative camt amount");
  }
  // Minus zero is no negative amount, so it is accepted.
  EXPECT_EQ(parseUnsignedAmount("-0", "EUR").minorUnits(), 0);
}

TEST(Amount, ComparesAddsAndPrintsExactly) {
  const Amount a = Amount::parseDecimal("1,50", "EUR");
  const Amount b(15, 1, "EUR");
  EXPECT_EQ(a, b);
  // Equal amounts must hash alike although one is 150 at scale 2 and the other 15 at scale 1.
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_FALSE(a == Amount(150, 2, "USD"));
  EXPECT_THROW(a.compareTo(Amount(150, 2, "USD")), ArgumentError);
  try {
    (void)(a + Amount(1, 2, "USD"));
  } catch (const ArgumentError& e) {
    EXPECT_STREQ(e.what(), "Currency mismatch: EUR vs USD");
  }
  Amount sum = Amount(15, 1, "EUR") + Amount(25, 2, "EUR");
  EXPECT_EQ(sum.toDecimalString(), "1.75");
  // A sum takes the finer scale of its two sides.
  EXPECT_EQ((Amount(1, 0, "EUR") + Amount(1, 3, "EUR")).scale(), 3);
  EXPECT_THROW((void)(Amount(Amount::kMaxMinorUnits, 0, "EUR") + Amount(1, 0, "EUR")),
               std::out_of_range);
  EXPECT_THROW(Amount(1, 6, "EUR"), std::out_of_range);
  EXPECT_THROW(Amount(Amount::kMaxMinorUnits + 1, 0, "EUR"), std::out_of_range);
  EXPECT_EQ(Amount(-5, 2, "EUR").toDecimalString(), "-0.05");
  EXPECT_EQ(Amount(0, 0, "EUR").toDecimalString(), "0");
  EXPECT_EQ(Amount(1250, 2, "EUR").toString(), "12.50 EUR");
  EXPECT_LT(Amount(1, 2, "EUR").compareTo(Amount(1, 1, "EUR")), 0);
}

TEST(Amount, MarksAndSums) {
  EXPECT_EQ(Amount(1200, 2, "EUR").withMark("D"), Amount(-1200, 2, "EUR"));
  EXPECT_EQ(Amount(1200, 2, "EUR").withMark("C"), Amount(1200, 2, "EUR"));
  EXPECT_THROW(Amount(1, 2, "EUR").withMark("d"), BankDataFormatException);
  // An empty list adds up to zero and to nothing else.
  EXPECT_TRUE(addsUpTo({}, Amount(0, 2, "EUR")));
  EXPECT_FALSE(addsUpTo({}, Amount(1, 2, "EUR")));
  // 100.00 and 10.00 make 110.0: the values count, not the scales. A foreign currency below gives
  // false instead of the exception that adding throws.
  EXPECT_TRUE(addsUpTo({Amount(10000, 2, "EUR"), Amount(1000, 2, "EUR")}, Amount(1100, 1, "EUR")));
  EXPECT_FALSE(addsUpTo({Amount(1, 2, "USD")}, Amount(1, 2, "EUR")));
}

TEST(FinTsErrors, MalformedBankDataBecomesAProtocolError) {
  try {
    parseBankData([]() -> int { throw BankDataFormatException("Invalid amount", "x"); });
    ADD_FAILURE();
  } catch (const FinTsProtocolException& e) {
    EXPECT_EQ(e.message(), "Malformed bank data: Invalid amount");
    EXPECT_STREQ(e.what(), "FinTsProtocolException: Malformed bank data: Invalid amount");
  }
  EXPECT_EQ(parseBankData([] { return 7; }), 7);
  // Only malformed bank data is translated; a StateError passes through with its type unchanged.
  EXPECT_THROW(parseBankData([]() -> int { throw StateError("x"); }), StateError);
  EXPECT_EQ(BankDataFormatException("Bad").debugText(), "FormatException: Bad");
  const FinTsTanCancelledException cancelled("TAN entry cancelled");
  EXPECT_EQ(cancelled.kind(), "FinTsTanCancelledException");
  EXPECT_STREQ(cancelled.what(), "FinTsTanCancelledException: TAN entry cancelled");
  EXPECT_EQ(FinTsTransportException("HTTP 503", 503).statusCode(), 503);
  EXPECT_STREQ(clientClosedError().what(), "The FinTS client is closed");
}

}  // namespace
}  // namespace korvane::fints
