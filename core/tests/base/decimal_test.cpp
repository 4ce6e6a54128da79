/*
 * Tests Decimal, a number held as mantissa and scale (12.50 is 1250 at scale 2), from text parsing
 * to arithmetic at the 64-bit limit. Fixed examples come first. The ref namespace then redoes each
 * operation in plain wide integers, and two grid tests compare Decimal with it through expectSame,
 * which looks at mantissa and scale, not just the value. decimalOf and mantissaOf carry the raw
 * parts in and out. The last tests cover crossings of the limit and the ownership of large
 * mantissas.
 */
#include "core/src/base/decimal.h"
#include "core/src/base/decimal_int.h"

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
  // toString drops trailing zeros and a bare point, never writes an exponent here, and gives zero
  // no sign.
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
    // Caught by hand rather than with EXPECT_THROW because the message is checked too: it must
    // begin with the refused text.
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
    // tryParse reports the same refusals by returning false instead of throwing.
    Decimal d;
    EXPECT_FALSE(Decimal::tryParse(bad, d)) << bad;
  }
  // Just inside the limit of 1000 written digits, where the zero before the point counts: 999
  // nines with e1 make 1000 digits, while e2 above makes 1001. 1E-999 is one digit before the
  // point and 999 after it. A zero passes with an exponent that is too large for a one.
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
  // 1/8 is 0.125, an exact half at two places, so it shows the direction: away from zero on both
  // sides.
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
  // Trailing zeros do not count towards the significant scale, so 12.000 is an integer.
  EXPECT_EQ("12.000"_d.significantScale(), 0);
  EXPECT_TRUE("12.000"_d.isInteger());
  EXPECT_EQ("9223372036854775807"_d.toInt64(), INT64_MAX);
  EXPECT_THROW("9223372036854775808"_d.toInt64(), ArgumentError);
}

