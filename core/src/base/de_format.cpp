#include "core/src/base/de_format.h"

#include <fmt/format.h>

#include "core/src/base/money.h"

namespace korvane {

std::string dateDe(const std::optional<Date>& d) {
  if (!d) return {};
  return fmt::format("{:02d}.{:02d}.{}", d->day, d->month, d->year);
}

std::string dateDe(const std::optional<LocalDateTime>& d) {
  if (!d) return {};
  return dateDe(d->date());
}

std::string eur(const Decimal& v) { return fmtDe(v) + " €"; }

std::string counted(std::int64_t n, std::string_view one, std::string_view many) {
  // Minus one takes the singular as well ("-1 Tag").
  return fmt::format("{} {}", n, n == 1 || n == -1 ? one : many);
}

std::string_view monthNameDe(int month) {
  static constexpr std::string_view kMonths[] = {"Januar",    "Februar", "März",     "April",
                                                 "Mai",       "Juni",    "Juli",     "August",
                                                 "September", "Oktober", "November", "Dezember"};
  if (month < 1 || month > 12) return {};
  return kMonths[month - 1];
}

}  // namespace korvane
