#include "core/src/base/decimal.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

#include "core/src/base/decimal_int.h"
#include "core/src/base/errors.h"

namespace korvane {

using Int = DecimalInt;

struct DecimalBig {
  Int m;
};

namespace {

// Small mantissas are worked in 128-bit arithmetic; anything that could leave
// that range takes the cpp_int path, so every result (mantissa and scale) is
// exactly the one cpp_int gives.
using Wide = __int128;

constexpr std::int64_t kSmallMax = std::numeric_limits<std::int64_t>::max();

constexpr std::array<std::int64_t, 19> kPow10Small = [] {
  std::array<std::int64_t, 19> t{};
  t[0] = 1;
  for (std::size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
  return t;
}();
constexpr int kMaxSmallPow = 18;

inline bool fitsSmall(Wide v) { return v >= -static_cast<Wide>(kSmallMax) && v <= kSmallMax; }

// The mantissa as a 64-bit number when |m| <= INT64_MAX.
inline bool small(const Int& m, std::int64_t& out) {
  const auto& b = m.backend();
  if (b.size() != 1) return false;
  auto limb = *b.limbs();
  if (limb > static_cast<decltype(limb)>(kSmallMax)) return false;
  out = b.isneg() ? -static_cast<std::int64_t>(limb) : static_cast<std::int64_t>(limb);
  return true;
}

// A 128-bit value as cpp_int.
Int fromWide(Wide v) {
  if (fitsSmall(v)) return Int(static_cast<long long>(v));
  bool neg = v < 0;
  unsigned __int128 u =
      neg ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
  Int r(static_cast<unsigned long long>(u >> 64));
  r <<= 64;
  r |= Int(static_cast<unsigned long long>(u));
  if (neg) r = -r;
  return r;
}

const Int& pow10(int n) {
  static const std::array<Int, 64> table = [] {
    std::array<Int, 64> t;
    t[0] = 1;
    for (std::size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
    return t;
  }();
  if (n < static_cast<int>(table.size())) return table[static_cast<std::size_t>(n)];
  thread_local Int big;
  big = boost::multiprecision::pow(Int(10), static_cast<unsigned>(n));
  return big;
}

// |v| / 10^drop rounded half away from zero, keeping the sign of v; false
// when drop is beyond the 64-bit powers of ten.
inline bool shiftRoundSmall(std::int64_t v, int drop, Wide& out) {
  if (drop > kMaxSmallPow || drop < -kMaxSmallPow) return false;
  if (drop <= 0) {
    out = static_cast<Wide>(v) * kPow10Small[static_cast<std::size_t>(-drop)];
    return true;
  }
  std::int64_t p = kPow10Small[static_cast<std::size_t>(drop)];
  std::int64_t q = v / p, r = v % p;  // truncates toward zero
  if (r < 0) r = -r;
  if (static_cast<Wide>(r) * 2 >= p) q += v < 0 ? -1 : 1;
  out = q;
  return true;
}

// Rounds |m| / 10^drop half away from zero, keeping the sign of m.
Int shiftRoundHalfUp(const Int& m, int drop) {
  if (drop <= 0) return m * pow10(-drop);
  const Int& div = pow10(drop);
  Int q, r;
  boost::multiprecision::divide_qr(m, div, q, r);  // truncates toward zero
  if (r.sign() < 0) r = -r;
  if (r * 2 >= div) q += m.sign() < 0 ? -1 : 1;
  return q;
}

[[noreturn]] void badFormat(std::string_view text) {
  throw FormatError(std::string(text) + " is not a valid format");
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// How many digits toString() writes for digits * 10^-scale, the digits
// without leading zeros: the digit limit holds for the value, not only for
// the text as written, so that every value read reads back from its text.
std::size_t plainDigits(const std::string& digits, long scale) {
  if (digits == "0") return 1;
  const std::size_t zeros = digits.size() - 1 - digits.find_last_not_of('0');
  if (scale <= 0) return digits.size() + static_cast<std::size_t>(-scale);
  const std::size_t cut = std::min(zeros, static_cast<std::size_t>(scale));
  const std::size_t places = static_cast<std::size_t>(scale) - cut;
  const std::size_t count = digits.size() - cut;
  return places == 0 ? count : std::max(count, places + 1);
}

}  // namespace

// Moves mantissas between the two forms; every result passes through set(),
// which keeps a mantissa within +-INT64_MAX in place.
struct DecimalIntAccess {
  static Int get(const Decimal& d) { return d.isBig_ ? d.big_->m : Int(d.v_); }

  // d = m * 10^-scale, a negative scale multiplied out to scale 0.
  static void set(Decimal& d, Int m, int scale) {
    if (scale < 0) {
      m *= pow10(-scale);
      scale = 0;
    }
    d.scale_ = scale;
    std::int64_t v;
    if (small(m, v)) {
      if (d.isBig_) Decimal::freeBig(d.big_);
      d.isBig_ = false;
      d.v_ = v;
    } else if (d.isBig_) {
      d.big_->m = std::move(m);
    } else {
      d.big_ = new DecimalBig{std::move(m)};
      d.isBig_ = true;
    }
  }

  static Decimal make(Int m, int scale) {
    Decimal d;
    set(d, std::move(m), scale);
    return d;
  }

  static Decimal make(Wide v, int scale) {
    if (fitsSmall(v)) return Decimal(static_cast<std::int64_t>(v), scale);
    return make(fromWide(v), scale);
  }

  static bool isSmall(const Decimal& d, std::int64_t& out) {
    out = d.v_;
    return !d.isBig_;
  }
};

namespace {

using A = DecimalIntAccess;

// Parses into out; returns false on any deviation from the grammar or limits.
bool parseInto(std::string_view s, Decimal& out) {
  std::size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  std::string digits;
  std::size_t intStart = i;
  while (i < s.size() && isDigit(s[i])) ++i;
  std::size_t intLen = i - intStart;
  std::size_t fracLen = 0;
  std::size_t fracStart = i;
  if (i < s.size() && s[i] == '.') {
    fracStart = ++i;
    while (i < s.size() && isDigit(s[i])) ++i;
    fracLen = i - fracStart;
  }
  if (intLen + fracLen == 0) return false;
  long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool expNeg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) expNeg = s[i++] == '-';
    std::size_t expStart = i;
    while (i < s.size() && isDigit(s[i])) {
      exponent = exponent * 10 + (s[i] - '0');
      if (exponent > Decimal::kMaxExponent) return false;
      ++i;
    }
    if (i == expStart) return false;
    if (expNeg) exponent = -exponent;
  }
  if (i != s.size()) return false;
  if (intLen + fracLen > Decimal::kMaxDigits) return false;

  digits.reserve(intLen + fracLen);
  digits.append(s.substr(intStart, intLen));
  digits.append(s.substr(fracStart, fracLen));
  // cpp_int reads a leading zero as octal: "0.000000000000000015" must not become 13e-18.
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
  if (plainDigits(digits, static_cast<long>(fracLen) - exponent) > Decimal::kMaxDigits)
    return false;
  long scale = static_cast<long>(fracLen) - exponent;
  if (digits.size() <= 18) {
    std::int64_t v = std::stoll(digits);
    // The constructor multiplies out a negative scale.
    out = Decimal(neg ? -v : v, static_cast<int>(scale));
    return true;
  }
  Int m(digits);
  if (neg) m = -m;
  out = A::make(std::move(m), static_cast<int>(scale));
  return true;
}

}  // namespace

DecimalInt mantissaOf(const Decimal& d) { return A::get(d); }

Decimal decimalOf(DecimalInt mantissa, int scale) { return A::make(std::move(mantissa), scale); }

void Decimal::makeBig() { A::set(*this, Int(v_), scale_); }

void Decimal::makeBigUnsigned(unsigned long long v) { A::set(*this, Int(v), scale_); }

DecimalBig* Decimal::cloneBig(const DecimalBig* b) { return new DecimalBig(*b); }

void Decimal::freeBig(DecimalBig* b) noexcept { delete b; }

Decimal& Decimal::assignBig(const Decimal& o) {
  if (this != &o) A::set(*this, A::get(o), o.scale_);
  return *this;
}

Decimal Decimal::negatedBig() const { return A::make(Int(-big_->m), scale_); }

int Decimal::bigSign() const { return big_->m.sign(); }

Decimal Decimal::parse(std::string_view text) {
  Decimal d;
  if (!parseInto(text, d)) badFormat(text);
  return d;
}

bool Decimal::tryParse(std::string_view text, Decimal& out) { return parseInto(text, out); }

std::string Decimal::toString() const {
  Decimal n = normalized();
  return n.toFixed(n.scale_);
}

std::string Decimal::toFixed(int places) const {
  if (places < 0) places = 0;
  Wide w = 0;
  Int m;
  const bool inPlace = !isBig_ && shiftRoundSmall(v_, scale_ - places, w);
  if (!inPlace) m = shiftRoundHalfUp(A::get(*this), scale_ - places);
  const bool neg = inPlace ? w < 0 : m.sign() < 0;
  if (neg) {
    w = -w;
    m = -m;
  }
  std::int64_t v;
  std::string digits = inPlace ? (w <= kSmallMax ? std::to_string(static_cast<std::int64_t>(w))
                                                 : fromWide(w).str())
                               : (small(m, v) ? std::to_string(v) : m.str());
  if (places > 0) {
    if (digits.size() <= static_cast<std::size_t>(places)) {
      digits.insert(0, static_cast<std::size_t>(places) + 1 - digits.size(), '0');
    }
    digits.insert(digits.size() - static_cast<std::size_t>(places), 1, '.');
  }
  if (neg) digits.insert(0, 1, '-');
  return digits;
}

Decimal Decimal::roundHalfUp(int places) const {
  if (places < 0) places = 0;
  if (scale_ <= places) return *this;
  Wide w;
  if (!isBig_ && shiftRoundSmall(v_, scale_ - places, w)) return A::make(w, places);
  return A::make(shiftRoundHalfUp(A::get(*this), scale_ - places), places);
}

Decimal Decimal::timesRounded(const Decimal& o, int places) const {
  if (places < 0) places = 0;
  int scale = scale_ + o.scale_;
  // Above 32 places operator*= normalises first; leave that to the general path.
  if (scale <= 32 && scale - places <= kMaxSmallPow && !isBig_ && !o.isBig_) {
    Wide p = static_cast<Wide>(v_) * o.v_;
    if (scale <= places) return A::make(p, scale);
    Wide d = kPow10Small[static_cast<std::size_t>(scale - places)];
    Wide q = p / d, r = p % d;
    if (r < 0) r = -r;
    if (r * 2 >= d) q += p < 0 ? -1 : 1;
    return A::make(q, places);
  }
  return (*this * o).roundHalfUp(places);
}

Decimal Decimal::div(const Decimal& divisor, int scale) const {
  if (divisor.isZero()) throw ArgumentError("Division durch null");
  if (scale < 0) scale = 0;
  // a/b = (ma/mb) * 10^(sb - sa); compute with one extra digit and round.
  int shift = scale + 1 + divisor.scale_ - scale_;
  if (shift <= kMaxSmallPow && shift >= -kMaxSmallPow && !isBig_ && !divisor.isBig_) {
    std::int64_t a = v_, b = divisor.v_;
    Wide num = a, den = b;
    if (shift >= 0)
      num *= kPow10Small[static_cast<std::size_t>(shift)];
    else
      den *= kPow10Small[static_cast<std::size_t>(-shift)];
    Wide q = num / den;
    Wide last = q % 10;
    q /= 10;
    if (last < 0) last = -last;
    if (last >= 5) q += (a < 0) != (b < 0) ? -1 : 1;
    return A::make(q, scale);
  }
  Int num = A::get(*this);
  Int den = A::get(divisor);
  if (shift >= 0) {
    num *= pow10(shift);
  } else {
    den *= pow10(-shift);
  }
  Int q = num / den;  // truncated toward zero, scale + 1 digits
  // The truncated extra digit alone decides the half: what lies beyond it is < 1 unit.
  Int last = q % 10;
  q /= 10;
  if (last.sign() < 0) last = -last;
  bool negative = (sign() < 0) != (divisor.sign() < 0);
  if (last >= 5) q += negative ? -1 : 1;
  return A::make(std::move(q), scale);
}

Decimal Decimal::truncate() const {
  if (scale_ == 0) return *this;
  if (scale_ <= kMaxSmallPow && !isBig_)
    return Decimal(v_ / kPow10Small[static_cast<std::size_t>(scale_)], 0);
  return A::make(Int(A::get(*this) / pow10(scale_)), 0);
}

Decimal Decimal::floor() const {
  Decimal t = truncate();
  if (isNegative() && t != *this) t -= 1;
  return t;
}

Decimal Decimal::ceil() const {
  Decimal t = truncate();
  if (sign() > 0 && t != *this) t += 1;
  return t;
}

bool Decimal::isInteger() const {
  if (scale_ == 0) return true;
  if (scale_ <= kMaxSmallPow && !isBig_)
    return v_ % kPow10Small[static_cast<std::size_t>(scale_)] == 0;
  return Int(A::get(*this) % pow10(scale_)).is_zero();
}

int Decimal::significantScale() const { return normalized().scale_; }

std::int64_t Decimal::toInt64() const {
  Decimal t = truncate();
  if (!t.isBig_) return t.v_;
  // INT64_MIN itself is held in the big form.
  const Int& m = t.big_->m;
  if (m > std::numeric_limits<std::int64_t>::max() ||
      m < std::numeric_limits<std::int64_t>::min()) {
    throw ArgumentError(toString() + " passt nicht in 64 Bit");
  }
  return static_cast<std::int64_t>(m);
}

double Decimal::toDouble() const { return std::stod(toString()); }

Decimal& Decimal::addSlow(const Decimal& o, bool subtract) {
  if (!isBig_ && !o.isBig_ && std::abs(scale_ - o.scale_) <= kMaxSmallPow) {
    Wide x = v_, y = subtract ? -static_cast<Wide>(o.v_) : static_cast<Wide>(o.v_);
    if (scale_ > o.scale_) y *= kPow10Small[static_cast<std::size_t>(scale_ - o.scale_)];
    if (o.scale_ > scale_) x *= kPow10Small[static_cast<std::size_t>(o.scale_ - scale_)];
    int s = std::max(scale_, o.scale_);
    x += y;
    if (fitsSmall(x)) {
      v_ = static_cast<std::int64_t>(x);
      scale_ = s;
    } else {
      A::set(*this, fromWide(x), s);
    }
    return *this;
  }
  Int m = A::get(*this);
  Int b = A::get(o);
  if (subtract) b = -b;
  int s = scale_;
  if (scale_ == o.scale_) {
    m += b;
  } else if (scale_ > o.scale_) {
    m += b * pow10(scale_ - o.scale_);
  } else {
    m = m * pow10(o.scale_ - scale_) + b;
    s = o.scale_;
  }
  A::set(*this, std::move(m), s);
  return *this;
}

Decimal& Decimal::mulSlow(const Decimal& o) {
  int s = scale_ + o.scale_;
  if (!isBig_ && !o.isBig_)
    *this = A::make(static_cast<Wide>(v_) * o.v_, s);
  else
    A::set(*this, Int(A::get(*this) * A::get(o)), s);
  if (scale_ > 32) *this = normalized();  // keeps chains of products small
  return *this;
}

int Decimal::compareSlow(const Decimal& a, const Decimal& b) {
  int sa = a.sign(), sb = b.sign();
  if (sa != sb) return sa < sb ? -1 : 1;
  if (!a.isBig_ && !b.isBig_ && std::abs(a.scale_ - b.scale_) <= kMaxSmallPow) {
    Wide x = a.v_, y = b.v_;
    if (a.scale_ < b.scale_) x *= kPow10Small[static_cast<std::size_t>(b.scale_ - a.scale_)];
    if (b.scale_ < a.scale_) y *= kPow10Small[static_cast<std::size_t>(a.scale_ - b.scale_)];
    return x < y ? -1 : (x == y ? 0 : 1);
  }
  Int x = A::get(a), y = A::get(b);
  if (a.scale_ < b.scale_) {
    x *= pow10(b.scale_ - a.scale_);
  } else if (b.scale_ < a.scale_) {
    y *= pow10(a.scale_ - b.scale_);
  }
  return x < y ? -1 : (x == y ? 0 : 1);
}

Decimal Decimal::normalized() const {
  if (scale_ == 0) return *this;
  if (isZero()) return Decimal();
  if (!isBig_) {
    std::int64_t v = v_;
    int s = scale_;
    while (s > 0 && v % 10 == 0) {
      v /= 10;
      --s;
    }
    return Decimal(v, s);
  }
  Int m = big_->m;
  int s = scale_;
  Int q, r;
  while (s > 0) {
    boost::multiprecision::divide_qr(m, Int(10), q, r);
    if (!r.is_zero()) break;
    m = std::move(q);
    --s;
  }
  return A::make(std::move(m), s);
}

Decimal operator""_d(const char* text) { return Decimal::parse(text); }

Decimal operator""_d(const char* text, std::size_t len) {
  return Decimal::parse(std::string_view(text, len));
}

Decimal exactOrCut(const Decimal& a, const Decimal& b, int cutPlaces) {
  if (b.isZero()) throw ArgumentError("Division durch null");
  // a / b = (ma * 10^sb) / (mb * 10^sa), reduced.
  Int num = mantissaOf(a) * pow10(b.scale());
  Int den = mantissaOf(b) * pow10(a.scale());
  if (den.sign() < 0) {
    num = -num;
    den = -den;
  }
  Int g = boost::multiprecision::gcd(Int(boost::multiprecision::abs(num)), den);
  if (!g.is_zero()) {
    num /= g;
    den /= g;
  }
  Int rest = den;
  int twos = 0;
  int fives = 0;
  while (rest % 2 == 0) {
    rest /= 2;
    ++twos;
  }
  while (rest % 5 == 0) {
    rest /= 5;
    ++fives;
  }
  if (rest == 1) {
    int places = std::max(twos, fives);
    return decimalOf(Int(num * (pow10(places) / den)), places);
  }
  return decimalOf(Int(num * pow10(cutPlaces) / den),
                   cutPlaces);  // integer division truncates toward zero
}

}  // namespace korvane
