/*
 * Checks the reading, clamping and formatting of bank dates and times, with German local time as
 * the default zone. Malformed input gives nullopt. Expected instants are written in UTC through
 * one helper, so the offset applied in summer or winter is visible in the numbers.
 */
#include "fints/src/util/bank_dates.h"

#include <gtest/gtest.h>

namespace korvane::fints {
namespace {

LocalDateTime utc(const char* iso) { return LocalDateTime::parse(iso).toUtc(); }

TEST(BankDates, StrictParsersAndClamping) {
  EXPECT_EQ(parseFintsDate("20240229"), (Date{2024, 2, 29}));
  EXPECT_EQ(parseFintsDate("20240230"), std::nullopt);
  EXPECT_EQ(parseFintsDate("2024023"), std::nullopt);
  // Two-digit years from 80 on belong to 19xx, lower ones to 20xx. As 2079 is no leap year, its 29
  // February is moved to the 28th.
  EXPECT_EQ(parseSwiftDate("800229"), (Date{1980, 2, 29}));
  EXPECT_EQ(parseSwiftDate("790229"), (Date{2079, 2, 28}));
  EXPECT_EQ(parseSwiftDate("000230"), (Date{2000, 2, 29}));
  EXPECT_EQ(parseSwiftDate("241301"), std::nullopt);
  EXPECT_EQ(clampedDate(2023, 2, 31), (Date{2023, 2, 28}));
  // Days up to 31 are pulled back to the month's end, but 32 is never a day. validDate does not
  // clamp at all.
  EXPECT_EQ(clampedDate(2023, 2, 32), std::nullopt);
  EXPECT_EQ(validDate(2023, 4, 31), std::nullopt);
  EXPECT_EQ(parseIsoDate("2024-06-15"), (Date{2024, 6, 15}));
  EXPECT_EQ(parseIsoDate("2024-06-15+02:00"), (Date{2024, 6, 15}));
  // A bare date keeps its day whatever its offset, but with a time the German day counts: 23:30
  // UTC in June is 01:30 on the 16th.
  EXPECT_EQ(parseIsoDate("2024-06-15T23:30:00Z"), (Date{2024, 6, 16}));
  EXPECT_EQ(parseIsoDate("2024-06-15+15:00"), std::nullopt);
  EXPECT_EQ(parseIsoDate("15.06.2024"), std::nullopt);
}

TEST(BankDates, GermanTimeAndDays) {
  EXPECT_EQ(germanDay(utc("2024-03-31T00:59:59Z")), (Date{2024, 3, 31}));
  EXPECT_EQ(germanDay(utc("2024-12-31T23:00:00Z")), (Date{2025, 1, 1}));
  EXPECT_EQ(germanDay(utc("2024-06-15T22:30:00Z")), (Date{2024, 6, 16}));
  // 02:30 does not exist on this day, so the winter offset of one hour is used. In October 02:30
  // occurs twice and the first, in summer time, is taken.
  EXPECT_EQ(germanTime(2024, 3, 31, 2, 30, 0), utc("2024-03-31T01:30:00Z"));
  EXPECT_EQ(germanTime(2024, 10, 27, 2, 30, 0), utc("2024-10-27T00:30:00Z"));
  EXPECT_EQ(germanTime(2024, 10, 27, 3, 0, 0), utc("2024-10-27T02:00:00Z"));
  EXPECT_EQ(notAfterToday(Date{2099, 1, 1}, utc("2024-06-15T22:30:00Z")), (Date{2024, 6, 16}));
  EXPECT_EQ(notAfterToday(Date{2020, 1, 1}, utc("2024-06-15T22:30:00Z")), (Date{2020, 1, 1}));
  EXPECT_EQ(notAfterToday(std::nullopt, utc("2024-06-15T22:30:00Z")), std::nullopt);
}

TEST(BankDates, DateTimesOfEachForm) {
  // 240000 means the end of the day, which is 22:00 UTC in June; any second or fraction beyond it
  // is refused.
  EXPECT_EQ(parseFintsDateTime("20240615", "240000"), utc("2024-06-15T22:00:00Z"));
  EXPECT_EQ(parseFintsDateTime("20240615", "240001"), std::nullopt);
  EXPECT_EQ(parseFintsDateTime("20240615", "1230"), std::nullopt);
  EXPECT_EQ(parseIsoDateTime("2024-06-15", "24:00:00.000"), utc("2024-06-15T22:00:00Z"));
  EXPECT_EQ(parseIsoDateTime("2024-06-15", "24:00:00.5"), std::nullopt);
  EXPECT_EQ(parseIsoDateTime("2024-01-15", "12:00:00+02:00"), utc("2024-01-15T10:00:00Z"));
  EXPECT_EQ(parseIsoDateTime("2024-01-15", "12:00:00"), utc("2024-01-15T11:00:00Z"));
  // The offset stays at one hour even in June, and 93000 is read as 09:30:00.
  EXPECT_EQ(parseUtcPlusOneDateTime("20240615", "93000"), utc("2024-06-15T08:30:00Z"));
  EXPECT_EQ(parseUtcPlusOneDateTime("20240615", "250000"), std::nullopt);
  const LocalDateTime m(Date{2024, 3, 5}, 7, 8, 9);
  EXPECT_EQ(formatFintsDate(m), "20240305");
  EXPECT_EQ(formatFintsTime(m), "070809");
  EXPECT_EQ(formatIsoDate(m), "2024-03-05");
}

}  // namespace
}  // namespace korvane::fints
