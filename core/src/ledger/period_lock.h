#pragma once

// The GoBD period lock: nothing dated on or before the settings' lockedUntil
// may change; an optional day of the month moves the lock on automatically.

#include <optional>
#include <string>
#include <string_view>

#include "core/src/model/company_settings.h"

namespace korvane {

struct PeriodLock {
  // Calendar days: the times of day are ignored.
  static bool isLocked(const CompanySettings& settings, const LocalDateTime& date);
  // None when open; otherwise the German message naming `what` ("Eine Zahlung").
  static std::optional<std::string> check(const CompanySettings& settings,
                                          const LocalDateTime& date, std::string_view what);
  // The last day of the previous month from autoLockDay on, else of the month
  // before; none when that would not move the lock forward.
  static std::optional<Date> autoTarget(const CompanySettings& settings, const LocalDateTime& now);
};

}  // namespace korvane
