#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"

namespace korvane {

// 05.03.2026; the empty text for none.
std::string dateDe(const std::optional<Date>& d);
std::string dateDe(const std::optional<LocalDateTime>& d);
inline std::string dateDe(const Date& d) { return dateDe(std::optional<Date>(d)); }
inline std::string dateDe(const LocalDateTime& d) {
  return dateDe(std::optional<LocalDateTime>(d));
}

// fmtDe followed by a blank and the euro sign: 1.234,50 €
std::string eur(const Decimal& v);

// The count with its noun in the number German gives it: "1 Position", "0 Positionen",
// "2 Positionen". The noun comes in both forms, so any case or inflected phrase works
// ("1 importierten Umsatz", "3 importierte Umsätze").
std::string counted(std::int64_t n, std::string_view one, std::string_view many);

// "Januar" … "Dezember" for 1 … 12; the empty text for any other number.
std::string_view monthNameDe(int month);

}  // namespace korvane
