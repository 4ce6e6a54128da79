// Staff routes.

#include <fmt/format.h>

#include <cmath>

#include "api/src/local_api.h"
#include "core/src/base/errors.h"
#include "core/src/base/regex.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "core/src/staff/staff_payroll.h"
#include "data/src/store.h"

namespace korvane::api {

namespace {

ApiReply noEmployee() { return ApiReply::error(404, "Mitarbeiter nicht gefunden"); }

// The store's own lookup by key comes first; names are compared, ignoring case, just when it finds
// nothing, and among equal names the first in the list wins. The result points into the store's
// list, and null makes the caller answer with noEmployee.
Employee* employeeOf(Store& s, const std::string& key) {
  if (Employee* e = s.employee(key)) return e;
  const std::string lower = lowerText(key);
  for (Employee& e : s.employees)
    if (lowerText(e.name) == lower) return &e;
  return nullptr;
}

// An empty cell becomes null, and a decimal becomes text so that its digits never pass through a
// double. payrollReport also sends column titles through here and reads them back as strings, so
// an empty title cell would throw there.
Json cellText(const XlsxCell& cell) {
  return std::visit(
      [](const auto& v) -> Json {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>)
          return nullptr;
        else if constexpr (std::is_same_v<V, std::string>)
          return v;
        else if constexpr (std::is_same_v<V, Decimal>)
          return v.toString();
        else
          return fmt::format("{}", v);
      },
      cell);
}

// A JSON number cut to an integer.
std::int64_t wholeOf(const Json& v, const char* key) {
  if (!v.is_number()) throw FormatError(std::string(key) + " muss eine Zahl sein");
  // The fraction is cut towards zero: 2.9 gives 2 and -2.9 gives -2. The finite and size tests
  // must come before the cast, because casting a double that std::int64_t cannot hold is
  // undefined.
  if (v.is_number_float()) {
    const double d = std::trunc(v.get<double>());
    if (!std::isfinite(d) || std::fabs(d) > 1e15) throw FormatError(std::string(key) + " ungültig");
    return static_cast<std::int64_t>(d);
  }
  // The parser stores a non-negative integer as unsigned, and one above the signed range would
  // turn negative in the get below.
  if (v.is_number_unsigned() && v.get<std::uint64_t>() > 1'000'000'000'000'000ull)
    throw FormatError(std::string(key) + " ungültig");
  return v.get<std::int64_t>();
}

ApiReply listEmployees(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::personnelRead)) return ApiReply::error(403, kNoPersonnelRight);
  // The year selects the payslips and the vacation balance, while the hourly cost is asked for
  // without it. A missing or unreadable "jahr" means the current year.
  const int year = _yearParam(call.query, "jahr").value_or(Date::today().year);
  const Staff staff = s.staff();
  Json out = Json::array();
  for (const Employee& e : s.employees) {
    Json slips = Json::array();
    for (const Payslip& p : e.payslips) {
      if (p.year != year) continue;
      // The payout takes precedence over the net pay; with neither recorded, "auszahlung" is null.
      const auto paid = p.payout ? p.payout : p.net;
      slips.push_back(Json{
          {"monat", p.period()}, {"brutto", p.gross.toString()}, {"auszahlung", _decJson(paid)}});
    }
    out.push_back(Json{{"id", e.id},
                       {"name", e.name},
                       {"personalnummer", e.personnelNumber},
                       {"art", name(e.type)},
                       {"eintritt", e.entryDate ? Json(_ymd(*e.entryDate)) : Json(nullptr)},
                       {"austritt", e.exitDate ? Json(_ymd(*e.exitDate)) : Json(nullptr)},
                       {"urlaubRest", staff.vacation(e, year).remaining().toString()},
                       {"stundensatz", _decJson(staff.hourlyCost(e))},
                       {"lohnabrechnungen", slips}});
  }
  return {.value = out};
}

