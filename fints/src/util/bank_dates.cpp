/*
 * Turns the date and time text of banks into calendar days or UTC instants, and writes dates and
 * times back as text. Parsing has two stages: character-level readers split the text into numbers,
 * then range checks and the zone rule turn these into a value, and the first mismatch gives an
 * empty optional that is passed up. Times without a zone go through germanTime, whose clock
 * changes are computed here from the calendar. The functions share no state, so they can be called
 * in any order.
 */
#include "fints/src/util/bank_dates.h"

#include <fmt/format.h>

#include <cstdint>

namespace korvane::fints {
namespace {

constexpr std::int64_t kMicrosPerHour = 3'600'000'000LL;

// Reads exactly n ASCII digits, so (0, 4) of "20240630" gives 2024. Text that is too short fails
// here, which fintsTime relies on as its length check, and `out` keeps its old value on failure.
bool digits(std::string_view s, std::size_t from, std::size_t n, int& out) {
  if (from + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = from; i < from + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

LocalDateTime utc(const Date& d, int hour, int minute, int second) {
  return LocalDateTime(d, hour, minute, second, 0, true);
}

// 01:00 UTC on the last Sunday of the month.
LocalDateTime clockChange(int year, int month) {
  // Steps back from the month's last day by its weekday: 31 October 2024 is a Thursday (4), which
  // gives Sunday the 27th. The remainder makes a last day that is itself a Sunday step back by 0.
  Date last{year, month, daysInMonth(year, month)};
  return utc(last.addDays(-(last.weekday() % 7)), 1, 0, 0);
}

// Summer time includes the March change and excludes the October one. Both are UTC instants, so
// the moment is converted before it is compared.
bool isSummerTime(const LocalDateTime& moment) {
  const LocalDateTime u = moment.toUtc();
  const int y = u.date().year;
  return LocalDateTime::compare(u, clockChange(y, 3)) >= 0 &&
         LocalDateTime::compare(u, clockChange(y, 10)) < 0;
}

// Zone suffix: Z, or an offset -14:00..+14:00 of the ISO patterns.
bool isZone(std::string_view z) {
  if (z == "Z") return true;
  int h = 0, m = 0;
  if (z.size() != 6 || (z[0] != '+' && z[0] != '-') || z[3] != ':' || !digits(z, 1, 2, h) ||
      !digits(z, 4, 2, m))
    return false;
  // "+13:59" and "-14:00" pass, "+14:01" does not.
  return (h <= 13 && m <= 59) || (h == 14 && m == 0);
}

struct TimeParts {
  int hour = 0, minute = 0, second = 0;
  // Both views point into the parsed text, which must outlive this struct.
  std::string_view fraction;  // with its point, or empty
  std::string_view zone;      // empty when none
};

// ^(\d{2})(\d{2})(\d{2}) and anything after it.
std::optional<TimeParts> fintsTime(std::string_view t) {
  TimeParts p;
  if (!digits(t, 0, 2, p.hour) || !digits(t, 2, 2, p.minute) || !digits(t, 4, 2, p.second))
    return std::nullopt;
  // The zone stays empty, so `moment` takes every FinTS time as German local time.
  return p;
}

// ^(\d{2}):(\d{2}):(\d{2})(\.\d+)?(zone)?$
std::optional<TimeParts> isoTime(std::string_view t) {
  TimeParts p;
  if (t.size() < 8 || t[2] != ':' || t[5] != ':' || !digits(t, 0, 2, p.hour) ||
      !digits(t, 3, 2, p.minute) || !digits(t, 6, 2, p.second))
    return std::nullopt;
  std::size_t i = 8;
  if (i < t.size() && t[i] == '.') {
    std::size_t start = i++;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    // A point needs at least one digit after it: "12:00:00." is refused.
    if (i == start + 1) return std::nullopt;
    p.fraction = t.substr(start, i - start);
  }
  if (i < t.size()) {
    p.zone = t.substr(i);
    if (!isZone(p.zone)) return std::nullopt;
  }
  return p;
}

std::optional<Date> datePattern(OptText text, bool iso) {
  if (!text) return std::nullopt;
  std::string_view s = *text;
  int y = 0, m = 0, d = 0;
  if (iso) {
    // The length test comes first because the separators are read by index. Anything after ten
    // characters must be a whole zone, which is checked but does not shift the day.
    if (s.size() < 10 || s[4] != '-' || s[7] != '-' || !digits(s, 0, 4, y) || !digits(s, 5, 2, m) ||
        !digits(s, 8, 2, d) || (s.size() > 10 && !isZone(s.substr(10))))
      return std::nullopt;
  } else if (s.size() != 8 || !digits(s, 0, 4, y) || !digits(s, 4, 2, m) || !digits(s, 6, 2, d)) {
    return std::nullopt;
  }
  return validDate(y, m, d);
}

std::optional<LocalDateTime> moment(const std::optional<Date>& day, OptText time, bool iso) {
  if (!day || !time) return std::nullopt;
  auto parts = iso ? isoTime(*time) : fintsTime(*time);
  if (!parts) return std::nullopt;
  // Hour 24 is allowed only as exact midnight. "24:00:00.000" qualifies; "24:00:00.5" does not and
  // then fails the hour limit below.
  const bool endOfDay = parts->hour == 24 && parts->minute == 0 && parts->second == 0 &&
                        parts->fraction.find_first_of("123456789") == std::string_view::npos;
  if (!endOfDay && (parts->hour > 23 || parts->minute > 59 || parts->second > 59))
    return std::nullopt;
  Date d = endOfDay ? day->addDays(1) : *day;
  const int hour = endOfDay ? 0 : parts->hour;
  if (!parts->zone.empty()) {
    // The text is rebuilt because day and hour may have moved: 2024-06-30 with "24:00:00+02:00"
    // becomes "2024-07-01T00:00:00+02:00". Only ISO times carry a zone, so the rest of the time
    // starts at its first colon.
    const std::string text = fmt::format("{}T{:02d}{}", d.toIso(), hour, time->substr(2));
    try {
      return LocalDateTime::parse(text).toUtc();
    } catch (...) {
      return std::nullopt;
    }
  }
  return germanTime(d.year, d.month, d.day, hour, parts->minute, parts->second);
}

}  // namespace

int daysInMonth(int year, int month) { return Date::daysInMonth(year, month); }

std::optional<Date> validDate(int year, int month, int day) {
  // The month is tested first, so daysInMonth is asked only about months 1 to 12.
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
  return Date{year, month, day};
}

std::optional<Date> clampedDate(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  // 30 February 2024 becomes the 29th, while day 32 has already been refused.
  if (auto d = validDate(year, month, day)) return d;
  return Date{year, month, daysInMonth(year, month)};
}

std::optional<Date> parseFintsDate(OptText text) { return datePattern(text, false); }

std::optional<LocalDateTime> parseFintsDateTime(OptText date, OptText time) {
  return moment(parseFintsDate(date), time, false);
}

std::optional<LocalDateTime> parseUtcPlusOneDateTime(OptText date, OptText time) {
  auto day = parseFintsDate(date);
  if (!day || !time) return std::nullopt;
  std::string padded(*time);
  // "93000" becomes "093000", that is 09:30:00.
  if (padded.size() < 6) padded.insert(0, 6 - padded.size(), '0');
  auto parts = fintsTime(padded);
  if (!parts) return std::nullopt;
  const bool endOfDay = parts->hour == 24 && parts->minute == 0 && parts->second == 0;
  if (!endOfDay && (parts->hour > 23 || parts->minute > 59 || parts->second > 59))
    return std::nullopt;
  // The hour is taken off in summer too, since these times stay at UTC+1 all year: 09:30 gives
  // 08:30 UTC.
  return utc(*day, parts->hour, parts->minute, parts->second).addMicros(-kMicrosPerHour);
}

std::string formatFintsDate(const LocalDateTime& m) {
  return fmt::format("{:04d}{:02d}{:02d}", m.date().year, m.date().month, m.date().day);
}

std::string formatFintsTime(const LocalDateTime& m) {
  return fmt::format("{:02d}{:02d}{:02d}", m.hour(), m.minute(), m.second());
}

std::string formatIsoDate(const LocalDateTime& m) { return formatIsoDate(m.date()); }

std::string formatIsoDate(const Date& d) {
  return fmt::format("{:04d}-{:02d}-{:02d}", d.year, d.month, d.day);
}

std::optional<Date> parseIsoDate(OptText text) {
  // A date-time can fall on another German day than the one written: "2024-06-30T23:30:00Z" is
  // 01:30 on 1 July in Germany.
  if (text && text->size() > 10 && (*text)[10] == 'T') {
    auto m = parseIsoDateTime(text->substr(0, 10), text->substr(11));
    if (!m) return std::nullopt;
    return germanDay(*m);
  }
  return datePattern(text, true);
}

std::optional<LocalDateTime> parseIsoDateTime(OptText date, OptText time) {
  return moment(datePattern(date, true), time, true);
}

std::optional<Date> parseSwiftDate(OptText text) {
  if (!text || text->size() != 6) return std::nullopt;
  int yy = 0, m = 0, d = 0;
  if (!digits(*text, 0, 2, yy) || !digits(*text, 2, 2, m) || !digits(*text, 4, 2, d))
    return std::nullopt;
  // "790101" is in 2079 and "800101" in 1980; "240231" gives 29 February 2024.
  return clampedDate(yy < 80 ? 2000 + yy : 1900 + yy, m, d);
}

Date calendarDay(const LocalDateTime& moment) { return moment.toLocal().date(); }

Date germanDay(const LocalDateTime& moment) {
  const LocalDateTime u = moment.toUtc();
  // Shifting the UTC instant makes its date field show the German day; the shifted value is no
  // real instant and is dropped at once.
  return u.addMicros((isSummerTime(u) ? 2 : 1) * kMicrosPerHour).date();
}

std::optional<Date> notAfterToday(const std::optional<Date>& day, const LocalDateTime& now) {
  if (!day) return std::nullopt;
  const Date today = germanDay(now);
  return *day > today ? today : *day;
}

LocalDateTime germanTime(int year, int month, int day, int hour, int minute, int second) {
  // Reads the wall-clock fields as UTC, then tries the summer offset first. On 27 October 2024,
  // 02:30 gives 00:30 UTC, still before the change at 01:00, so the first occurrence wins. On 31
  // March 2024, 02:30 also gives 00:30 UTC, which is before summer begins, so the winter offset
  // applies and the result is 01:30 UTC.
  const LocalDateTime u = utc(Date{year, month, day}, hour, minute, second);
  const LocalDateTime summer = u.addMicros(-2 * kMicrosPerHour);
  return isSummerTime(summer) ? summer : u.addMicros(-kMicrosPerHour);
}

}  // namespace korvane::fints
