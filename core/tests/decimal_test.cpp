/*
 * Checks Decimal through its text form: parse() or the _d literal builds a value, and toString()
 * shows its shortest plain spelling. Refusals are checked by exception type, FormatError for text
 * and ArgumentError for impossible arithmetic or conversion. The tests share no state, so they can
 * run in any order.
 */
#include "core/src/decimal.h"

#include <gtest/gtest.h>

#include "core/src/errors.h"

namespace korvane {
namespace {

TEST(Decimal, ParsesAndWritesPlainText) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"12.50", "12.5"},
           {"100", "100"},
           {"0.05", "0.05"},
           {"-3", "-3"},
           {"0", "0"},
           {"-0.000", "0"},
           {"+7.10", "7.1"},
           {"1e3", "1000"},
           {"1.5E-3", "0.0015"},
           {".5", "0.5"},
           {"5.", "5"},
           {"-.25", "-0.25"},
           {"123456789012345678901234567890.123", "123456789012345678901234567890.123"},
       }) {
    EXPECT_EQ(Decimal::parse(c.in).toString(), c.out) << c.in;
  }
}

TEST(Decimal, RefusesMalformedText) {
  for (const char* bad : {"", " 1", "1 ", "1,5", "1.000,00", "abc", "1e", "e5", "--1", "1.2.3", ".",
                          "+", "1e+", "0x10", "1_000"}) {
    try {
      Decimal::parse(bad);
      ADD_FAILURE() << "accepted " << bad;
    } catch (const FormatError& e) {
      // The message starts with the refused text itself, so the empty input gives a message that
      // begins with a blank.
      EXPECT_EQ(std::string(e.what()), std::string(bad) + " is not a valid format");
    }
  }
}

TEST(Decimal, RefusesAbsurdExponentsAndDigitCounts) {
  EXPECT_THROW(Decimal::parse("1e999999999"), FormatError);
  EXPECT_THROW(Decimal::parse("1e-1001"), FormatError);
  EXPECT_THROW(Decimal::parse(std::string(1001, '7')), FormatError);
  // The exponent and the digits typed have separate limits: 1e1000 is accepted though it writes
  // 1001 digits, while 1001 typed digits are refused.
  EXPECT_EQ(Decimal::parse("1e1000").toString().size(), 1001u);
  EXPECT_EQ(Decimal::parse(std::string(1000, '9')).toString().size(), 1000u);
}

TEST(Decimal, ArithmeticIsExact) {
  EXPECT_EQ(("0.1"_d + "0.2"_d).toString(), "0.3");
  EXPECT_EQ(("1.10"_d - "2.2"_d).toString(), "-1.1");
  EXPECT_EQ(("1.5"_d * "-2.25"_d).toString(), "-3.375");
  // Equality goes by value, not by the number of decimals written.
  EXPECT_EQ(Decimal(2), "2.00"_d);
  EXPECT_LT("-0.01"_d, Decimal(0));
  EXPECT_GT("10"_d, "9.999"_d);
  EXPECT_EQ(("123456789.123456789"_d * "987654321.987654321"_d).toString(),
            "121932631356500531.347203169112635269");
}

TEST(Decimal, DivisionRoundsHalfAwayFromZeroAtTheStatedScale) {
  EXPECT_EQ(Decimal(1).div(3, 4).toString(), "0.3333");
  EXPECT_EQ(Decimal(2).div(3, 2).toString(), "0.67");
  EXPECT_EQ(Decimal(-2).div(3, 2).toString(), "-0.67");
  // 1/8 is 0.125, an exact tie at two places. Rounding half to even would give 0.12, and rounding
  // half up would give -0.12 in the negative case.
  EXPECT_EQ(Decimal(1).div(8, 2).toString(), "0.13");
  EXPECT_EQ(Decimal(-1).div(8, 2).toString(), "-0.13");
  EXPECT_EQ("119"_d.div("1.19"_d, 2).toString(), "100");
  EXPECT_EQ((Decimal(10) / Decimal(4)).toString(), "2.5");
  EXPECT_THROW(Decimal(1).div(0, 2), ArgumentError);
}

TEST(Decimal, WholeParts) {
  EXPECT_EQ("-2.7"_d.truncate().toString(), "-2");
  EXPECT_EQ("-2.7"_d.floor().toString(), "-3");
  EXPECT_EQ("2.1"_d.ceil().toString(), "3");
  EXPECT_EQ("12.000"_d.significantScale(), 0);
  EXPECT_TRUE("12.000"_d.isInteger());
  EXPECT_EQ("9223372036854775807"_d.toInt64(), INT64_MAX);
  // One above INT64_MAX must throw rather than wrap to a negative number.
  EXPECT_THROW("9223372036854775808"_d.toInt64(), ArgumentError);
}

}  // namespace
}  // namespace korvane
