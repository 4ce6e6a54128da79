/*
 * Fills single absence and work-time records from plain arguments, so that a test names just the
 * values it cares about.
 */
#pragma once

// Small staff records for the tests.

#include <optional>
#include <string>

#include "core/src/model/staff.h"

namespace korvane::testing {

inline Absence absence(AbsenceKind kind, Date from, Date to, bool halfDay = false,
                       bool approved = true) {
  Absence a;
  a.kind = kind;
  a.from = from;
  a.to = to;
  a.halfDay = halfDay;
  a.approved = approved;
  return a;
}

// Clock times in minutes after midnight.
inline WorkTime timed(Date date, std::int64_t start, std::int64_t end,
                      std::int64_t breakMinutes = 0, std::optional<std::string> project = {},
                      std::string activity = "") {
  WorkTime w;
  w.date = date;
  // A day from 8:00 to 17:00 is start 480 and end 1020.
  w.start = start;
  w.end = end;
  w.breakMinutes = breakMinutes;
  w.projectId = std::move(project);
  w.activity = std::move(activity);
  return w;
}

// Leaves start and end at their defaults; the hours alone carry the duration.
inline WorkTime hoursOnly(Date date, Decimal hours) {
  WorkTime w;
  w.date = date;
  w.hours = hours;
  return w;
}

}  // namespace korvane::testing
