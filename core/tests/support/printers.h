#pragma once

// Readable failure messages for the value types (gtest finds PrintTo by
// argument-dependent lookup); without them a failed comparison shows bytes.

#include <ostream>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"

namespace korvane {

inline void PrintTo(const Decimal& v, std::ostream* os) { *os << v.toString(); }
inline void PrintTo(const Date& d, std::ostream* os) { *os << d.toIso(); }
inline void PrintTo(const LocalDateTime& t, std::ostream* os) { *os << t.toIso(); }

}  // namespace korvane
