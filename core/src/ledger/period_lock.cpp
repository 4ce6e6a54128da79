#include "core/src/ledger/period_lock.h"

#include "core/src/base/de_format.h"

namespace korvane {
namespace {

Date calendarDay(const LocalDateTime& t) { return (t.isUtc() ? t.toLocal() : t).date(); }

Date lastDayBefore(const Date& firstOfMonth) { return firstOfMonth.addDays(-1); }

}  // namespace

bool PeriodLock::isLocked(const CompanySettings& settings, const LocalDateTime& date) {
  return settings.lockedUntil && calendarDay(date) <= calendarDay(*settings.lockedUntil);
}

std::optional<std::string> PeriodLock::check(const CompanySettings& settings,
                                             const LocalDateTime& date, std::string_view what) {
  if (!isLocked(settings, date)) return std::nullopt;
  return "Der Zeitraum bis " + dateDe(calendarDay(*settings.lockedUntil)) +
         " ist festgeschrieben (GoBD). " + std::string(what) + " mit Datum " +
         dateDe(calendarDay(date)) + " ist nicht mehr möglich.";
}

std::optional<Date> PeriodLock::autoTarget(const CompanySettings& settings,
                                           const LocalDateTime& now) {
  if (!settings.autoLockDay) return std::nullopt;
  Date today = calendarDay(now);
  Date firstOfMonth{today.year, today.month, 1};
  Date target = today.day >= *settings.autoLockDay ? lastDayBefore(firstOfMonth)
                                                   : lastDayBefore(firstOfMonth.addMonths(-1));
  if (settings.lockedUntil && !(target > calendarDay(*settings.lockedUntil))) return std::nullopt;
  return target;
}

}  // namespace korvane
