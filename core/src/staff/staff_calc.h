#pragma once

// The staff calculations of the firm. They are bound to its federal state,
// which decides the public holidays; the repository hands out a new one for
// the current company settings whenever one is needed, so nothing is cached
// here (the holiday tables are shared, see holidays.h).

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/files/xlsx.h"
#include "core/src/model/staff.h"
#include "core/src/model/todos.h"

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

enum class StaffIssueKind {
  dailyMax,
  breaks,
  rest,
  sunday,
  minimumWage,
  minijob,
  vacation,
  overlap,
  data
};

inline constexpr std::array<EnumEntry<StaffIssueKind>, 9> kStaffIssueKinds{{
    {StaffIssueKind::dailyMax, "dailyMax", "Höchstarbeitszeit (ArbZG § 3)"},
    {StaffIssueKind::breaks, "breaks", "Ruhepause (ArbZG § 4)"},
    {StaffIssueKind::rest, "rest", "Ruhezeit (ArbZG § 5)"},
    {StaffIssueKind::sunday, "sunday", "Sonn- oder Feiertagsarbeit (ArbZG § 9)"},
    {StaffIssueKind::minimumWage, "minimumWage", "Mindestlohn (MiLoG)"},
    {StaffIssueKind::minijob, "minijob", "Minijob-Grenze (§ 8 SGB IV)"},
    {StaffIssueKind::vacation, "vacation", "Urlaub (BUrlG)"},
    {StaffIssueKind::overlap, "overlap", "Überschneidung"},
    {StaffIssueKind::data, "data", "Daten"},
}};

inline std::string_view name(StaffIssueKind k) { return enumName(kStaffIssueKinds, k); }
inline std::string_view label(StaffIssueKind k) { return enumLabel(kStaffIssueKinds, k); }

// One finding of the working-time checks: a hint for the firm, nothing is blocked.
struct StaffIssue {
  StaffIssueKind kind = StaffIssueKind::data;
  std::optional<Date> date{};  // the day it refers to
  std::string message{};

  // "Ruhepause (ArbZG § 4) 05.03.2026: 0 Minuten Pause bei ..."
  std::string text() const;

  friend bool operator==(const StaffIssue&, const StaffIssue&) = default;
};

// The statutory minimum hourly wage (MiLoG) and the minijob earnings limit
// (§ 8 SGB IV) by year.
struct MinimumWage {
  using Table = std::map<int, Decimal>;
  static const Table _hourly;
  static const Table _minijob;

  // The value of the year and whether the table has that very year;
  // otherwise the greatest year below, or the smallest of the table.
  static std::pair<Decimal, bool> _pick(const Table& table, int year);
  static std::pair<Decimal, bool> hourly(int year) { return _pick(_hourly, year); }
  static Decimal minijobLimit(int year) { return _pick(_minijob, year).first; }
};

// A table of the staff exports: rows of text, whole-number, decimal or
// empty cells, as the spreadsheet writer takes them.
using StaffRows = std::vector<XlsxRow>;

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

  // The employee's records from `from` to `to` against the rules on working
  // time (ArbZG §§ 3 to 5, 9 to 11), the minimum wage, the minijob limit and
  // vacation, in a fixed order: days, rest times, payslips, minijob months,
  // vacation years, missing data.
  std::vector<StaffIssue> check(const Employee& employee, const Date& from, const Date& to) const;

  // The month's working-time record (§ 16 Abs. 2 ArbZG): a header row, one
  // row per work time and per day without work, an empty row and the totals
  // "Soll", "Geleistet", "Angerechnet (Urlaub, Krankheit)", "Saldo".
  // `projectNames` maps project ids to names.
  StaffRows timesheet(const Employee& employee, int year, int month,
                      const std::map<std::string, std::string>& projectNames) const;
};

// The dashboard's staff to-dos on the day of `now`: requested absences,
// a missing payslip of the previous month, this month's check findings and
// employees who leave within 30 days.
std::vector<Todo> staffTodos(const Staff& staff, const std::vector<Employee>& employees,
                             const LocalDateTime& now);

}  // namespace korvane