ApiReply payrollReport(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::personnelRead)) return ApiReply::error(403, kNoPersonnelRight);
  // Without a usable "monat", a day in January 2025 gives 2025 * 12 + 0 - 1 = 24299, which the
  // division below turns into the year 2024 and the month 24299 - 24288 + 1 = 12.
  const Date today = Date::today();
  // The month asked for, without a range test (month 13 is January of the
  // next year, month 0 December of the one before); another form gives the
  // month before today's.
  std::int64_t months = today.year * 12LL + (today.month - 1) - 1;
  static const Regex kMonth(R"(^(\d{4})-(\d{1,2})$)", Regex::kDollarEndOnly);
  if (const std::string* text = _param(call.query, "monat"))
    if (auto m = kMonth.search(*text))
      months = *wholeNumber(*m->groups[1]) * 12 + *wholeNumber(*m->groups[2]) - 1;
  // Floored, so that month 0 of the year 0 is December of the year before.
  const int year = static_cast<int>(months >= 0 ? months / 12 : (months - 11) / 12);
  const int month = static_cast<int>(months - year * 12LL) + 1;
  const std::vector<Employee> all(s.employees.begin(), s.employees.end());
  const PayrollReport report = PayrollReport::build(s.staff(), all, year, month);
  const StaffRows rows = report.rows();
  Json lines = Json::array();
  // Row 0 holds the column titles, which become the keys of each line. Cells beyond the last title
  // have no key and are dropped, and of two columns with the same title the later one would
  // overwrite the earlier.
  for (std::size_t r = 1; r < rows.size(); ++r) {
    Json line = Json::object();
    for (std::size_t c = 0; c < rows[r].size() && c < rows[0].size(); ++c)
      line[cellText(rows[0][c]).get<std::string>()] = cellText(rows[r][c]);
    lines.push_back(line);
  }
  const StaffRows absenceRows = report.absenceRows();
  Json absences = Json::array();
  // Absence rows stay plain arrays without keys, and their first row is left out of the reply.
  for (std::size_t r = 1; r < absenceRows.size(); ++r) {
    Json row = Json::array();
    for (const XlsxCell& cell : absenceRows[r]) row.push_back(cellText(cell));
    absences.push_back(row);
  }
  // The month is written from the computed values, not echoed: a request for "2024-13" is answered
  // with "2025-01".
  return {.value = Json{{"monat", fmt::format("{}-{:02d}", year, month)},
                        {"zeilen", lines},
                        {"abwesenheiten", absences},
                        {"mail", report.mailText(s.company()).first}}};
}

std::string textOf(const Json& body, const char* key, const char* byDefault = "",
                   TextKind kind = TextKind::line) {
  return _textOr(body, key, byDefault, kind);
}

// An absent or null date gives none, an unreadable one throws from _date, and a time of day in the
// text is dropped.
std::optional<Date> dateOf(const Json& body, const char* key) {
  auto d = _date(_get(body, key));
  if (!d) return std::nullopt;
  return d->date();
}

ApiReply createEmployee(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  const Json& body = _map(call.body);
  const std::string name(trimmedView(textOf(body, "name")));
  if (name.empty()) throw FormatError("name fehlt");
  const std::string lower = lowerText(name);
  // Names must differ by more than case, because employeeOf also finds people by name and would
  // reach just the first of two. The reply carries the id of the existing employee, so the caller
  // can go on with that one.
  for (const Employee& e : s.employees)
    if (lowerText(e.name) == lower)
      return {.status = 409, .value = Json{{"fehler", "Mitarbeiter gibt es schon"}, {"id", e.id}}};
  Employee e;
  e.name = name;
  const std::string art = textOf(body, "art");
  // "art" matches either the entry's name exactly or its label in any case. With no match, the
  // type that a new Employee starts with stays.
  for (const auto& entry : kEmploymentTypes)
    if (entry.name == art || lowerText(entry.label) == lowerText(art)) e.type = entry.value;
  e.personnelNumber = textOf(body, "personalnummer", "", TextKind::code);
  e.position = textOf(body, "taetigkeit");
  e.email = textOf(body, "email");
  e.phone = textOf(body, "telefon", "", TextKind::code);
  e.entryDate = dateOf(body, "eintritt");
  e.exitDate = dateOf(body, "austritt");
  e.weeklyHours = _decOf(body, "wochenstunden", Measure::hours).value_or(Decimal(40));
  // An absent or null list keeps the work days a new Employee starts with, while a given list
  // replaces them completely, so an empty one leaves no days.
  if (const Json& days = _get(body, "arbeitstage"); !days.is_null()) {
    if (!days.is_array()) throw FormatError("arbeitstage muss eine Liste sein");
    e.workDays.clear();
    for (const Json& d : days) e.workDays.push_back(wholeOf(d, "arbeitstage"));
  }
  if (const Json& v = _get(body, "urlaubstage"); !v.is_null())
    e.vacationDays = wholeOf(v, "urlaubstage");
  e.monthlySalary = _decOf(body, "gehalt", Measure::amount);
  e.hourlyWage = _decOf(body, "stundenlohn", Measure::price);
  e.hourlyCost = _decOf(body, "stundensatz", Measure::price);
  e.supplierName = textOf(body, "zahlungsname");
  e.notes = textOf(body, "notiz", "", TextKind::text);
  Employee& saved = s.saveEmployee(e, "angelegt über Schnittstelle");
  return {.status = 201, .value = Json{{"id", saved.id}, {"name", saved.name}}};
}

