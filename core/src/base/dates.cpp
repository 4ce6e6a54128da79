#include "core/src/base/dates.h"

#include <fmt/format.h>
#include <sys/time.h>

#include <chrono>
#include <ctime>

#include "core/src/base/errors.h"

namespace korvane {
namespace {

constexpr std::int64_t kMicrosPerDay = 86'400'000'000LL;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::int64_t epochMicrosNow() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return static_cast<std::int64_t>(tv.tv_sec) * 1'000'000 + tv.tv_usec;
}

[[noreturn]] void badDate(std::string_view text) {
  throw FormatError("Invalid date format: " + std::string(text));
}

bool digitsAt(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

}  // namespace

bool Date::isValid(int y, int m, int d) {
  return m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(y, m);
}

int Date::daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2) {
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return leap ? 29 : 28;
  }
  return kDays[m - 1];
}

Date Date::fromDays(std::int64_t n) {
  namespace c = std::chrono;
  c::year_month_day ymd{c::sys_days{c::days{n}}};
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

std::int64_t Date::days() const {
  namespace c = std::chrono;
  c::year_month_day ymd{c::year{year}, c::month{static_cast<unsigned>(month)},
                        c::day{static_cast<unsigned>(day)}};
  return c::sys_days{ymd}.time_since_epoch().count();
}

Date Date::today() { return LocalDateTime::now().date(); }

Date Date::parse(std::string_view text) {
  Date d;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digitsAt(text, 0, 4, d.year) ||
      !digitsAt(text, 5, 2, d.month) || !digitsAt(text, 8, 2, d.day) ||
      !isValid(d.year, d.month, d.day)) {
    badDate(text);
  }
  return d;
}

Date Date::addMonths(int n) const {
  int total = year * 12 + (month - 1) + n;
  int y = static_cast<int>(floorDiv(total, 12));
  int m = total - y * 12 + 1;
  return {y, m, std::min(day, daysInMonth(y, m))};
}

int Date::weekday() const {
  // 1970-01-01 was a Thursday (4).
  std::int64_t w = (days() % 7 + 7 + 3) % 7;  // 0 = Monday
  return static_cast<int>(w) + 1;
}

std::string Date::toIso() const { return fmt::format("{:04d}-{:02d}-{:02d}", year, month, day); }

LocalDateTime::LocalDateTime(Date date, int hour, int minute, int second, int micros, bool utc)
    : date_(date),
      timeMicros_(((hour * 60LL + minute) * 60 + second) * 1'000'000LL + micros),
      utc_(utc) {
  if (timeMicros_ < 0 || timeMicros_ >= kMicrosPerDay) {
    std::int64_t dayShift = floorDiv(timeMicros_, kMicrosPerDay);
    date_ = date_.addDays(dayShift);
    timeMicros_ -= dayShift * kMicrosPerDay;
  }
}

LocalDateTime LocalDateTime::now() { return fromEpochMicros(epochMicrosNow(), false); }

LocalDateTime LocalDateTime::nowUtc() { return fromEpochMicros(epochMicrosNow(), true); }

LocalDateTime LocalDateTime::fromEpochMicros(std::int64_t micros, bool utc) {
  std::int64_t secs = floorDiv(micros, 1'000'000);
  int sub = static_cast<int>(micros - secs * 1'000'000);
  if (utc) {
    std::int64_t dayNo = floorDiv(secs, 86400);
    std::int64_t rest = secs - dayNo * 86400;
    return LocalDateTime(Date::fromDays(dayNo), static_cast<int>(rest / 3600),
                         static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60), sub, true);
  }
  std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  localtime_r(&t, &tm);
  return LocalDateTime(Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday}, tm.tm_hour, tm.tm_min,
                       tm.tm_sec, sub, false);
}

std::int64_t LocalDateTime::toEpochMicros() const {
  std::int64_t sub = timeMicros_ % 1'000'000;
  if (utc_) return date_.days() * kMicrosPerDay + timeMicros_;
  std::tm tm{};
  tm.tm_year = date_.year - 1900;
  tm.tm_mon = date_.month - 1;
  tm.tm_mday = date_.day;
  tm.tm_hour = hour();
  tm.tm_min = minute();
  tm.tm_sec = second();
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  return static_cast<std::int64_t>(t) * 1'000'000 + sub;
}

