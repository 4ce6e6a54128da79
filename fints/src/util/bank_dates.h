#pragma once

// Dates and times in the forms banks write them: FinTS (JJJJMMTT, hhmmss),
// ISO 8601 of camt documents and SWIFT (YYMMDD) of MT940. Times without a
// zone are German local time whatever the machine's zone. Parsers give none
// for malformed or impossible input and never fail.
//
// A day is a Date; a moment is a LocalDateTime that holds an instant in UTC.

#include <optional>
#include <string>
#include <string_view>

#include "core/src/base/dates.h"

namespace korvane::fints {

using OptText = std::optional<std::string_view>;

std::optional<Date> parseFintsDate(OptText text);
// The time is German local time; 24:00:00 is the start of the next day.
std::optional<LocalDateTime> parseFintsDateTime(OptText date, OptText time);
// Account extensions state their times at UTC+1; the time may lack leading zeros.
std::optional<LocalDateTime> parseUtcPlusOneDateTime(OptText date, OptText time);
// Fields of the value as it stands (a local value gives local fields).
std::string formatFintsDate(const LocalDateTime& moment);
std::string formatFintsTime(const LocalDateTime& moment);
std::string formatIsoDate(const LocalDateTime& moment);
std::string formatIsoDate(const Date& day);

// A date alone (an optional zone is ignored), or a date-time whose German day is taken.
std::optional<Date> parseIsoDate(OptText text);
// With a zone the instant it names; without one German local time.
std::optional<LocalDateTime> parseIsoDateTime(OptText date, OptText time);
// Years below 80 are 20xx, the others 19xx; a day past the month's end is clamped.
std::optional<Date> parseSwiftDate(OptText text);

std::optional<Date> validDate(int year, int month, int day);
// The valid day, or the month's last day for days up to 31; none else.
std::optional<Date> clampedDate(int year, int month, int day);
int daysInMonth(int year, int month);

// The day of the moment in the machine's zone.
Date calendarDay(const LocalDateTime& moment);
// The day of the moment in German time (UTC+1, in summer UTC+2).
Date germanDay(const LocalDateTime& moment);
inline Date daysBeforeToday(const LocalDateTime& moment) { return germanDay(moment); }
// None for none; today's German day for a day after it; else the day.
std::optional<Date> notAfterToday(const std::optional<Date>& day, const LocalDateTime& now);
// The instant of a German wall-clock time; the hour skipped in March counts
// as winter time, the hour that repeats in October as its first (summer) occurrence.
LocalDateTime germanTime(int year, int month, int day, int hour, int minute, int second);

}  // namespace korvane::fints
