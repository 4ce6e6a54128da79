#pragma once

// The staff calculations of the firm. They are bound to its federal state,
// which decides the public holidays; the repository hands out a new one for
// the current company settings whenever one is needed, so nothing is cached
// here (the holiday tables are shared, see holidays.h).

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/staff/staff.h"

namespace korvane {

// Target, worked and credited hours of a period (all rounded to cents of an
// hour) and the absence days in it (unrounded).
struct TimeAccount {
  std::int64_t workdays = 0;
  Decimal target{};
  Decimal worked{};
  Decimal credited{};
  Decimal vacation{};
  Decimal sick{};  // sick and sickChild
  Decimal otherAbsence{};

  Decimal balance() const { return worked + credited - target; }

  friend bool operator==(const TimeAccount&, const TimeAccount&) = default;
};

// Vacation days of one calendar year.
struct VacationAccount {
  Decimal entitlement{};
  Decimal carryOver{};
  Decimal taken{};    // before the reference day
  Decimal planned{};  // from the reference day on

  Decimal remaining() const { return entitlement + carryOver - taken - planned; }

  friend bool operator==(const VacationAccount&, const VacationAccount&) = default;
};

struct Staff {
  std::string state{};  // as stored in the company settings

  // Days of the employee's working weekdays from `from` to `to`, both
  // included, that are no public holiday and on which the employee is employed.
  std::int64_t workdaysBetween(const Employee& employee, const Date& from, const Date& to) const;
  // The working days an absence costs, within `from` and `to` when given; a
  // half day on exactly one working day counts 0.5.
  Decimal absenceDays(const Employee& employee, const Absence& absence,
                      std::optional<Date> from = std::nullopt,
                      std::optional<Date> to = std::nullopt) const;
  // Only approved absences count; overtime taken off and unpaid days are not credited.
  TimeAccount account(const Employee& employee, const Date& from, const Date& to) const;
  // Every vacation that touches the year counts, clipped to it, approved or
  // not; days before `today` are taken, the others planned.
  VacationAccount vacation(const Employee& employee, int year,
                           std::optional<Date> today = std::nullopt) const;
  // The yearly entitlement, pro rata by full months of employment when the
  // employee enters or leaves within the year (§ 5 BUrlG; a month runs by
  // §§ 187, 188 BGB from the entry day).
  Decimal entitlement(const Employee& employee, int year) const;
  // Hours of all work times that name a project, by project id; unrounded.
  std::map<std::string, Decimal> hoursByProject(const Employee& employee) const;
  // The stored internal rate, else the cost of the last twelve payslips over
  // their hours (or their months' target hours); none without either.
  std::optional<Decimal> hourlyCost(const Employee& employee) const;
};

}  // namespace korvane
