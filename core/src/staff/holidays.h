#pragma once

// The German statutory public holidays of a calendar year in one federal
// state, from fixed dates and Easter Sunday. Holidays that only parts of a
// state keep are not listed; Easter and Whit Sunday are not entered, since
// every caller treats Sundays as days off anyway.
//
// Each rule carries the years in which it holds: laws added days (Berlin's
// Women's Day from 2019, Thuringia's Children's Day from 2019, Reformation
// Day in the north from 2018) and single years had one-off days.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/src/base/dates.h"

namespace korvane {

// One year's holidays in the order they are entered (the calendar's order).
class HolidayTable {
 public:
  using Entry = std::pair<Date, std::string>;

  explicit HolidayTable(std::vector<Entry> entries) : entries_(std::move(entries)) {}

  const std::vector<Entry>& entries() const { return entries_; }
  bool contains(const Date& day) const { return nameOf(day) != nullptr; }
  // The holiday's name, or null when the day is none.
  const std::string* nameOf(const Date& day) const;
  std::size_t size() const { return entries_.size(); }

 private:
  std::vector<Entry> entries_;
};

struct Holidays {
  // The two-letter code of a full state name ("Nordrhein-Westfalen" gives
  // "NW"); any other text is taken as the code itself.
  static std::string codeOf(std::string_view state);
  // The table of the year for the state (a name or a code). Tables are
  // computed once per year and state and shared; an unknown state gets the
  // nationwide holidays.
  static std::shared_ptr<const HolidayTable> of(int year, std::string_view state);
  // Easter Sunday by the anonymous Gregorian algorithm.
  static Date easter(int year);
  static bool isHoliday(const Date& day, std::string_view state);
  // The local calendar day of the moment counts, its time dropped.
  static bool isHoliday(const LocalDateTime& moment, std::string_view state);
  // The twelfth working day after the date: Saturdays count, Sundays and
  // holidays do not (VOB acceptance periods).
  static Date addWorkdays(const Date& date, std::string_view state);
};

}  // namespace korvane