// The 64-bit shortcuts must give the very mantissa and scale of plain cpp_int
// arithmetic. `Ref` is that arithmetic on (mantissa, scale) pairs.
namespace ref {

using Int = DecimalInt;

struct Num {
  Int m;
  int s;
};

// n must not be negative: the cast would turn it into a huge exponent.
Int pow10(int n) { return boost::multiprecision::pow(Int(10), static_cast<unsigned>(n)); }

// Removes `drop` decimal digits, rounding half away from zero; a negative drop appends zeros
// instead. 125 with drop 1 gives quotient 12 and remainder 5, and 5 * 2 >= 10 makes it 13. The
// direction comes from m, since the quotient may be 0 and carry no sign: -5 with drop 1 becomes
// -1.
Int shiftRound(const Int& m, int drop) {
  if (drop <= 0) return m * pow10(-drop);
  Int div = pow10(drop), q, r;
  boost::multiprecision::divide_qr(m, div, q, r);
  if (r < 0) r = -r;
  if (r * 2 >= div) q += m < 0 ? -1 : 1;
  return q;
}

// Strips trailing zeros only down to scale 0, so whole numbers keep theirs: 1200 at scale 1
// becomes 120 at scale 0.
Num normalized(Num n) {
  if (n.m == 0) return {0, 0};
  while (n.s > 0 && n.m % 10 == 0) {
    n.m /= 10;
    --n.s;
  }
  return n;
}

// The result takes the larger scale and keeps its trailing zeros: 1.5 + 2.25 is 150 + 225 = 375 at
// scale 2.
Num add(const Num& a, const Num& b) {
  int s = std::max(a.s, b.s);
  return {a.m * pow10(s - a.s) + b.m * pow10(s - b.s), s};
}

// Scales add up. Only a sum above 32 strips trailing zeros, so this threshold is part of the
// result that Decimal must match.
Num mul(const Num& a, const Num& b) {
  Num r{a.m * b.m, a.s + b.s};
  return r.s > 32 ? normalized(r) : r;
}

// Computes one digit more than asked for and rounds on it. For 2/3 at scale 2, 2000 / 3 gives 666;
// the last 6 is cut off and lifts 66 to 67. The sign comes from the operands because q may already
// be 0, as for -5/8 at scale 0, which must give -1. b must not be zero.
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

// Stricter than ==, which treats 2 and 2.00 as equal: here a result with the right value but
// another scale fails.
void expectSame(const Decimal& got, const ref::Num& want, const std::string& what) {
  EXPECT_EQ(mantissaOf(got), want.m) << what;
  EXPECT_EQ(got.scale(), want.s) << what;
}

TEST(Decimal, ShortcutsMatchWideArithmeticAcrossThe64BitBoundary) {
  using Int = DecimalInt;
  std::vector<Int> mantissas;
  // Values on both sides of the limits where a 64-bit shortcut must give way. 3037000499 squared
  // still fits into a signed 64-bit integer, 3037000500 squared does not.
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
    Decimal x = decimalOf(a.m, a.s);
    std::string ax = a.m.str() + "e-" + std::to_string(a.s);
    expectSame(x.normalized(), ref::normalized(a), "normalized " + ax);
    // A value that already has no more than `places` decimals must come back with its scale
    // unchanged, not padded.
    for (int places : {0, 2, 18, 19})
      expectSame(x.roundHalfUp(places),
                 a.s <= places ? a : ref::Num{ref::shiftRound(a.m, a.s - places), places},
                 "round " + ax);
    expectSame(x.truncate(), {a.m / ref::pow10(a.s), 0}, "truncate " + ax);
    EXPECT_EQ(x.isInteger(), a.m % ref::pow10(a.s) == 0) << ax;
    // At scale 0 the drop is -2, which appends two zeros: 5 becomes 500, matching "5.00". The
    // comparison of mantissas also needs parse to keep the zeros that toFixed wrote.
    Int cents = ref::shiftRound(a.m, a.s - 2);
    EXPECT_EQ(mantissaOf(Decimal::parse(x.toFixed(2))), cents) << ax;
    EXPECT_EQ(Decimal::parse(x.toString()), x) << ax;
    for (const ref::Num& b : nums) {
      Decimal y = decimalOf(b.m, b.s);
      std::string what = ax + " , " + b.m.str() + "e-" + std::to_string(b.s);
      expectSame(x + y, ref::add(a, b), "add " + what);
      // The reference has no subtraction of its own; it adds the negated mantissa.
      expectSame(x - y, ref::add(a, {-b.m, b.s}), "sub " + what);
      expectSame(x * y, ref::mul(a, b), "mul " + what);
      for (int places : {0, 2, 20}) {
        // Rounding starts from the product as ref::mul leaves it, so zeros stripped above scale 32
        // are gone before the scale is compared with `places`.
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

// Mantissas beyond +-INT64_MAX are kept apart from the others: every result
// must be the same whichever side its operands and its value fall on.
TEST(Decimal, ResultsMatchWideArithmeticAroundTheInPlaceLimit) {
  using Int = DecimalInt;
  // One more than INT64_MAX. Its negative is INT64_MIN, which fits an int64_t but lies outside the
  // symmetric range of +-INT64_MAX.
  const Int two63 = Int(1) << 63;
  std::vector<Int> mantissas;
  for (const Int& m : std::vector<Int>{0, 1, 2, 5, 10, two63 - 2, two63 - 1, two63, two63 + 1,
                                       two63 * 10, (Int(1) << 64) + 5, Int(1) << 127}) {
    mantissas.push_back(m);
    if (m != 0) mantissas.push_back(-m);
  }
  std::vector<ref::Num> unary;
  for (const Int& m : mantissas)
    for (int s = 0; s <= 30; ++s) unary.push_back({m, s});
  for (const ref::Num& a : unary) {
    const Decimal x = decimalOf(a.m, a.s);
    const std::string ax = a.m.str() + "e-" + std::to_string(a.s);
    expectSame(x, a, "read " + ax);
    EXPECT_EQ(x.sign(), a.m.sign()) << ax;
    EXPECT_EQ(x.isZero(), a.m == 0) << ax;
    expectSame(x.normalized(), ref::normalized(a), "normalized " + ax);
    expectSame(-x, {-a.m, a.s}, "negated " + ax);
    for (int places : {0, 2, 19})
      expectSame(x.roundHalfUp(places),
                 a.s <= places ? a : ref::Num{ref::shiftRound(a.m, a.s - places), places},
                 "round " + ax);
    // toInt64 cuts the fraction off first, so only the whole part decides: 2^63 at scale 1
    // converts, at scale 0 it throws.
    const Int whole = a.m / ref::pow10(a.s);
    if (whole >= INT64_MIN && whole <= INT64_MAX)
      EXPECT_EQ(x.toInt64(), static_cast<std::int64_t>(whole)) << ax;
    else
      EXPECT_THROW(x.toInt64(), ArgumentError) << ax;
    EXPECT_EQ(Decimal::parse(x.toString()), x) << ax;
  }
  std::vector<ref::Num> nums;
  // The pair loop below grows with the square of this list: 23 mantissas at five scales make 115
  // numbers and 13225 pairs.
  for (const Int& m : mantissas)
    for (int s : {0, 1, 18, 19, 30}) nums.push_back({m, s});
  for (const ref::Num& a : nums) {
    const Decimal x = decimalOf(a.m, a.s);
    for (const ref::Num& b : nums) {
      const Decimal y = decimalOf(b.m, b.s);
      const std::string what =
          a.m.str() + "e-" + std::to_string(a.s) + " , " + b.m.str() + "e-" + std::to_string(b.s);
      expectSame(x + y, ref::add(a, b), "add " + what);
      expectSame(x - y, ref::add(a, {-b.m, b.s}), "sub " + what);
      // The compound operators change z in place, possibly across the limit and back. Only the
      // value is compared, since a y with more decimals leaves z with a larger scale.
      Decimal z = x;
      z -= y;
      z += y;
      EXPECT_EQ(z, x) << what;
      const ref::Num p = ref::mul(a, b);
      expectSame(x * y, p, "mul " + what);
      for (int places : {0, 2}) {
        expectSame(x.timesRounded(y, places),
                   p.s <= places ? p : ref::Num{ref::shiftRound(p.m, p.s - places), places},
                   "timesRounded " + what);
      }
      EXPECT_EQ(Decimal::compare(x, y), ref::compare(a, b)) << what;
      if (b.m != 0) expectSame(x.div(y, 2), ref::div(a, b, 2), "div " + what);
    }
  }
}

TEST(Decimal, ValuesCrossTheInPlaceLimitBothWays) {
  using Int = DecimalInt;
  const Int two63 = Int(1) << 63;
  // Back into range: (2^63 + 1) - 2 is INT64_MAX again, equal to the plain one.
  Decimal x = decimalOf(two63 + 1, 0);
  x -= 2;
  EXPECT_EQ(mantissaOf(x), two63 - 1);
  EXPECT_EQ(x, Decimal(INT64_MAX));
  EXPECT_EQ(x.toInt64(), INT64_MAX);
  EXPECT_EQ((Decimal(INT64_MAX) + 1 - 1).toString(), "9223372036854775807");
  // The product is beyond 64 bits, the quotient is back inside.
  EXPECT_EQ(Decimal(INT64_MAX) * 3 / 3, Decimal(INT64_MAX));
  // INT64_MIN itself, from every constructor that can give it.
  for (const Decimal& min : {Decimal(INT64_MIN), Decimal(static_cast<long long>(INT64_MIN)),
                             Decimal(std::int64_t{INT64_MIN}, 0), Decimal::parse("-9223372036854775808")}) {
    EXPECT_EQ(mantissaOf(min), -two63);
    EXPECT_EQ(min.toInt64(), INT64_MIN);
    EXPECT_EQ(min.sign(), -1);
    // The negation has no int64_t form, so it must not be computed in 64 bits.
    EXPECT_EQ((-min).toString(), "9223372036854775808");
    EXPECT_EQ((min + 1).toInt64(), INT64_MIN + 1);
    EXPECT_LT(min, Decimal(INT64_MIN + 1));
  }
  // The second argument is the scale: 2 puts the last two digits behind the point, and -20 below
  // appends twenty zeros to the 7.
  EXPECT_EQ(Decimal(INT64_MIN, 2).toString(), "-92233720368547758.08");
  EXPECT_EQ(Decimal(UINT64_MAX).toString(), "18446744073709551615");
  EXPECT_EQ(Decimal(7, -20).toString(), "700000000000000000000");
  // Equal values in the two forms.
  EXPECT_EQ(decimalOf(ref::pow10(30), 30), Decimal(1));
  // The mantissa 5 * 10^19 is too large for 64 bits although the value is only 0.5, so equality
  // must not depend on the size of the mantissa.
  EXPECT_EQ(decimalOf(5 * ref::pow10(19), 20), "0.5"_d);
  EXPECT_LT(Decimal(INT64_MAX), decimalOf(two63, 0));
  EXPECT_GT(decimalOf(-two63, 19), Decimal(-1));
}

// Copies and moves own their mantissa: the sanitizer sees any slip.
TEST(Decimal, CopiesAndMovesKeepTheirValue) {
  // Fails the build as soon as a new field makes each Decimal larger.
  static_assert(sizeof(Decimal) == 16);
  const Decimal big = "123456789012345678901234567890.5"_d, small = "12.5"_d;
  std::vector<Decimal> v{big, small, big, Decimal()};
  // The argument is an element of the vector itself, which may have to reallocate for it.
  v.push_back(v[0]);
  v[1] = v[0];
  v[2] = small;
  v[3] = std::move(v[4]);
  // Assigning an element to itself, and below moving it onto itself, must neither free nor lose
  // the mantissa.
  v[0] = v[0];
  Decimal moved(std::move(v[1]));
  v[1] = std::move(moved);
  v[1] = std::move(v[1]);
  EXPECT_EQ(v[0], big);
  EXPECT_EQ(v[1], big);
  EXPECT_EQ(v[2], small);
  EXPECT_EQ(v[3], big);
  // A moved-from Decimal is not merely valid but reads as zero.
  EXPECT_EQ(moved, Decimal());
  // Growing to 1000 elements moves the old ones to new storage and fills the rest with copies of
  // big.
  v.resize(1000, big);
  EXPECT_EQ(v.back().toString(), "123456789012345678901234567890.5");
}

}  // namespace
}  // namespace korvane
