#pragma once

#include <compare>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace korvane {

struct DecimalBig;
struct DecimalIntAccess;

// g++ takes the disengaged payload of a std::optional<Decimal> for a live
// one after inlining (GCC bug 80635): every member here is always set.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Exact decimal number: mantissa * 10^-scale with scale >= 0. Values are equal
// when their numbers are equal, whatever their scales (2 == 2.00).
//
// A mantissa within +-INT64_MAX is held in place; only a larger one lives on
// the heap, so everyday amounts cost 16 bytes and no allocation. The
// arbitrary-precision mantissa itself is reached through decimal_int.h.
class Decimal {
 public:
  // Largest exponent magnitude and digit count accepted when reading a text;
  // the digits count both as written and as toString() writes the value.
  static constexpr int kMaxExponent = 1000;
  static constexpr std::size_t kMaxDigits = 1000;
  // Scale of operator/; use div() to state another one.
  static constexpr int kDefaultDivisionScale = 20;

  Decimal() = default;
  Decimal(int v) : v_(v) {}  // NOLINT(google-explicit-constructor): literals read naturally
  Decimal(long v) : Decimal(static_cast<long long>(v)) {}
  Decimal(long long v) : v_(v) {
    if (v == kMin) makeBig();
  }
  Decimal(unsigned v) : v_(v) {}
  Decimal(unsigned long v) : Decimal(static_cast<unsigned long long>(v)) {}
  Decimal(unsigned long long v) : v_(static_cast<std::int64_t>(v)) {
    if (v > static_cast<unsigned long long>(kMax)) makeBigUnsigned(v);
  }
  // mantissa * 10^-scale; a negative scale multiplies out to scale 0.
  Decimal(std::int64_t mantissa, int scale) : v_(mantissa), scale_(scale) {
    if (scale < 0 || mantissa == kMin) makeBig();
  }

  Decimal(const Decimal& o) : scale_(o.scale_), isBig_(o.isBig_) {
    if (isBig_)
      big_ = cloneBig(o.big_);
    else
      v_ = o.v_;
  }
  Decimal(Decimal&& o) noexcept { take(o); }
  Decimal& operator=(const Decimal& o) {
    if (isBig_ || o.isBig_) return assignBig(o);
    v_ = o.v_;
    scale_ = o.scale_;
    return *this;
  }
  Decimal& operator=(Decimal&& o) noexcept {
    if (this == &o) return *this;
    if (isBig_) freeBig(big_);
    take(o);
    return *this;
  }
  ~Decimal() {
    if (isBig_) freeBig(big_);
  }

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

  Decimal abs() const { return sign() < 0 ? -*this : *this; }
  Decimal operator-() const {
    if (!isBig_) return Decimal(-v_, scale_);
    return negatedBig();
  }
  int sign() const { return isBig_ ? bigSign() : (v_ > 0) - (v_ < 0); }
  // The big form never holds zero.
  bool isZero() const { return !isBig_ && v_ == 0; }
  bool isNegative() const { return sign() < 0; }
  bool isInteger() const;

  // Number of decimals after dropping trailing zeros.
  int significantScale() const;
  int scale() const { return scale_; }

  // Whole part toward zero; throws ArgumentError beyond 64 bits.
  std::int64_t toInt64() const;
  double toDouble() const;

  Decimal& operator+=(const Decimal& o) { return add(o, false); }
  Decimal& operator-=(const Decimal& o) { return add(o, true); }
  Decimal& operator*=(const Decimal& o) {
    std::int64_t r;
    // Above 32 places the product is normalised: left to mulSlow.
    if (!isBig_ && !o.isBig_ && scale_ + o.scale_ <= 32 && !__builtin_mul_overflow(v_, o.v_, &r) &&
        r != kMin) {
      v_ = r;
      scale_ += o.scale_;
      return *this;
    }
    return mulSlow(o);
  }
  Decimal& operator/=(const Decimal& o) { return *this = div(o, kDefaultDivisionScale); }

  friend Decimal operator+(Decimal a, const Decimal& b) {
    a += b;
    return a;
  }
  friend Decimal operator-(Decimal a, const Decimal& b) {
    a -= b;
    return a;
  }
  friend Decimal operator*(Decimal a, const Decimal& b) {
    a *= b;
    return a;
  }
  friend Decimal operator/(const Decimal& a, const Decimal& b) {
    return a.div(b, kDefaultDivisionScale);
  }

  friend bool operator==(const Decimal& a, const Decimal& b) { return compare(a, b) == 0; }
  friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    int c = compare(a, b);
    return c < 0 ? std::strong_ordering::less
                 : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
  }
  static int compare(const Decimal& a, const Decimal& b) {
    if (!a.isBig_ && !b.isBig_ && a.scale_ == b.scale_) return (a.v_ > b.v_) - (a.v_ < b.v_);
    return compareSlow(a, b);
  }

  // Same value with trailing zeros of the fraction removed.
  Decimal normalized() const;

 private:
  friend struct DecimalIntAccess;

  // The small form leaves out INT64_MIN, so that negating it cannot overflow.
  static constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  static constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

  // o's value moves here (whatever this held is gone); o is left zero.
  void take(Decimal& o) noexcept {
    scale_ = o.scale_;
    isBig_ = o.isBig_;
    if (isBig_) {
      big_ = o.big_;
      o.isBig_ = false;
      o.v_ = 0;
    } else {
      v_ = o.v_;
    }
  }

  Decimal& add(const Decimal& o, bool subtract) {
    if (!isBig_ && !o.isBig_ && scale_ == o.scale_) {
      std::int64_t r;
      const bool over = subtract ? __builtin_sub_overflow(v_, o.v_, &r)
                                 : __builtin_add_overflow(v_, o.v_, &r);
      if (!over && r != kMin) {
        v_ = r;
        return *this;
      }
    }
    return addSlow(o, subtract);
  }

  // Out of line: everything that may need the arbitrary-precision mantissa.
  void makeBig();
  void makeBigUnsigned(unsigned long long v);
  static DecimalBig* cloneBig(const DecimalBig* b);
  static void freeBig(DecimalBig* b) noexcept;
  Decimal& assignBig(const Decimal& o);
  Decimal negatedBig() const;
  int bigSign() const;
  Decimal& addSlow(const Decimal& o, bool subtract);
  Decimal& mulSlow(const Decimal& o);
  static int compareSlow(const Decimal& a, const Decimal& b);

  union {
    std::int64_t v_ = 0;  // small form
    DecimalBig* big_;     // big form, owned; its mantissa lies outside +-INT64_MAX
  };
  std::int32_t scale_ = 0;
  bool isBig_ = false;
};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// a / b exactly when the quotient has a finite decimal expansion, otherwise
// cut off (toward zero) after `cutPlaces` decimal places. Throws ArgumentError for b = 0.
Decimal exactOrCut(const Decimal& a, const Decimal& b, int cutPlaces = 10);

// 1.005_d: a decimal literal read exactly from its digits.
Decimal operator""_d(const char* text);
// "1.005"_d: the same from a string literal.
Decimal operator""_d(const char* text, std::size_t len);

}  // namespace korvane
