#include "core/src/base/decimal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/src/base/errors.h"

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
           // More than 18 digits with leading zeros: read in base ten, not octal.
           {"0.000000000000000015", "0.000000000000000015"},
           {"0.0000000000000000009", "0.0000000000000000009"},
           {"-000000000000000000000012.50", "-12.5"},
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
      EXPECT_EQ(std::string(e.what()), std::string(bad) + " is not a valid format");
    }
  }
}

TEST(Decimal, RefusesAbsurdExponentsAndDigitCounts) {
  EXPECT_THROW(Decimal::parse("1e999999999"), FormatError);
  EXPECT_THROW(Decimal::parse("1e-1001"), FormatError);
  EXPECT_THROW(Decimal::parse(std::string(1001, '7')), FormatError);
  // The digit limit holds for the value as well: what would be written with
  // more digits is refused, so every value read reads back from its text.
  for (const std::string& bad :
       {std::string("1e1000"), std::string("1E-1000"), std::string("-1E-1000"),
        "0." + std::string(999, '9') + "e-1", std::string(999, '9') + "e2",
        "1" + std::string(500, '0') + "e500"}) {
    Decimal d;
    EXPECT_FALSE(Decimal::tryParse(bad, d)) << bad;
  }
  for (const std::string& good :
       {std::string("1e999"), std::string("-1E-999"), std::string(1000, '9'),
        std::string(999, '9') + "e1", "0." + std::string(998, '0') + "1",
        "1" + std::string(999, '0') + "e-999", "1" + std::string(999, '0') + "e-1000",
        std::string("0e1000")}) {
    const Decimal d = Decimal::parse(good);
    EXPECT_EQ(Decimal::parse(d.toString()), d) << good;
  }
}

TEST(Decimal, ArithmeticIsExact) {
  EXPECT_EQ(("0.1"_d + "0.2"_d).toString(), "0.3");
  EXPECT_EQ(("1.10"_d - "2.2"_d).toString(), "-1.1");
  EXPECT_EQ(("1.5"_d * "-2.25"_d).toString(), "-3.375");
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
  EXPECT_THROW("9223372036854775808"_d.toInt64(), ArgumentError);
}

// The 64-bit shortcuts must give the very mantissa and scale of plain cpp_int
// arithmetic. `Ref` is that arithmetic on (mantissa, scale) pairs.
namespace ref {

using Int = Decimal::Int;

struct Num {
  Int m;
  int s;
};

Int pow10(int n) { return boost::multiprecision::pow(Int(10), static_cast<unsigned>(n)); }

Int shiftRound(const Int& m, int drop) {
  if (drop <= 0) return m * pow10(-drop);
  Int div = pow10(drop), q, r;
  boost::multiprecision::divide_qr(m, div, q, r);
  if (r < 0) r = -r;
  if (r * 2 >= div) q += m < 0 ? -1 : 1;
  return q;
}

Num normalized(Num n) {
  if (n.m == 0) return {0, 0};
  while (n.s > 0 && n.m % 10 == 0) {
    n.m /= 10;
    --n.s;
  }
  return n;
}

Num add(const Num& a, const Num& b) {
  int s = std::max(a.s, b.s);
  return {a.m * pow10(s - a.s) + b.m * pow10(s - b.s), s};
}

Num mul(const Num& a, const Num& b) {
  Num r{a.m * b.m, a.s + b.s};
  return r.s > 32 ? normalized(r) : r;
}

Num div(const Num& a, const Num& b, int scale) {
  int shift = scale + 1 + b.s - a.s;
  Int num = a.m, den = b.m;
  if (shift >= 0)
    num *= pow10(shift);
  else
    den *= pow10(-shift);
  Int q = num / den;
  Int last = q % 10;
  q /= 10;
  if (last < 0) last = -last;
  if (last >= 5) q += (a.m < 0) != (b.m < 0) ? -1 : 1;
  return {q, scale};
}

int compare(const Num& a, const Num& b) {
  int s = std::max(a.s, b.s);
  Int x = a.m * pow10(s - a.s), y = b.m * pow10(s - b.s);
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace ref

void expectSame(const Decimal& got, const ref::Num& want, const std::string& what) {
  EXPECT_EQ(got.mantissa(), want.m) << what;
  EXPECT_EQ(got.scale(), want.s) << what;
}

TEST(Decimal, ShortcutsMatchWideArithmeticAcrossThe64BitBoundary) {
  using Int = Decimal::Int;
  std::vector<Int> mantissas;
  for (const char* t : {"0",
                        "1",
                        "5",
                        "15",
                        "25",
                        "99",
                        "100",
                        "12345",
                        "3037000499",
                        "3037000500",
                        "4294967296",
                        "999999999999999999",
                        "1000000000000000000",
                        "5000000000000000000",
                        "9223372036854775806",
                        "9223372036854775807",
                        "9223372036854775808",
                        "9223372036854775809",
                        "18446744073709551615",
                        "18446744073709551616",
                        "99999999999999999999",
                        "170141183460469231731687303715884105727"}) {
    mantissas.emplace_back(t);
    if (Int(t) != 0) mantissas.push_back(-Int(t));
  }
  std::vector<ref::Num> nums;
  for (const Int& m : mantissas)
    for (int s : {0, 2, 3, 18, 19, 38}) nums.push_back({m, s});

  for (const ref::Num& a : nums) {
    Decimal x(a.m, a.s);
    std::string ax = a.m.str() + "e-" + std::to_string(a.s);
    expectSame(x.normalized(), ref::normalized(a), "normalized " + ax);
    for (int places : {0, 2, 18, 19})
      expectSame(x.roundHalfUp(places),
                 a.s <= places ? a : ref::Num{ref::shiftRound(a.m, a.s - places), places},
                 "round " + ax);
    expectSame(x.truncate(), {a.m / ref::pow10(a.s), 0}, "truncate " + ax);
    EXPECT_EQ(x.isInteger(), a.m % ref::pow10(a.s) == 0) << ax;
    Int cents = ref::shiftRound(a.m, a.s - 2);
    EXPECT_EQ(Decimal::parse(x.toFixed(2)).mantissa(), cents) << ax;
    EXPECT_EQ(Decimal::parse(x.toString()), x) << ax;
    for (const ref::Num& b : nums) {
      Decimal y(b.m, b.s);
      std::string what = ax + " , " + b.m.str() + "e-" + std::to_string(b.s);
      expectSame(x + y, ref::add(a, b), "add " + what);
      expectSame(x - y, ref::add(a, {-b.m, b.s}), "sub " + what);
      expectSame(x * y, ref::mul(a, b), "mul " + what);
      for (int places : {0, 2, 20}) {
        ref::Num p = ref::mul(a, b);
        expectSame(x.timesRounded(y, places),
                   p.s <= places ? p : ref::Num{ref::shiftRound(p.m, p.s - places), places},
                   "timesRounded " + what);
      }
      EXPECT_EQ(Decimal::compare(x, y), ref::compare(a, b)) << what;
      if (b.m != 0)
        for (int scale : {2, 20}) expectSame(x.div(y, scale), ref::div(a, b, scale), "div " + what);
    }
  }
}

}  // namespace
}  // namespace korvane
