#pragma once

#include <boost/multiprecision/cpp_int.hpp>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

// Exact decimal number: mantissa * 10^-scale with scale >= 0. Values are equal
// when their numbers are equal, whatever their scales (2 == 2.00).
class Decimal {
 public:
  using Int = boost::multiprecision::cpp_int;

  // Largest exponent magnitude and digit count accepted when reading a text;
  // the digits count both as written and as toString() writes the value.
  static constexpr int kMaxExponent = 1000;
  static constexpr std::size_t kMaxDigits = 1000;
  // Scale of operator/; use div() to state another one.
  static constexpr int kDefaultDivisionScale = 20;

  Decimal() = default;
  Decimal(int v) : m_(v) {}  // NOLINT(google-explicit-constructor): literals read naturally
  Decimal(long v) : m_(v) {}
  Decimal(long long v) : m_(v) {}
  Decimal(unsigned v) : m_(v) {}
  Decimal(unsigned long v) : m_(v) {}
  Decimal(unsigned long long v) : m_(v) {}
  Decimal(Int mantissa, int scale);

  // Reads the plain form with optional exponent; throws FormatError
  // "<text> is not a valid format" for anything else.
  static Decimal parse(std::string_view text);
  // Like parse, but gives false instead of throwing.
  static bool tryParse(std::string_view text, Decimal& out);

  // Plain text without exponent and without trailing zeros: 12.5, 100, 0.05, -3, 0.
  std::string toString() const;
  // Exactly `places` decimals after rounding half away from zero: 1234.50.
  std::string toFixed(int places) const;

  Decimal roundHalfUp(int places) const;
  // (*this * o).roundHalfUp(places), without the temporaries when both fit in 64 bits.
  Decimal timesRounded(const Decimal& o, int places) const;
  // Quotient rounded half away from zero to `scale` places. Throws ArgumentError on zero.
  Decimal div(const Decimal& divisor, int scale) const;
  // Whole part toward zero.
  Decimal truncate() const;
  Decimal floor() const;
  Decimal ceil() const;

  Decimal abs() const;
  Decimal operator-() const;
  int sign() const { return m_.sign(); }
  bool isZero() const { return m_.is_zero(); }
  bool isNegative() const { return m_.sign() < 0; }
  bool isInteger() const;

  // Number of decimals after dropping trailing zeros.
  int significantScale() const;
  int scale() const { return scale_; }
  const Int& mantissa() const { return m_; }

  // Whole part toward zero; throws ArgumentError beyond 64 bits.
  std::int64_t toInt64() const;
  double toDouble() const;

  Decimal& operator+=(const Decimal& o);
  Decimal& operator-=(const Decimal& o);
  Decimal& operator*=(const Decimal& o);
  Decimal& operator/=(const Decimal& o) { return *this = div(o, kDefaultDivisionScale); }

  friend Decimal operator+(Decimal a, const Decimal& b) { return a += b; }
  friend Decimal operator-(Decimal a, const Decimal& b) { return a -= b; }
  friend Decimal operator*(Decimal a, const Decimal& b) { return a *= b; }
  friend Decimal operator/(const Decimal& a, const Decimal& b) {
    return a.div(b, kDefaultDivisionScale);
  }

  friend bool operator==(const Decimal& a, const Decimal& b) { return compare(a, b) == 0; }
  friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    int c = compare(a, b);
    return c < 0 ? std::strong_ordering::less
                 : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
  }
  static int compare(const Decimal& a, const Decimal& b);

  // Same value with trailing zeros of the fraction removed.
  Decimal normalized() const;

 private:
  Int m_ = 0;
  int scale_ = 0;
};

// a / b exactly when the quotient has a finite decimal expansion, otherwise
// cut off (toward zero) after `cutPlaces` decimal places. Throws ArgumentError for b = 0.
Decimal exactOrCut(const Decimal& a, const Decimal& b, int cutPlaces = 10);

// 1.005_d: a decimal literal read exactly from its digits.
Decimal operator""_d(const char* text);
// "1.005"_d: the same from a string literal.
Decimal operator""_d(const char* text, std::size_t len);

}  // namespace korvane
