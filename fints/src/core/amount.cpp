/*
 * Exact money arithmetic on an integer count of minor units plus a decimal scale, with no floating
 * point. Bank text enters through the parser, which picks the scale from the currency and the
 * digits given. Sums and comparisons first bring both sides to a common scale in 128-bit integers,
 * so amounts of different scale mix freely, but different currencies don't.
 */
#include "fints/src/core/amount.h"

#include <array>
#include <functional>
#include <stdexcept>

#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "fints/src/core/errors.h"
#include "fints/src/util/text_encoding.h"

namespace korvane::fints {
namespace {

using Wide = __int128;

constexpr std::array<std::int64_t, 6> kPowers{1, 10, 100, 1000, 10000, 100000};

// The target scale must be at least the amount's own and at most 5, or the table index falls out
// of range. The wide type is needed: the largest unit count times 100000 is about 9 * 10^20,
// beyond 64 bits.
Wide rescaled(const Amount& a, int scale) {
  return static_cast<Wide>(a.minorUnits()) * kPowers[static_cast<std::size_t>(scale - a.scale())];
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Amount::Amount(std::int64_t minorUnits, int scale, std::string currency)
    : minorUnits_(minorUnits), scale_(scale), currency_(std::move(currency)) {
  if (scale < 0 || scale > kMaxScale)
    throw std::out_of_range("scale must be between 0 and 5: " + std::to_string(scale));
  // The limits are symmetric, so negating a valid amount always gives a valid one.
  if (minorUnits < -kMaxMinorUnits || minorUnits > kMaxMinorUnits)
    throw std::out_of_range("minorUnits must be between -9007199254740991 and 9007199254740991: " +
                            std::to_string(minorUnits));
}

int minorUnitDigits(std::string_view c) {
  static constexpr std::array<std::string_view, 17> kZero{"BIF", "CLP", "DJF", "GNF", "ISK", "JPY",
                                                          "KMF", "KRW", "PYG", "RWF", "UGX", "UYI",
                                                          "VND", "VUV", "XAF", "XOF", "XPF"};
  static constexpr std::array<std::string_view, 7> kThree{"BHD", "IQD", "JOD", "KWD",
                                                          "LYD", "OMR", "TND"};
  for (auto z : kZero)
    if (z == c) return 0;
  for (auto t : kThree)
    if (t == c) return 3;
  if (c == "CLF" || c == "UYW") return 4;
  return 2;
}

// Accepts a point or comma as decimal separator, and digits on only one side of it, as in "12," or
// ",5". With EUR, "12,5" is padded to 1250 at scale 2, "1.2300" is cut to 123 at scale 2, and
// "1.2345" keeps scale 4.
Amount Amount::parseDecimal(std::string_view text, std::string_view currency) {
  auto fail = [&](const char* message) {
    throw BankDataFormatException(message, std::string(text));
  };
  const std::string trimmed = trimBlanks(text);
  if (codePointCount(trimmed) > 64) fail("Amount longer than 64 characters");
  // ^([+-]?)(\d*)(?:[.,](\d*))?$
  std::string_view s = trimmed;
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::size_t intStart = i;
  while (i < s.size() && isDigit(s[i])) ++i;
  std::string_view intDigits = s.substr(intStart, i - intStart);
  std::string_view fraction;
  if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
    std::size_t fracStart = ++i;
    while (i < s.size() && isDigit(s[i])) ++i;
    fraction = s.substr(fracStart, i - fracStart);
  }
  // Leftover characters, such as a second separator, are rejected, as is a sign or separator
  // without digits.
  if (i != s.size() || (intDigits.empty() && fraction.empty())) fail("Invalid amount");

  const auto d = static_cast<std::size_t>(minorUnitDigits(currency));
  // Only zeros beyond the currency's usual places are dropped, so no value is lost; the scale
  // never falls below those places.
  std::string frac(fraction);
  while (frac.size() > d && frac.back() == '0') frac.pop_back();
  if (frac.size() < d) frac.append(d - frac.size(), '0');
  const std::string digits = withoutLeadingZeros(intDigits) + frac;
  // Checked before the conversion: 15 digits fit both std::stoll and the constructor's range.
  // Padding zeros count towards the 15.
  if (frac.size() > 5 || digits.size() > 15)
    fail("Amount with more than 5 decimal places or 15 digits");
  std::int64_t value = digits.empty() ? 0 : std::stoll(digits);
  return Amount(negative ? -value : value, static_cast<int>(frac.size()), std::string(currency));
}

Amount parseUnsignedAmount(std::string_view text, std::string_view currency,
                           std::string_view negativeMessage) {
  Amount a = Amount::parseDecimal(text, currency);
  // Tests the value, not the sign character, so "-0" passes.
  if (a.minorUnits() < 0)
    throw BankDataFormatException(std::string(negativeMessage), std::string(text));
  return a;
}

std::string Amount::toDecimalString() const {
  std::string digits = std::to_string(minorUnits_ < 0 ? -minorUnits_ : minorUnits_);
  const auto scale = static_cast<std::size_t>(scale_);
  // Pads so that at least one digit stands before the point: 5 at scale 2 becomes "005" and prints
  // as "0.05".
  if (digits.size() < scale + 1) digits.insert(0, scale + 1 - digits.size(), '0');
  std::string out = minorUnits_ < 0 ? "-" : "";
  out += digits.substr(0, digits.size() - scale);
  if (scale > 0) out += "." + digits.substr(digits.size() - scale);
  return out;
}

std::string Amount::toString() const { return toDecimalString() + " " + currency_; }

// Debit flips the sign instead of forcing it, so an already negative amount marked "D" turns
// positive.
Amount Amount::withMark(std::string_view mark) const {
  if (mark == "C") return *this;
  if (mark == "D") return -*this;
  throw BankDataFormatException("Credit/debit mark is neither \"C\" nor \"D\"", std::string(mark));
}

void Amount::checkCurrency(const Amount& other) const {
  if (other.currency_ != currency_)
    throw ArgumentError("Currency mismatch: " + currency_ + " vs " + other.currency_);
}

// The result takes the larger scale: 1.5 at scale 1 plus 0.25 at scale 2 gives 175 at scale 2. The
// range is checked while the sum is still wide, before the narrowing cast.
Amount operator+(const Amount& a, const Amount& b) {
  a.checkCurrency(b);
  const int scale = std::max(a.scale_, b.scale_);
  const Wide sum = rescaled(a, scale) + rescaled(b, scale);
  if (sum > Amount::kMaxMinorUnits || sum < -Amount::kMaxMinorUnits)
    throw std::out_of_range("The sum of " + a.toString() + " and " + b.toString() +
                            " is too large for an Amount");
  return Amount(static_cast<std::int64_t>(sum), scale, a.currency_);
}

namespace {
int compareValue(const Amount& a, const Amount& b) {
  if (a.scale() == b.scale())
    return a.minorUnits() < b.minorUnits() ? -1 : a.minorUnits() > b.minorUnits() ? 1 : 0;
  const int scale = std::max(a.scale(), b.scale());
  const Wide x = rescaled(a, scale), y = rescaled(b, scale);
  return x < y ? -1 : x > y ? 1 : 0;
}
}  // namespace

// Throws on different currencies, whereas operator== just returns false.
int Amount::compareTo(const Amount& other) const {
  checkCurrency(other);
  return compareValue(*this, other);
}

bool operator==(const Amount& a, const Amount& b) {
  return a.currency_ == b.currency_ && compareValue(a, b) == 0;
}

// Equal amounts must hash alike, and equality ignores scale. Trailing zeros are therefore stripped
// first: 150 at scale 2 and 15 at scale 1 both hash as 15 at scale 1, and zero always ends at
// scale 0.
std::size_t Amount::hash() const {
  std::int64_t units = minorUnits_;
  int scale = scale_;
  while (scale > 0 && units % 10 == 0) {
    units /= 10;
    --scale;
  }
  std::size_t h = std::hash<std::int64_t>{}(units);
  h = h * 31 + static_cast<std::size_t>(scale);
  return h * 31 + std::hash<std::string>{}(currency_);
}

// Sums at the maximum scale in the wide type, so intermediate totals may exceed what an Amount can
// hold. A foreign currency gives false instead of an exception; an empty list adds up only to a
// zero total.
bool addsUpTo(const std::vector<Amount>& amounts, const Amount& total) {
  Wide sum = 0;
  for (const Amount& a : amounts) {
    if (a.currency() != total.currency()) return false;
    sum += rescaled(a, Amount::kMaxScale);
  }
  return sum == rescaled(total, Amount::kMaxScale);
}

}  // namespace korvane::fints
