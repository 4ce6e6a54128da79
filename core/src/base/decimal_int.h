#pragma once

// The arbitrary-precision side of Decimal, kept out of decimal.h so that the
// many files that only compute with decimals do not compile cpp_int.

#include <boost/multiprecision/cpp_int.hpp>

#include "core/src/base/decimal.h"

namespace korvane {

using DecimalInt = boost::multiprecision::cpp_int;

// The mantissa m of d = m * 10^-d.scale().
DecimalInt mantissaOf(const Decimal& d);
// mantissa * 10^-scale; a negative scale multiplies out to scale 0.
Decimal decimalOf(DecimalInt mantissa, int scale);

}  // namespace korvane
