#include "core/src/base/decimal.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

#include "core/src/base/errors.h"

namespace korvane {
namespace {

using Int = Decimal::Int;

// Fast paths for mantissas that fit in 64 bits, done in 128-bit arithmetic;
// anything that could leave that range takes the cpp_int path, so every
// result (mantissa and scale) is exactly the one cpp_int gives.
using Wide = __int128;

constexpr std::int64_t kSmallMax = std::numeric_limits<std::int64_t>::max();

// The mantissa as a 64-bit number when |m| <= INT64_MAX.
inline bool small(const Int& m, std::int64_t& out) {
  const auto& b = m.backend();
  if (b.size() != 1) return false;
  auto limb = *b.limbs();
  if (limb > static_cast<decltype(limb)>(kSmallMax)) return false;
  out = b.isneg() ? -static_cast<std::int64_t>(limb) : static_cast<std::int64_t>(limb);
  return true;
}

constexpr std::array<std::int64_t, 19> kPow10Small = [] {
  std::array<std::int64_t, 19> t{};
  t[0] = 1;
  for (std::size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
  return t;
}();
constexpr int kMaxSmallPow = 18;

inline bool fitsSmall(Wide v) { return v >= -static_cast<Wide>(kSmallMax) && v <= kSmallMax; }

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

// m = v without a temporary cpp_int when v fits in 64 bits.
inline void assignWide(Int& m, Wide v) {
  if (fitsSmall(v))
    m = static_cast<long long>(v);
  else
    m = fromWide(v);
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

// Rounds |m| / 10^drop half away from zero, keeping the sign of m.
Int shiftRoundHalfUp(const Int& m, int drop) {
  std::int64_t v;
  if (drop <= kMaxSmallPow && drop >= -kMaxSmallPow && small(m, v)) {
    if (drop <= 0)
      return fromWide(static_cast<Wide>(v) * kPow10Small[static_cast<std::size_t>(-drop)]);
    std::int64_t p = kPow10Small[static_cast<std::size_t>(drop)];
    std::int64_t q = v / p, r = v % p;  // truncates toward zero
    if (r < 0) r = -r;
    if (static_cast<Wide>(r) * 2 >= p) q += v < 0 ? -1 : 1;
    return Int(static_cast<long long>(q));
  }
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
  Int m;
  if (digits.size() <= 18) {
    m = std::stoll(digits);
  } else {
    m = Int(digits);
  }
  if (neg) m = -m;
  long scale = static_cast<long>(fracLen) - exponent;
  if (scale < 0) {
    m *= pow10(static_cast<int>(-scale));
    scale = 0;
  }
  out = Decimal(std::move(m), static_cast<int>(scale));
  return true;
}

}  // namespace

Decimal::Decimal(Int mantissa, int scale) : m_(std::move(mantissa)), scale_(scale) {
  if (scale_ < 0) {
    m_ *= pow10(-scale_);
    scale_ = 0;
  }
}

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
  Int m = shiftRoundHalfUp(m_, scale_ - places);
  bool neg = m.sign() < 0;
  if (neg) m = -m;
  std::int64_t v;
  std::string digits = small(m, v) ? std::to_string(v) : m.str();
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
  return Decimal(shiftRoundHalfUp(m_, scale_ - places), places);
}

Decimal Decimal::timesRounded(const Decimal& o, int places) const {
  if (places < 0) places = 0;
  std::int64_t a, b;
  int scale = scale_ + o.scale_;
  // Above 32 places operator*= normalises first; leave that to the general path.
  if (scale <= 32 && scale - places <= kMaxSmallPow && small(m_, a) && small(o.m_, b)) {
    Wide p = static_cast<Wide>(a) * b;
    if (scale <= places) return Decimal(fromWide(p), scale);
    Wide d = kPow10Small[static_cast<std::size_t>(scale - places)];
    Wide q = p / d, r = p % d;
    if (r < 0) r = -r;
    if (r * 2 >= d) q += p < 0 ? -1 : 1;
    return Decimal(fromWide(q), places);
  }
  return (*this * o).roundHalfUp(places);
}

Decimal Decimal::div(const Decimal& divisor, int scale) const {
  if (divisor.isZero()) throw ArgumentError("Division durch null");
  if (scale < 0) scale = 0;
  // a/b = (ma/mb) * 10^(sb - sa); compute with one extra digit and round.
  int shift = scale + 1 + divisor.scale_ - scale_;
  std::int64_t a, b;
  if (shift <= kMaxSmallPow && shift >= -kMaxSmallPow && small(m_, a) && small(divisor.m_, b)) {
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
    return Decimal(fromWide(q), scale);
  }
  Int num = m_;
  Int den = divisor.m_;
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
  bool negative = (m_.sign() < 0) != (divisor.m_.sign() < 0);
  if (last >= 5) q += negative ? -1 : 1;
  return Decimal(std::move(q), scale);
}

Decimal Decimal::truncate() const {
  if (scale_ == 0) return *this;
  std::int64_t v;
  if (scale_ <= kMaxSmallPow && small(m_, v))
    return Decimal(Int(static_cast<long long>(v / kPow10Small[static_cast<std::size_t>(scale_)])),
                   0);
  return Decimal(m_ / pow10(scale_), 0);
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

Decimal Decimal::abs() const { return m_.sign() < 0 ? -*this : *this; }

Decimal Decimal::operator-() const { return Decimal(-m_, scale_); }

bool Decimal::isInteger() const {
  if (scale_ == 0) return true;
  std::int64_t v;
  if (scale_ <= kMaxSmallPow && small(m_, v))
    return v % kPow10Small[static_cast<std::size_t>(scale_)] == 0;
  return Int(m_ % pow10(scale_)).is_zero();
}

int Decimal::significantScale() const { return normalized().scale_; }

std::int64_t Decimal::toInt64() const {
  Int t = truncate().m_;
  if (t > std::numeric_limits<std::int64_t>::max() ||
      t < std::numeric_limits<std::int64_t>::min()) {
    throw ArgumentError(toString() + " passt nicht in 64 Bit");
  }
  return static_cast<std::int64_t>(t);
}

double Decimal::toDouble() const { return std::stod(toString()); }

Decimal& Decimal::operator+=(const Decimal& o) {
  std::int64_t a, b;
  if (std::abs(scale_ - o.scale_) <= kMaxSmallPow && small(m_, a) && small(o.m_, b)) {
    Wide x = a, y = b;
    if (scale_ > o.scale_) y *= kPow10Small[static_cast<std::size_t>(scale_ - o.scale_)];
    if (o.scale_ > scale_) x *= kPow10Small[static_cast<std::size_t>(o.scale_ - scale_)];
    assignWide(m_, x + y);
    scale_ = std::max(scale_, o.scale_);
    return *this;
  }
  if (scale_ == o.scale_) {
    m_ += o.m_;
  } else if (scale_ > o.scale_) {
    m_ += o.m_ * pow10(scale_ - o.scale_);
  } else {
    m_ = m_ * pow10(o.scale_ - scale_) + o.m_;
    scale_ = o.scale_;
  }
  return *this;
}

Decimal& Decimal::operator-=(const Decimal& o) { return *this += -o; }

Decimal& Decimal::operator*=(const Decimal& o) {
  std::int64_t a, b;
  if (small(m_, a) && small(o.m_, b))
    assignWide(m_, static_cast<Wide>(a) * b);
  else
    m_ *= o.m_;
  scale_ += o.scale_;
  if (scale_ > 32) *this = normalized();  // keeps chains of products small
  return *this;
}

int Decimal::compare(const Decimal& a, const Decimal& b) {
  if (a.scale_ == b.scale_) return a.m_ < b.m_ ? -1 : (a.m_ > b.m_ ? 1 : 0);
  int sa = a.m_.sign(), sb = b.m_.sign();
  if (sa != sb) return sa < sb ? -1 : 1;
  std::int64_t u, v;
  if (std::abs(a.scale_ - b.scale_) <= kMaxSmallPow && small(a.m_, u) && small(b.m_, v)) {
    Wide x = u, y = v;
    if (a.scale_ < b.scale_) x *= kPow10Small[static_cast<std::size_t>(b.scale_ - a.scale_)];
    if (b.scale_ < a.scale_) y *= kPow10Small[static_cast<std::size_t>(a.scale_ - b.scale_)];
    return x < y ? -1 : (x == y ? 0 : 1);
  }
  Int x = a.m_, y = b.m_;
  if (a.scale_ < b.scale_) {
    x *= pow10(b.scale_ - a.scale_);
  } else {
    y *= pow10(a.scale_ - b.scale_);
  }
  return x < y ? -1 : (x == y ? 0 : 1);
}

Decimal Decimal::normalized() const {
  if (scale_ == 0) return *this;
  if (m_.is_zero()) return Decimal();
  std::int64_t v;
  if (small(m_, v)) {
    int s = scale_;
    while (s > 0 && v % 10 == 0) {
      v /= 10;
      --s;
    }
    return Decimal(Int(static_cast<long long>(v)), s);
  }
  Int m = m_;
  int s = scale_;
  Int q, r;
  while (s > 0) {
    boost::multiprecision::divide_qr(m, Int(10), q, r);
    if (!r.is_zero()) break;
    m = std::move(q);
    --s;
  }
  return Decimal(std::move(m), s);
}

Decimal operator""_d(const char* text) { return Decimal::parse(text); }

Decimal operator""_d(const char* text, std::size_t len) {
  return Decimal::parse(std::string_view(text, len));
}

Decimal exactOrCut(const Decimal& a, const Decimal& b, int cutPlaces) {
  using Int = Decimal::Int;
  if (b.isZero()) throw ArgumentError("Division durch null");
  // a / b = (ma * 10^sb) / (mb * 10^sa), reduced.
  Int num = a.mantissa() * pow10(b.scale());
  Int den = b.mantissa() * pow10(a.scale());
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
    return Decimal(num * (pow10(places) / den), places);
  }
  return Decimal(num * pow10(cutPlaces) / den,
                 cutPlaces);  // integer division truncates toward zero
}

}  // namespace korvane