ApiReply recordPayslip(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  Employee* e = employeeOf(s, call.args[0]);
  if (!e) return noEmployee();
  const Json& body = _map(call.body);
  const Json& yearValue = _get(body, "jahr");
  const Json& monthValue = _get(body, "monat");
  if (yearValue.is_null()) throw FormatError("jahr fehlt");
  if (monthValue.is_null()) throw FormatError("monat fehlt");
  const std::int64_t year = wholeOf(yearValue, "jahr");
  const std::int64_t month = wholeOf(monthValue, "monat");
  // A month 13 would be stored as the period "13/2024".
  if (month < 1 || month > 12) throw FormatError("monat muss 1 bis 12 sein");
  // Just the JSON value true permits replacing; the text "true" or the number 1 counts as no.
  const Json& replace = _get(body, "ersetzen");
  const bool replacing = replace.is_boolean() && replace.get<bool>();
  const Payslip* existing = nullptr;
  // The comparison is made in 64 bits against the body's values, and the pointer leads into the
  // stored employee's own list.
  for (const Payslip& p : e->payslips)
    if (p.year == year && p.month == month) existing = &p;
  if (existing && !replacing)
    return {.status = 409,
            .value = Json{{"fehler", "Lohnabrechnung " + existing->period() + " ist schon erfasst"},
                          {"id", existing->id}}};
  auto gross = _decOf(body, "brutto", Measure::amount);
  if (!gross) throw FormatError("brutto fehlt");
  Payslip p;
  // Taking over the old id is what turns this into a replacement: the erase_if below removes the
  // slip with that id before the new one is added. The slip is rebuilt from the body alone, so an
  // amount the caller leaves out becomes empty and does not keep its old value.
  if (existing) p.id = existing->id;
  p.year = year;
  p.month = month;
  p.gross = *gross;
  p.net = _decOf(body, "netto", Measure::amount);
  p.payout = _decOf(body, "auszahlung", Measure::amount);
  p.employerCosts = _decOf(body, "arbeitgeberanteile", Measure::amount);
  p.incomeTax = _decOf(body, "lohnsteuer", Measure::amount);
  p.socialEmployee = _decOf(body, "svArbeitnehmer", Measure::amount);
  p.hours = _decOf(body, "stunden", Measure::hours);
  p.expenseId = _textOf(body, "ausgabe", TextKind::code);
  p.note = textOf(body, "notiz", "", TextKind::text);
  // Changes go into a copy that saveEmployee receives, so this function never edits the stored
  // employee itself and a save that throws leaves no half-made change from here.
  Employee next = *e;
  std::erase_if(next.payslips, [&](const Payslip& old) { return old.id == p.id; });
  next.payslips.push_back(p);
  Employee& saved =
      s.saveEmployee(next, "Lohnabrechnung " + p.period() + " über die Schnittstelle");
  // The save may have replaced the list that existing points into, so from here on it is tested
  // for null but not read.
  return {.status = existing ? 200 : 201,
          .value = Json{{"id", p.id}, {"mitarbeiter", saved.name}, {"monat", p.period()}}};
}

ApiReply recordTime(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  Employee* e = employeeOf(s, call.args[0]);
  if (!e) return noEmployee();
  const Json& body = _map(call.body);
  WorkTime t;
  auto day = dateOf(body, "datum");
  if (!day) throw FormatError("datum fehlt");
  t.date = *day;
  // Both times are optional and share one path: the member pointer says which field to fill, and
  // the third element is the complaint for an unreadable time.
  for (auto [key, field, text] : {std::tuple{"beginn", &WorkTime::start, "beginn als HH:MM"},
                                  std::tuple{"ende", &WorkTime::end, "ende als HH:MM"}}) {
    const auto v = _textOf(body, key, TextKind::code);
    if (!v) continue;
    auto minutes = WorkTime::parseHm(trimmedView(*v));
    if (!minutes) throw FormatError(text);
    t.*field = minutes;
  }
  if (const Json& v = _get(body, "pauseMinuten"); !v.is_null())
    t.breakMinutes = wholeOf(v, "pauseMinuten");
  t.hours = _decOf(body, "stunden", Measure::hours);
  if (auto v = _textOf(body, "projekt", TextKind::code)) t.projectId = std::move(*v);
  t.activity = textOf(body, "taetigkeit");
  // The worked hours decide whether the entry says enough: a total of zero or less is refused
  // before anything is saved. The same figure goes into the reply.
  const Decimal hours = t.workedHours();
  if (hours.sign() <= 0) throw FormatError("beginn/ende oder stunden angeben");
  Employee next = *e;
  next.times.push_back(t);
  s.saveEmployee(next, "Arbeitszeit über die Schnittstelle");
  return {.status = 201, .value = Json{{"id", t.id}, {"stunden", hours.toString()}}};
}

}  // namespace

// The segment in braces is what recordPayslip and recordTime read as call.args[0]; it may hold a
// key or a name, as employeeOf accepts both.
std::vector<Route> staffRoutes() {
  return {
      {17, "GET", {"mitarbeiter"}, listEmployees, nullptr, {"jahr"}},
      {18, "GET", {"mitarbeiter", "lohnmeldung"}, payrollReport, nullptr, {"monat"}},
      {19, "POST", {"mitarbeiter"}, createEmployee},
      {20, "POST", {"mitarbeiter", "{mitarbeiter}", "lohn"}, recordPayslip},
      {21, "POST", {"mitarbeiter", "{mitarbeiter}", "zeit"}, recordTime},
  };
}

}  // namespace korvane::api
