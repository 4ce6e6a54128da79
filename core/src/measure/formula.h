#pragma once

// The quantity formulas typed on site ("2 x 3,5 : 2"): sums, products and
// quotients of numbers with German decimal commas, computed exactly.

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/src/base/decimal.h"

namespace korvane {

class MeasureFormula {
 public:
  // Formulas arrive from the local API too; longer or deeper ones are refused
  // before they can exhaust the stack.
  static constexpr std::size_t kMaxLength = 1000;  // characters after cleaning
  static constexpr int kMaxDepth = 100;            // nested "(" and leading "-"

  // The value rounded half away from zero to 3 places. Throws FormatError
  // with a German message for a formula that is not well formed or divides by zero.
  static Decimal evaluate(std::string_view formula);
  // None for a blank formula and for every format error of evaluate.
  static std::optional<Decimal> tryEvaluate(std::string_view formula);
};

}  // namespace korvane
