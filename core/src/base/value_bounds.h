#pragma once

// The range a figure may take by its purpose, shared by every way a value
// comes in (the local API, the screens' decimal fields): a value beyond it
// is refused where it is entered, before anything is stored or computed.

#include <optional>
#include <string>
#include <string_view>

#include "core/src/base/decimal.h"

namespace korvane {

enum class Measure {
  amount,    // euros: up to 10^11, cents
  price,     // a unit price: up to 10^11, four decimals
  quantity,  // a quantity or a measure: up to 10^9, four decimals
  percent,   // a rate, a discount: up to 1,000, four decimals
  hours,     // hours of work: up to 10^6, two decimals
  number,    // any other figure: up to 10^11, six decimals
};

struct ValueBound {
  Decimal max;  // the largest magnitude
  int places;   // the most decimals the field keeps
};

const ValueBound& boundOf(Measure measure);
// Measure by its name in the screens ("amount", "price", …); number for another.
Measure measureNamed(std::string_view name);

// The German complaint of a value outside its bound ("ist zu groß (höchstens
// 1.000.000.000)", "hat mehr als 2 Nachkommastellen"), to follow the field's
// name; none when the value fits.
std::optional<std::string> boundError(const Decimal& value, Measure measure);

}  // namespace korvane
