#include "core/src/ledger/period_lock.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

LocalDateTime at(const char* iso) { return LocalDateTime::parse(iso); }

TEST(PeriodLock, LockedUpToTheCalendarDay) {
  CompanySettings s;
  EXPECT_FALSE(PeriodLock::isLocked(s, at("1990-01-01")));
  EXPECT_FALSE(PeriodLock::check(s, at("1990-01-01"), "Eine Zahlung"));
  s.lockedUntil = at("2024-12-31T00:00:00");
  EXPECT_TRUE(PeriodLock::isLocked(s, at("2024-12-31T23:59:00")));
  EXPECT_TRUE(PeriodLock::isLocked(s, at("2024-06-01")));
  EXPECT_FALSE(PeriodLock::isLocked(s, at("2025-01-01")));
  EXPECT_EQ(PeriodLock::check(s, at("2024-12-05T10:00:00"), "Eine Zahlung"),
            "Der Zeitraum bis 31.12.2024 ist festgeschrieben (GoBD). Eine Zahlung mit Datum "
            "05.12.2024 ist nicht mehr möglich.");
  EXPECT_FALSE(PeriodLock::check(s, at("2025-01-01"), "Eine Buchung"));
}

TEST(PeriodLock, AutoTarget) {
  CompanySettings s;
  EXPECT_FALSE(PeriodLock::autoTarget(s, at("2025-03-15")));
  s.autoLockDay = 10;
  struct Case {
    const char* now;
    Date target;
  };
  for (const Case& c : {Case{"2025-03-15", {2025, 2, 28}}, Case{"2025-03-05", {2025, 1, 31}},
                        Case{"2025-03-10T00:00:01", {2025, 2, 28}},
                        Case{"2025-01-15", {2024, 12, 31}}, Case{"2025-01-05", {2024, 11, 30}}})
    EXPECT_EQ(PeriodLock::autoTarget(s, at(c.now)), c.target) << c.now;
  s.lockedUntil = at("2025-02-28");
  EXPECT_FALSE(PeriodLock::autoTarget(s, at("2025-03-15")));
  EXPECT_FALSE(PeriodLock::autoTarget(s, at("2025-03-05")));  // never backwards
  EXPECT_EQ(PeriodLock::autoTarget(s, at("2025-04-10")), (Date{2025, 3, 31}));
}

}  // namespace
}  // namespace korvane
