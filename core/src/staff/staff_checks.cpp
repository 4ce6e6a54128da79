#include <fmt/format.h>

#include <algorithm>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/staff/holidays.h"
#include "core/src/staff/staff_calc.h"

namespace korvane {
namespace {

std::string hours2(const Decimal& v) { return fmtQtyDe(v, 2); }

// "03/2026: "
std::string monthPrefix(int year, int month) { return fmt::format("{:02d}/{}: ", month, year); }

std::string recheck(int year, bool exact) {
  return exact ? "" : " (Wert für " + std::to_string(year) + " prüfen)";
}

// Minutes since the epoch of a wall-clock time: rest periods are measured
// on the clock, as the times were written down.
std::int64_t clockMinutes(const Date& date, std::int64_t minutes) {
  return date.days() * 1440 + minutes;
}

struct Month {
  int year;
  int month;
  Date first() const { return Date{year, month, 1}; }
  Date last() const { return Date{year, month, Date::daysInMonth(year, month)}; }
};

Decimal hoursIn(const Employee& e, const Month& m) {
  Decimal sum;
  for (const WorkTime& w : e.times)
    if (w.date.year == m.year && w.date.month == m.month) sum += w.workedHours();
  return sum;
}

void dayFindings(const Staff& staff, const Employee& e, const Date& from, const Date& to,
                 std::vector<StaffIssue>& out) {
  std::map<Date, std::vector<const WorkTime*>> days;
  for (const WorkTime& w : e.times)
    if (!(w.date < from) && !(to < w.date)) days[w.date].push_back(&w);
  for (const auto& [day, times] : days) {
    Decimal h;
    bool allTimed = true;
    std::int64_t breaks = 0;
    for (const WorkTime* w : times) {
      h += w->workedHours();
      allTimed = allTimed && w->start && w->end;
      breaks += w->breakMinutes;
    }
    if (h > 10)
      out.push_back(
          {StaffIssueKind::dailyMax, day, hours2(h) + " Stunden, zulässig sind höchstens 10"});
    if (allTimed) {
      std::int64_t needed = h > 9 ? 45 : (h > 6 ? 30 : 0);
      if (breaks < needed)
        out.push_back({StaffIssueKind::breaks, day,
                       counted(breaks, "Minute", "Minuten") + " Pause bei " + hours2(h) +
                           " Stunden, nötig " + std::to_string(needed)});
    }
    bool sunday = day.weekday() == 7;
    if (sunday || Holidays::isHoliday(day, staff.state))
      out.push_back({StaffIssueKind::sunday, day,
                     hours2(h) + " Stunden am " + (sunday ? "Sonntag" : "Feiertag") +
                         ", Ausnahme nach § 10 und Ersatzruhetag nach § 11 prüfen"});
    if (h > 0) {
      for (const Absence& a : e.absences) {
        if (!a.approved || a.kind == AbsenceKind::overtimeOff || day < a.from || a.to < day)
          continue;
        out.push_back({StaffIssueKind::overlap, day,
                       "Arbeitszeit und " + std::string(label(a.kind)) + " am selben Tag"});
        break;
      }
    }
  }
}

void restFindings(const Employee& e, const Date& from, const Date& to,
                  std::vector<StaffIssue>& out) {
  const Date before = from.addDays(-1);
  std::vector<const WorkTime*> timed;
  for (const WorkTime& w : e.times)
    if (w.start && w.end && !(w.date < before) && !(to < w.date)) timed.push_back(&w);
  auto startOf = [](const WorkTime* w) { return clockMinutes(w->date, *w->start); };
  auto endOf = [](const WorkTime* w) {
    return clockMinutes(w->date, *w->end > *w->start ? *w->end : *w->end + 1440);
  };
  std::stable_sort(timed.begin(), timed.end(),
                   [&](const WorkTime* a, const WorkTime* b) { return startOf(a) < startOf(b); });
  for (std::size_t i = 1; i < timed.size(); ++i) {
    const WorkTime* p = timed[i - 1];
    const WorkTime* w = timed[i];
    if (p->date == w->date) continue;
    std::int64_t gap = startOf(w) - endOf(p);
    if (gap >= 660 || gap < 0 || w->date < from) continue;
    out.push_back({StaffIssueKind::rest, w->date,
                   "nur " + fmt::format("{:02d}:{:02d}", gap / 60, gap % 60) +
                       " Stunden Ruhezeit seit " + dateDe(p->date) + " " + WorkTime::hm(*p->end) +
                       ", nötig 11"});
  }
}

void payslipFindings(const Employee& e, const Date& from, const Date& to,
                     std::vector<StaffIssue>& out) {
  const Date firstMonth{from.year, from.month, 1};
  for (const Payslip& p : e.payslips) {
    if (p.month < 1 || p.month > 12 || p.year < 1 || p.year > 9999) continue;
    const Month m{static_cast<int>(p.year), static_cast<int>(p.month)};
    if (m.first() < firstMonth || to < m.first()) continue;
    auto [minimum, exact] = MinimumWage::hourly(m.year);
    Decimal hours = p.hours ? *p.hours : hoursIn(e, m);
    if (hours > 0 && e.type != EmploymentType::director && e.type != EmploymentType::trainee) {
      Decimal rate = roundHalfUp(exactOrCut(p.gross, hours, 6), 2);
      if (rate < minimum)
        out.push_back({StaffIssueKind::minimumWage, m.first(),
                       monthPrefix(m.year, m.month) + fmtDe(rate) + " € je Stunde (" +
                           fmtDe(p.gross) + " € für " + hours2(hours) + " h), Mindestlohn " +
                           fmtDe(minimum) + " €" + recheck(m.year, exact)});
    }
    if (e.type == EmploymentType::minijob) {
      auto [limit, limitExact] = MinimumWage::_pick(MinimumWage::_minijob, m.year);
      if (p.gross > limit)
        out.push_back({StaffIssueKind::minijob, m.first(),
                       monthPrefix(m.year, m.month) + fmtDe(p.gross) + " € über der Grenze " +
                           fmtDe(limit) + " €" + recheck(m.year, limitExact) +
                           "; gelegentliches Überschreiten ist in engen Grenzen zulässig, mit "
                           "der Lohnbuchhaltung klären"});
    }
  }
}

void minijobMonths(const Employee& e, const Date& from, const Date& to,
                   std::vector<StaffIssue>& out) {
  if (e.type != EmploymentType::minijob) return;
  const Decimal limit = MinimumWage::minijobLimit(to.year);
  const Decimal minimum = MinimumWage::hourly(to.year).first;
  const std::string maxHours = roundHalfUp(exactOrCut(limit, minimum, 6), 1).toString();
  const Decimal wage = e.hourlyWage ? *e.hourlyWage : minimum;
  for (Month m{from.year, from.month}; !(to < m.first());
       m = m.month == 12 ? Month{m.year + 1, 1} : Month{m.year, m.month + 1}) {
    Decimal hours = hoursIn(e, m);
    Decimal pay = hours * wage;
    if (pay > limit)
      out.push_back({StaffIssueKind::minijob, m.first(),
                     monthPrefix(m.year, m.month) + hours2(hours) + " h × " + fmtDe(wage) +
                         " € = " + fmtDe(roundHalfUp(pay, 2)) + " €, Grenze " + fmtDe(limit) +
                         " € (bei Mindestlohn höchstens " + maxHours + " h)"});
  }
}

void vacationFindings(const Staff& staff, const Employee& e, const Date& from, const Date& to,
                      std::vector<StaffIssue>& out) {
  for (int y = from.year; y <= to.year; ++y) {
    VacationAccount a = staff.vacation(e, y, to);
    Decimal rest = a.remaining();
    if (rest < 0)
      out.push_back({StaffIssueKind::vacation, Date{y, 12, 31},
                     std::to_string(y) + ": " + fmtQtyDe(-rest, 1) +
                         " Tage mehr Urlaub eingetragen als Anspruch und Übertrag"});
    const Date jan1{y, 1, 1}, mar31{y, 3, 31}, apr1{y, 4, 1};
    if (a.carryOver > 0 && mar31 < to && y == to.year) {
      Decimal used;
      for (const Absence& abs : e.absences)
        if (abs.kind == AbsenceKind::vacation && abs.from.year == y && abs.from < apr1)
          used += staff.absenceDays(e, abs, jan1, mar31);
      if (used < a.carryOver)
        out.push_back({StaffIssueKind::vacation, mar31,
                       fmtQtyDe(a.carryOver - used, 1) + " Tage Übertrag aus " +
                           std::to_string(y - 1) +
                           " bis 31.03. nicht genommen: verfällt nur, wenn der Arbeitgeber "
                           "rechtzeitig darauf hingewiesen hat"});
    }
  }
}

}  // namespace

std::string StaffIssue::text() const {
  std::string out(label(kind));
  if (date) out += " " + dateDe(*date);
  return out + ": " + message;
}

const MinimumWage::Table MinimumWage::_hourly = {
    {2024, "12.41"_d}, {2025, "12.82"_d}, {2026, "13.90"_d}, {2027, "14.60"_d}};
const MinimumWage::Table MinimumWage::_minijob = {
    {2024, 538}, {2025, 556}, {2026, 603}, {2027, 633}};

std::pair<Decimal, bool> MinimumWage::_pick(const Table& table, int year) {
  if (auto it = table.find(year); it != table.end()) return {it->second, true};
  auto after = table.upper_bound(year);
  if (after == table.begin()) return {after->second, false};
  return {std::prev(after)->second, false};
}

std::vector<StaffIssue> Staff::check(const Employee& employee, const Date& from,
                                     const Date& to) const {
  std::vector<StaffIssue> out;
  dayFindings(*this, employee, from, to, out);
  restFindings(employee, from, to, out);
  payslipFindings(employee, from, to, out);
  minijobMonths(employee, from, to, out);
  vacationFindings(*this, employee, from, to, out);
  if (employee.workDays.empty())
    out.push_back({StaffIssueKind::data, std::nullopt, "Keine Arbeitstage hinterlegt"});
  return out;
}

}  // namespace korvane
