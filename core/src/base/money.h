#pragma once

#include <string>

#include "core/src/base/decimal.h"

namespace korvane {

// The one rounding rule for money: half away from zero.
inline Decimal roundHalfUp(const Decimal& v, int places = 2) { return v.roundHalfUp(places); }

// German amount with two decimals and grouped thousands: 1.234,50
std::string fmtDe(const Decimal& v);
// German quantity with exactly `places` decimals: 1.234,500
std::string fmtQtyDe(const Decimal& v, int places = 3);
// Plain quantity with a point, at most four decimals, trailing zeros dropped: 2.5
std::string fmtQty(const Decimal& v);

}  // namespace korvane
