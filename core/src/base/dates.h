#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// A calendar day without time or zone.
struct Date {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31

  static Date fromDays(std::int64_t daysSinceEpoch);
  static Date today();
  static bool isValid(int year, int month, int day);
  static int daysInMonth(int year, int month);
  // "YYYY-MM-DD"; throws FormatError otherwise.
  static Date parse(std::string_view text);

  std::int64_t days() const;  // since 1970-01-01
  Date addDays(std::int64_t n) const { return fromDays(days() + n); }
  // Same day of a later or earlier month, clamped to the month's last day.
  Date addMonths(int n) const;
  int weekday() const;  // 1 = Monday .. 7 = Sunday
  std::string toIso() const;

  friend auto operator<=>(const Date&, const Date&) = default;
};

// Civil date-time with microseconds; local unless `utc`.
class LocalDateTime {
 public:
  LocalDateTime() = default;
  LocalDateTime(Date date, int hour = 0, int minute = 0, int second = 0, int micros = 0,
                bool utc = false);

  static LocalDateTime now();
  static LocalDateTime nowUtc();
  static LocalDateTime fromEpochMicros(std::int64_t micros, bool utc = false);
  // Date alone or date-time, T or blank, optional seconds, fraction and zone;
  // a value with a zone is read as UTC. Throws FormatError.
  static LocalDateTime parse(std::string_view text);

  const Date& date() const { return date_; }
  int hour() const { return static_cast<int>(timeMicros_ / 3'600'000'000LL); }
  int minute() const { return static_cast<int>(timeMicros_ / 60'000'000LL % 60); }
  int second() const { return static_cast<int>(timeMicros_ / 1'000'000 % 60); }
  int millisecond() const { return static_cast<int>(timeMicros_ / 1000 % 1000); }
  int microsecond() const { return static_cast<int>(timeMicros_ % 1000); }
  std::int64_t microsOfDay() const { return timeMicros_; }
  bool isUtc() const { return utc_; }

  std::int64_t toEpochMicros() const;
  LocalDateTime toLocal() const;
  LocalDateTime toUtc() const;
  // Calendar days: the wall-clock time stays, whatever daylight saving does.
  LocalDateTime addDays(std::int64_t n) const;
  LocalDateTime addMicros(std::int64_t n) const;

  // 2024-03-01T09:05:00.000, microseconds only when not zero, "Z" for UTC.
  std::string toIso() const;

  friend bool operator==(const LocalDateTime& a, const LocalDateTime& b) {
    return compare(a, b) == 0;
  }
  friend std::strong_ordering operator<=>(const LocalDateTime& a, const LocalDateTime& b) {
    int c = compare(a, b);
    return c < 0 ? std::strong_ordering::less
                 : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
  }
  // Same kind: by fields; a local and a UTC value: by instant.
  static int compare(const LocalDateTime& a, const LocalDateTime& b);

 private:
  Date date_;
  std::int64_t timeMicros_ = 0;
  bool utc_ = false;
};

}  // namespace korvane
