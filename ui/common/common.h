#pragma once

// German number texts of the shared input fields.

#include <optional>
#include <string>
#include <string_view>

#include "core/src/base/decimal.h"

namespace korvane::ui {

// fmtQty with "," for ".": 12,5 and 3; no thousands separator.
std::string qtyDe(const Decimal& v);
// The same text as qtyDe.
std::string decimalText(const Decimal& v);
// decimalText when it has more than two decimals, else fmtDe: 0,125 but 12,50.
std::string priceText(const Decimal& v);
// Reads "1.234,56 €", "19 %", "1,5" and "1.5"; none for an empty or unreadable text.
std::optional<Decimal> parseDecimal(std::string_view text);

}  // namespace korvane::ui
