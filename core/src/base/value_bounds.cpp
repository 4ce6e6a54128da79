#include "core/src/base/value_bounds.h"

#include "core/src/base/money.h"

namespace korvane {

const ValueBound& boundOf(Measure measure) {
  static const ValueBound kAmount{Decimal(100'000'000'000LL), 2};
  static const ValueBound kPrice{Decimal(100'000'000'000LL), 4};
  static const ValueBound kQuantity{Decimal(1'000'000'000LL), 4};
  static const ValueBound kPercent{Decimal(1000), 4};
  static const ValueBound kHours{Decimal(1'000'000), 2};
  static const ValueBound kNumber{Decimal(100'000'000'000LL), 6};
  switch (measure) {
    case Measure::amount:
      return kAmount;
    case Measure::price:
      return kPrice;
    case Measure::quantity:
      return kQuantity;
    case Measure::percent:
      return kPercent;
    case Measure::hours:
      return kHours;
    case Measure::number:
      break;
  }
  return kNumber;
}

Measure measureNamed(std::string_view name) {
  if (name == "amount") return Measure::amount;
  if (name == "price") return Measure::price;
  if (name == "quantity") return Measure::quantity;
  if (name == "percent") return Measure::percent;
  if (name == "hours") return Measure::hours;
  return Measure::number;
}

std::optional<std::string> boundError(const Decimal& value, Measure measure) {
  const ValueBound& bound = boundOf(measure);
  if (value.abs() > bound.max) {
    std::string max = fmtDe(bound.max);
    max.resize(max.size() - 3);  // whole numbers: no ",00"
    return "ist zu groß (höchstens " + max + ")";
  }
  if (value.significantScale() > bound.places)
    return "hat mehr als " + std::to_string(bound.places) + " Nachkommastellen";
  return std::nullopt;
}

}  // namespace korvane
