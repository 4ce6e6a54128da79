#include <fmt/format.h>

#include <algorithm>

#include "core/src/base/de_format.h"
#include "core/src/base/errors.h"
#include "core/src/base/money.h"
#include "core/src/model/staff.h"
#include "core/src/staff/holidays.h"
#include "core/src/staff/staff_calc.h"

namespace korvane {

// --- Timesheet ---

namespace {

constexpr std::string_view kWeekdays[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};

// Absences of the day (requested ones too), then the holiday.
std::string dayNotes(const Employee& e, const Date& day, const HolidayTable& holidays) {
  std::string out;
  auto add = [&](std::string_view part) {
    if (!out.empty()) out += ", ";
    out += part;
  };
  for (const Absence& a : e.absences)
    if (!(day < a.from) && !(a.to < day))
      add(std::string(label(a.kind)) + (a.halfDay ? " (halber Tag)" : ""));
  if (const std::string* name = holidays.nameOf(day)) add(*name);
  return out;
}

XlsxCell textOrEmpty(std::string text) {
  if (text.empty()) return std::monostate{};
  return text;
}

XlsxRow totalRow(std::string label, const Decimal& value) {
  return {std::move(label), std::monostate{}, std::monostate{},
          std::monostate{}, std::monostate{}, value};
}

}  // namespace

StaffRows Staff::timesheet(const Employee& employee, int year, int month,
                           const std::map<std::string, std::string>& projectNames) const {
  if (month < 1 || month > 12) throw ArgumentError("Monat muss zwischen 1 und 12 liegen.");
  if (year < 1 || year > 9999) throw ArgumentError("Jahr muss zwischen 1 und 9999 liegen.");
  StaffRows rows;
  rows.push_back({"Datum", "Tag", "Beginn", "Ende", "Pause (Min.)", "Stunden", "Projekt",
                  "Tätigkeit", "Abwesenheit / Feiertag"});
  const auto holidays = Holidays::of(year, state);
  const Date first{year, month, 1};
  const Date last{year, month, Date::daysInMonth(year, month)};
  std::map<Date, std::vector<const WorkTime*>> byDay;
  for (const WorkTime& w : employee.times)
    if (!(w.date < first) && !(last < w.date)) byDay[w.date].push_back(&w);
  for (Date day = first; !(last < day); day = day.addDays(1)) {
    std::string date = dateDe(day);
    std::string weekday(kWeekdays[day.weekday() - 1]);
    XlsxCell notes = textOrEmpty(dayNotes(employee, day, *holidays));
    auto it = byDay.find(day);
    if (it == byDay.end()) {
      rows.push_back({date, weekday, std::monostate{}, std::monostate{}, std::monostate{},
                      std::monostate{}, std::monostate{}, std::monostate{}, notes});
      continue;
    }
    std::vector<const WorkTime*> times = it->second;
    std::stable_sort(times.begin(), times.end(), [](const WorkTime* a, const WorkTime* b) {
      return a->start.value_or(0) < b->start.value_or(0);
    });
    for (const WorkTime* w : times) {
      bool timed = w->start && w->end;
      std::string project;
      if (w->projectId)
        if (auto p = projectNames.find(*w->projectId); p != projectNames.end()) project = p->second;
      rows.push_back({date, weekday,
                      w->start ? XlsxCell(WorkTime::hm(*w->start)) : XlsxCell(std::monostate{}),
                      w->end ? XlsxCell(WorkTime::hm(*w->end)) : XlsxCell(std::monostate{}),
                      timed ? XlsxCell(w->breakMinutes) : XlsxCell(std::monostate{}),
                      roundHalfUp(w->workedHours(), 2), project, w->activity, notes});
      notes = std::monostate{};
    }
  }
  TimeAccount a = account(employee, first, last);
  rows.push_back({});
  rows.push_back(totalRow("Soll", a.target));
  rows.push_back(totalRow("Geleistet", a.worked));
  rows.push_back(totalRow("Angerechnet (Urlaub, Krankheit)", a.credited));
  rows.push_back(totalRow("Saldo", a.balance()));
  return rows;
}

// --- Staff to-dos ---

std::vector<Todo> staffTodos(const Staff& staff, const std::vector<Employee>& employees,
                             const LocalDateTime& now) {
  const Date today = _day(now);
  const Date monthStart{today.year, today.month, 1};
  const Date previousEnd = monthStart.addDays(-1);
  std::vector<Todo> out;
  auto add = [&](const Employee& e, const std::string& text) {
    Todo t;
    t.kind = TodoKind::staff;
    t.text = e.name + ": " + text;
    out.push_back(std::move(t));
  };
  for (const Employee& e : employees) {
    if (!e.activeOn(today) && !(e.exitDate && today.addDays(-35) < *e.exitDate)) continue;

    for (const Absence& a : e.absences) {
      if (a.approved || a.to < today) continue;
      add(e, std::string(label(a.kind)) + " " + dateDe(a.from) +
                 (a.to != a.from ? " bis " + dateDe(a.to) : "") + " beantragt, nicht genehmigt");
    }

    if (e.activeOn(previousEnd) && !e.payslips.empty() &&
        std::none_of(e.payslips.begin(), e.payslips.end(), [&](const Payslip& p) {
          return p.year == previousEnd.year && p.month == previousEnd.month;
        }))
      add(e, "Lohnabrechnung " + fmt::format("{:02d}/{}", previousEnd.month, previousEnd.year) +
                 " fehlt");

    std::vector<StaffIssue> issues = staff.check(e, monthStart, today);
    std::erase_if(issues, [](const StaffIssue& i) { return i.kind == StaffIssueKind::data; });
    if (issues.size() == 1) {
      add(e, issues.front().text());
    } else if (issues.size() > 1) {
      std::vector<StaffIssueKind> kinds;
      for (const StaffIssue& i : issues)
        if (std::find(kinds.begin(), kinds.end(), i.kind) == kinds.end()) kinds.push_back(i.kind);
      std::string labels;
      for (StaffIssueKind k : kinds) labels += (labels.empty() ? "" : ", ") + std::string(label(k));
      add(e, std::to_string(issues.size()) + " Hinweise zu Arbeitszeit, Lohn oder Urlaub (" +
                 labels + ")");
    }

    if (e.exitDate && !(*e.exitDate < today) && !(today.addDays(30) < *e.exitDate)) {
      VacationAccount v = staff.vacation(e, e.exitDate->year, today);
      add(e, "Austritt am " + dateDe(*e.exitDate) + ", Resturlaub " + fmtQtyDe(v.remaining(), 1) +
                 " Tage (gewähren oder abgelten, BUrlG § 7 Abs. 4), Abmeldung an die "
                 "Lohnbuchhaltung");
    }
  }
  return out;
}

}  // namespace korvane
