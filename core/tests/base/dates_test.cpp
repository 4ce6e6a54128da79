/*
 * Pins how LocalDateTime and Date read, write and shift calendar values. Most cases compare the
 * ISO text after a parse or a calculation, so parser and writer are checked together. Cases that
 * depend on local time use the BerlinTime fixture, which fixes the process-wide time zone; the
 * others must hold in any zone.
 */
#include "core/src/base/dates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/src/base/errors.h"

namespace korvane {
namespace {

// Sets TZ for one test and restores it afterwards.
class BerlinTime : public ::testing::Test {
 protected:
  void SetUp() override {
    // getenv points into the environment, which setenv may change, so the text is copied first.
    // had_ keeps an unset TZ apart from an empty one.
    const char* old = std::getenv("TZ");
    if (old) old_ = old;
    had_ = old != nullptr;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  void TearDown() override {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(Dates, IsoTextsRoundTrip) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The fraction is written with three digits, or with six when microseconds need them; a seventh
  // digit is cut, not rounded. An offset is converted to UTC: 01:30 at +02:00 becomes 23:30Z of
  // the day before, here the leap day.
  for (const Case& c : std::initializer_list<Case>{
           {"2024-03-01", "2024-03-01T00:00:00.000"},
           {"2024-03-01T09:05", "2024-03-01T09:05:00.000"},
           {"2024-03-01 09:05:07", "2024-03-01T09:05:07.000"},
           {"2024-03-01T09:05:07.1", "2024-03-01T09:05:07.100"},
           {"2024-03-01T09:05:07.123456", "2024-03-01T09:05:07.123456"},
           {"2024-03-01T09:05:07.1234567", "2024-03-01T09:05:07.123456"},
           {"2024-03-01T09:05:07.000Z", "2024-03-01T09:05:07.000Z"},
           {"2024-03-01T01:30:00+02:00", "2024-02-29T23:30:00.000Z"},
           {"2024-03-01T09:00:00-0130", "2024-03-01T10:30:00.000Z"},
           {"2024-02-29T23:59:59.999", "2024-02-29T23:59:59.999"},
       }) {
    EXPECT_EQ(LocalDateTime::parse(c.in).toIso(), c.out) << c.in;
  }
}

TEST(Dates, RefusesTextsThatAreNoDate) {
  for (const char* bad : {"", "2024", "2024-3-1", "01.03.2024", "2024-02-30", "2023-02-29",
                          "2024-13-01", "2024-03-01X10:00", "2024-03-01T25:00", "2024-03-01T10:61",
                          "2024-03-01T10:00:00.", "2024-03-01T10:00:00+2", "2024-03-01 "}) {
    EXPECT_THROW(LocalDateTime::parse(bad), FormatError) << bad;
  }
  // An offset that moves the instant out of the four-digit years: its own
  // text could not be read again.
  for (const char* beyond : {"0000-01-01T00:00+01:00", "9999-12-31T23:30-01:00"})
    EXPECT_THROW(LocalDateTime::parse(beyond), FormatError) << beyond;
  // The first and last instants that still fit: 01:00 at +01:00 is exactly midnight UTC of year 0.
  EXPECT_EQ(LocalDateTime::parse("0000-01-01T01:00+01:00").toIso(), "0000-01-01T00:00:00.000Z");
  EXPECT_EQ(LocalDateTime::parse("9999-12-31T23:59:59.999999Z").toIso(),
            "9999-12-31T23:59:59.999999Z");
}

TEST(Dates, CalendarArithmetic) {
  EXPECT_EQ(Date({2024, 2, 28}).addDays(1), (Date{2024, 2, 29}));
  EXPECT_EQ(Date({2024, 12, 31}).addDays(1), (Date{2025, 1, 1}));
  // A day the target month lacks becomes that month's last day.
  EXPECT_EQ(Date({2024, 1, 31}).addMonths(1), (Date{2024, 2, 29}));
  EXPECT_EQ(Date({2024, 1, 31}).addMonths(-2), (Date{2023, 11, 30}));
  EXPECT_EQ(Date({1970, 1, 1}).days(), 0);
  EXPECT_EQ(Date::fromDays(-1), (Date{1969, 12, 31}));
  EXPECT_EQ(Date({2026, 12, 31}).weekday(), 4);  // Thursday
  EXPECT_EQ(Date::parse("2026-12-31").toIso(), "2026-12-31");
  EXPECT_THROW(Date::parse("2026-12-32"), FormatError);
}

TEST_F(BerlinTime, AddingDaysKeepsTheWallClockOverDaylightSaving) {
  LocalDateTime before = LocalDateTime::parse("2024-03-30T12:00:00");
  LocalDateTime after = before.addDays(1);
  EXPECT_EQ(after.toIso(), "2024-03-31T12:00:00.000");
  // Berlin skips from 02:00 to 03:00 on 31 March 2024, so the same wall clock a day later is only
  // 23 hours away.
  EXPECT_EQ(after.toEpochMicros() - before.toEpochMicros(), 23LL * 3600 * 1000000);
}

TEST_F(BerlinTime, LocalAndUtcCompareByInstant) {
  LocalDateTime local = LocalDateTime::parse("2024-07-01T12:00:00");
  LocalDateTime utc = LocalDateTime::parse("2024-07-01T10:00:00Z");
  // Berlin summer time is UTC+2. Equality goes by instant, although the two texts differ.
  EXPECT_EQ(local, utc);
  EXPECT_EQ(utc.toLocal().toIso(), "2024-07-01T12:00:00.000");
  EXPECT_EQ(local.toUtc().toIso(), "2024-07-01T10:00:00.000Z");
  EXPECT_LT(LocalDateTime::parse("2024-07-01T09:59:59Z"), local);
}

TEST(Dates, NowIsNearTheClock) {
  LocalDateTime now = LocalDateTime::now();
  std::time_t t = std::time(nullptr);
  // The two clocks are read one after the other, so a second may turn in between.
  EXPECT_LE(std::llabs(now.toEpochMicros() / 1000000 - static_cast<long long>(t)), 2);
}

}  // namespace
}  // namespace korvane
