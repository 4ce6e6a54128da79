#pragma once

// The money value of the banking layer: an exact count of minor units at a
// decimal scale of 0 to 5, with the ISO 4217 code the bank sent.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::fints {

class Amount {
 public:
  static constexpr std::int64_t kMaxMinorUnits = 9007199254740991;  // 2^53 - 1
  static constexpr int kMaxScale = 5;

  // Throws std::out_of_range naming `scale` or `minorUnits` when either is
  // outside its bounds.
  Amount(std::int64_t minorUnits, int scale, std::string currency);

  // The bank's decimal form: optional sign, digits, point or comma, digits.
  // Throws BankDataFormatException with the untrimmed text as source.
  static Amount parseDecimal(std::string_view text, std::string_view currency);

  std::int64_t minorUnits() const { return minorUnits_; }
  int scale() const { return scale_; }
  const std::string& currency() const { return currency_; }

  // -12.50, 0.05, 7 (scale 0); no grouping, no currency.
  std::string toDecimalString() const;
  // toDecimalString, a blank and the currency: 12.50 EUR.
  std::string toString() const;

  // "C" unchanged, "D" negated; anything else is a BankDataFormatException.
  Amount withMark(std::string_view mark) const;

  Amount operator-() const { return Amount(-minorUnits_, scale_, currency_); }
  // At the larger scale, in the left operand's currency. A currency mismatch
  // is an ArgumentError, a sum beyond the bound std::out_of_range.
  friend Amount operator+(const Amount& a, const Amount& b);
  friend Amount operator-(const Amount& a, const Amount& b) { return a + -b; }
  // Negative, zero or positive; a currency mismatch is an ArgumentError.
  int compareTo(const Amount& other) const;
  // Equal values at any scale in the same currency; another currency is unequal.
  friend bool operator==(const Amount& a, const Amount& b);
  std::size_t hash() const;

 private:
  void checkCurrency(const Amount& other) const;

  std::int64_t minorUnits_;
  int scale_;
  std::string currency_;
};

// Digits after the point of a currency: 0, 2, 3 or 4 (2 for unknown codes).
int minorUnitDigits(std::string_view currency);

// parseDecimal that refuses a negative result with `negativeMessage`.
Amount parseUnsignedAmount(
    std::string_view text, std::string_view currency,
    std::string_view negativeMessage = "Negative amount with a credit/debit mark");

// Whether the amounts sum exactly to `total`; an amount in another currency
// gives false.
bool addsUpTo(const std::vector<Amount>& amounts, const Amount& total);

}  // namespace korvane::fints
