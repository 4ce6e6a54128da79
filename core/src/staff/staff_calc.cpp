#include "core/src/staff/staff_calc.h"

#include <algorithm>
#include <memory>

#include "core/src/base/money.h"
#include "core/src/staff/holidays.h"

namespace korvane {
namespace {

Date lastOfMonth(const Date& d) {
  return Date{d.year, d.month, Date::daysInMonth(d.year, d.month)};
}

// The last day of month n of a period that starts on `start` (§ 188 BGB):
// the day before day d of the start's month + n, or that month's last day
// when it has no day d.
Date monthEnd(const Date& start, int n) {
  int months = start.year * 12 + (start.month - 1) + n;
  int year = months / 12;
  int month = months % 12 + 1;
  if (Date::isValid(year, month, start.day)) return Date{year, month, start.day}.addDays(-1);
  return Date{year, month, Date::daysInMonth(year, month)};
}

}  // namespace

std::int64_t Staff::workdaysBetween(const Employee& employee, const Date& from,
                                    const Date& to) const {
  if (to < from || employee.workDays.empty()) return 0;
  bool weekday[8] = {};
  for (std::int64_t d : employee.workDays)
    if (d >= 1 && d <= 7) weekday[d] = true;
  // Only the days the employee is employed on are walked.
  Date first = from, last = to;
  if (employee.entryDate && first < *employee.entryDate) first = *employee.entryDate;
  if (employee.exitDate && *employee.exitDate < last) last = *employee.exitDate;
  std::int64_t count = 0;
  std::shared_ptr<const HolidayTable> holidays;
  int holidayYear = 0;
  const std::int64_t end = last.days();
  std::int64_t n = first.days();
  int wd = first.weekday();
  for (; n <= end; ++n, wd = wd % 7 + 1) {
    if (!weekday[wd]) continue;
    Date day = Date::fromDays(n);
    if (!holidays || day.year != holidayYear)
      holidays = Holidays::of(holidayYear = day.year, state);
    if (!holidays->contains(day)) ++count;
  }
  return count;
}

Decimal Staff::absenceDays(const Employee& employee, const Absence& absence,
                           std::optional<Date> from, std::optional<Date> to) const {
  Date start = from && absence.from < *from ? *from : absence.from;
  Date end = to && *to < absence.to ? *to : absence.to;
  if (end < start) return Decimal();
  std::int64_t n = workdaysBetween(employee, start, end);
  if (absence.halfDay && n == 1) return "0.5"_d;
  return Decimal(n);
}

TimeAccount Staff::account(const Employee& employee, const Date& from, const Date& to) const {
  TimeAccount a;
  a.workdays = workdaysBetween(employee, from, to);
  const Decimal daily = employee.dailyHours();
  Decimal target = Decimal(a.workdays) * daily;
  Decimal worked, credited;
  for (const WorkTime& w : employee.times)
    if (!(w.date < from) && !(to < w.date)) worked += w.workedHours();
  for (const Absence& abs : employee.absences) {
    if (!abs.approved || abs.to < from || to < abs.from) continue;
    Decimal d = absenceDays(employee, abs, from, to);
    if (abs.kind != AbsenceKind::overtimeOff && abs.kind != AbsenceKind::unpaid)
      credited += d * daily;
    if (abs.kind == AbsenceKind::vacation)
      a.vacation += d;
    else if (abs.kind == AbsenceKind::sick || abs.kind == AbsenceKind::sickChild)
      a.sick += d;
    else
      a.otherAbsence += d;
  }
  a.target = roundHalfUp(target, 2);
  a.worked = roundHalfUp(worked, 2);
  a.credited = roundHalfUp(credited, 2);
  return a;
}

VacationAccount Staff::vacation(const Employee& employee, int year,
                                std::optional<Date> today) const {
  const Date t = today ? *today : Date::today();
  const Date jan1{year, 1, 1}, dec31{year, 12, 31};
  VacationAccount v;
  for (const Absence& abs : employee.absences) {
    if (abs.kind != AbsenceKind::vacation) continue;
    // A vacation from before the year to after it counts too, clipped.
    if (abs.to < jan1 || dec31 < abs.from) continue;
    Date start = abs.from < jan1 ? jan1 : abs.from;
    Date end = dec31 < abs.to ? dec31 : abs.to;
    if (end < t) {
      v.taken += absenceDays(employee, abs, start, end);
      continue;
    }
    if (start < t) {
      v.taken += absenceDays(employee, abs, start, t.addDays(-1));
      start = t;
    }
    v.planned += absenceDays(employee, abs, start, end);
  }
  v.entitlement = entitlement(employee, year);
  if (auto it = employee.carryOver.find(year); it != employee.carryOver.end())
    v.carryOver = it->second;
  return v;
}

Decimal Staff::entitlement(const Employee& employee, int year) const {
  const Date jan1{year, 1, 1}, dec31{year, 12, 31};
  if (employee.entryDate && dec31 < *employee.entryDate) return Decimal();
  if (employee.exitDate && *employee.exitDate < jan1) return Decimal();
  Date start = employee.entryDate && jan1 < *employee.entryDate ? *employee.entryDate : jan1;
  Date end = employee.exitDate && *employee.exitDate < dec31 ? *employee.exitDate : dec31;
  if (start == jan1 && end == dec31) return Decimal(employee.vacationDays);
  int months = 0;
  while (months < 12 && !(end < monthEnd(start, months + 1))) ++months;
  Decimal x = exactOrCut(Decimal(months) * Decimal(employee.vacationDays), 12, 4);
  Decimal whole = x.floor();
  if (x - whole >= "0.5"_d) return whole + 1;
  return x;
}

std::map<std::string, Decimal> Staff::hoursByProject(const Employee& employee) const {
  std::map<std::string, Decimal> out;
  for (const WorkTime& w : employee.times)
    if (w.projectId) out[*w.projectId] += w.workedHours();
  return out;
}

std::optional<Decimal> Staff::hourlyCost(const Employee& employee) const {
  if (employee.hourlyCost) return employee.hourlyCost;
  std::vector<const Payslip*> slips;
  for (const Payslip& p : employee.payslips) slips.push_back(&p);
  if (slips.empty()) return std::nullopt;
  std::stable_sort(slips.begin(), slips.end(), [](const Payslip* a, const Payslip* b) {
    return a->year * 12 + a->month > b->year * 12 + b->month;
  });
  if (slips.size() > 12) slips.resize(12);
  Decimal cost, hours;
  for (const Payslip* p : slips) {
    cost += p->totalCost();
    if (p->hours) hours += *p->hours;
  }
  if (hours.isZero()) {
    for (const Payslip* p : slips) {
      if (p->month < 1 || p->month > 12 || p->year < 1 || p->year > 9999) continue;
      Date first{static_cast<int>(p->year), static_cast<int>(p->month), 1};
      hours += account(employee, first, lastOfMonth(first)).target;
    }
  }
  if (hours.isZero()) return std::nullopt;
  return roundHalfUp(exactOrCut(cost, hours, 6), 2);
}

}  // namespace korvane