LocalDateTime LocalDateTime::toLocal() const {
  return utc_ ? fromEpochMicros(toEpochMicros(), false) : *this;
}

LocalDateTime LocalDateTime::toUtc() const {
  return utc_ ? *this : fromEpochMicros(toEpochMicros(), true);
}

LocalDateTime LocalDateTime::addDays(std::int64_t n) const {
  LocalDateTime r = *this;
  r.date_ = date_.addDays(n);
  return r;
}

LocalDateTime LocalDateTime::addMicros(std::int64_t n) const {
  if (utc_) return fromEpochMicros(toEpochMicros() + n, true);
  return fromEpochMicros(toEpochMicros() + n, false);
}

std::string LocalDateTime::toIso() const {
  std::string s = fmt::format("{}T{:02d}:{:02d}:{:02d}.{:03d}", date_.toIso(), hour(), minute(),
                              second(), millisecond());
  if (microsecond() != 0) s += fmt::format("{:03d}", microsecond());
  if (utc_) s += 'Z';
  return s;
}

LocalDateTime LocalDateTime::parse(std::string_view s) {
  // yyyy-mm-dd[(T| )hh[:mm[:ss[(.|,)f+]]][Z|(+|-)hh[[:]mm]]]
  Date d;
  if (s.size() < 10 || s[4] != '-' || s[7] != '-' || !digitsAt(s, 0, 4, d.year) ||
      !digitsAt(s, 5, 2, d.month) || !digitsAt(s, 8, 2, d.day) ||
      !Date::isValid(d.year, d.month, d.day)) {
    badDate(s);
  }
  std::size_t i = 10;
  int h = 0, mi = 0, se = 0, micros = 0;
  bool utc = false;
  int offsetMinutes = 0;
  if (i < s.size()) {
    if (s[i] != 'T' && s[i] != ' ') badDate(s);
    ++i;
    if (!digitsAt(s, i, 2, h) || h > 23) badDate(s);
    i += 2;
    if (i < s.size() && s[i] == ':') {
      if (!digitsAt(s, i + 1, 2, mi) || mi > 59) badDate(s);
      i += 3;
      if (i < s.size() && s[i] == ':') {
        if (!digitsAt(s, i + 1, 2, se) || se > 59) badDate(s);
        i += 3;
        if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
          ++i;
          std::size_t start = i;
          int scale = 100000;
          while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            if (scale > 0) micros += (s[i] - '0') * scale;
            scale /= 10;
            ++i;
          }
          if (i == start) badDate(s);
        }
      }
    }
    if (i < s.size() && s[i] == ' ') ++i;
    if (i < s.size()) {
      if (s[i] == 'Z' || s[i] == 'z') {
        utc = true;
        ++i;
      } else if (s[i] == '+' || s[i] == '-') {
        int sign = s[i] == '-' ? -1 : 1;
        int oh = 0, om = 0;
        if (!digitsAt(s, i + 1, 2, oh)) badDate(s);
        i += 3;
        if (i < s.size() && s[i] == ':') ++i;
        if (i < s.size()) {
          if (!digitsAt(s, i, 2, om)) badDate(s);
          i += 2;
        }
        utc = true;
        offsetMinutes = sign * (oh * 60 + om);
      }
    }
    if (i != s.size()) badDate(s);
  }
  LocalDateTime r(d, h, mi - offsetMinutes, se, micros, utc);
  // An offset can move the instant out of the four-digit years, where its
  // own text could not be read again.
  if (r.date_.year < 0 || r.date_.year > 9999) badDate(s);
  return r;
}

int LocalDateTime::compare(const LocalDateTime& a, const LocalDateTime& b) {
  if (a.utc_ == b.utc_) {
    if (a.date_ != b.date_) return a.date_ < b.date_ ? -1 : 1;
    return a.timeMicros_ < b.timeMicros_ ? -1 : (a.timeMicros_ > b.timeMicros_ ? 1 : 0);
  }
  std::int64_t x = a.toEpochMicros(), y = b.toEpochMicros();
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace korvane
