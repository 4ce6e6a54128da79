#include "core/src/staff/staff_payroll.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <memory>

#include "core/src/base/de_format.h"
#include "core/src/base/errors.h"
#include "core/src/base/money.h"
#include "core/src/base/text_case.h"
#include "core/src/staff/holidays.h"
#include "core/src/staff/staff_pdf.h"

namespace korvane {
namespace {

const XlsxCell kEmpty = std::monostate{};

// Whole days without decimals, half days with one: 3, 0,5.
std::string dayCount(const Decimal& days) {
  return days.isInteger() ? fmtQtyDe(days, 0) : fmtQtyDe(days, 1);
}

std::string hours2(const Decimal& v) { return fmtQtyDe(v, 2); }

std::optional<Date> within(const std::optional<Date>& d, const Date& from, const Date& to) {
  if (d && !(*d < from) && !(to < *d)) return d;
  return std::nullopt;
}

// Minutes of a span that fall into a window; all values are minutes on the
// wall clock since the epoch.
std::int64_t overlap(std::int64_t start, std::int64_t end, std::int64_t windowStart,
                     std::int64_t windowEnd) {
  std::int64_t a = std::max(start, windowStart), b = std::min(end, windowEnd);
  return b > a ? b - a : 0;
}

std::string entryExitText(const PayrollLine& l) {
  std::string out;
  if (l.entryInMonth) out = "Eintritt " + dateDe(*l.entryInMonth);
  if (l.exitInMonth) out += (out.empty() ? "" : ", ") + ("Austritt " + dateDe(*l.exitInMonth));
  return out;
}

std::string issueTexts(const PayrollLine& l) {
  std::string out;
  for (const StaffIssue& i : l.issues) out += (out.empty() ? "" : "; ") + i.text();
  return out;
}

std::string absenceDates(const PayrollAbsence& a) {
  return a.from == a.to ? dateDe(a.from) : dateDe(a.from) + " bis " + dateDe(a.to);
}

}  // namespace

PayrollReport PayrollReport::build(const Staff& staff, const std::vector<Employee>& employees,
                                   int year, int month) {
  // The local API passes numbers from outside.
  if (month < 1 || month > 12) throw ArgumentError("Monat muss zwischen 1 und 12 liegen.");
  if (year < 1 || year > 9999) throw ArgumentError("Jahr muss zwischen 1 und 9999 liegen.");
  PayrollReport report;
  report.year = year;
  report.month = month;
  const Date from{year, month, 1};
  const Date to{year, month, Date::daysInMonth(year, month)};
  for (const Employee& e : employees) {
    if ((e.entryDate && to < *e.entryDate) || (e.exitDate && *e.exitDate < from)) continue;
    PayrollLine l;
    l.employee = e;
    l.account = staff.account(e, from, to);

    std::optional<Date> firstTime;
    for (const WorkTime& w : e.times)
      if (w.date.year == year && !(to < w.date) && (!firstTime || w.date < *firstTime))
        firstTime = w.date;
    if (firstTime) {
      Date yearStart{firstTime->year, firstTime->month, 1};
      if (e.entryDate && yearStart < *e.entryDate) yearStart = *e.entryDate;
      l.yearBalance = staff.account(e, yearStart, to).balance();
    }

    for (const Absence& a : e.absences) {
      if (!a.approved || a.to < from || to < a.from) continue;
      l.absences.push_back({a.kind, std::max(a.from, from), std::min(a.to, to),
                            staff.absenceDays(e, a, from, to), a.halfDay, a.note});
    }
    std::stable_sort(
        l.absences.begin(), l.absences.end(),
        [](const PayrollAbsence& a, const PayrollAbsence& b) { return a.from < b.from; });

    PremiumHours premium = premiumHours(e, from, to, staff.state);
    l.sundayHours = premium.sunday;
    l.holidayHours = premium.holiday;
    l.nightHours = premium.night;
    l.vacationLeft = staff.vacation(e, year, to.addDays(1)).remaining();
    l.issues = staff.check(e, from, to);
    std::erase_if(l.issues, [](const StaffIssue& i) { return i.kind == StaffIssueKind::data; });
    l.entryInMonth = within(e.entryDate, from, to);
    l.exitInMonth = within(e.exitDate, from, to);
    report.lines.push_back(std::move(l));
  }
  // Byte order of UTF-8 is code point order: Zoller before Ömer.
  std::vector<std::pair<std::string, std::size_t>> keys;
  for (std::size_t i = 0; i < report.lines.size(); ++i)
    keys.emplace_back(lowerText(report.lines[i].employee.name), i);
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<PayrollLine> sorted;
  sorted.reserve(keys.size());
  for (const auto& [key, i] : keys) sorted.push_back(std::move(report.lines[i]));
  report.lines = std::move(sorted);
  return report;
}

PremiumHours PayrollReport::premiumHours(const Employee& employee, const Date& from, const Date& to,
                                         std::string_view state) {
  std::map<int, std::shared_ptr<const HolidayTable>> tables;
  auto isHoliday = [&](const Date& day) {
    auto& table = tables[day.year];
    if (!table) table = Holidays::of(day.year, state);
    return table->contains(day);
  };
  Decimal sunday, holiday, night;
  for (const WorkTime& w : employee.times) {
    if (w.date < from || to < w.date) continue;
    if (!w.start || !w.end) {
      Decimal h = w.workedHours();
      if (w.date.weekday() == 7) sunday += h;
      if (isHoliday(w.date)) holiday += h;
      continue;
    }
    const std::int64_t midnight = w.date.days() * 1440;
    const std::int64_t start = midnight + *w.start;
    const std::int64_t span = *w.end > *w.start ? *w.end - *w.start : *w.end + 1440 - *w.start;
    const std::int64_t end = start + span;
    const Decimal share = exactOrCut(w.workedHours(), span, 8);
    std::int64_t sundayMinutes = 0, holidayMinutes = 0, nightMinutes = 0;
    auto dayOf = [](std::int64_t minute) {
      return minute >= 0 ? minute / 1440 : -((-minute + 1439) / 1440);
    };
    for (std::int64_t d = dayOf(start); d <= dayOf(end); ++d) {
      const std::int64_t dayStart = d * 1440;
      const Date day = Date::fromDays(d);
      const std::int64_t h = overlap(start, end, dayStart, dayStart + 1440);
      if (h > 0 && day.weekday() == 7) sundayMinutes += h;
      if (h > 0 && isHoliday(day)) holidayMinutes += h;
      nightMinutes += overlap(start, end, dayStart, dayStart + 360) +
                      overlap(start, end, dayStart + 1200, dayStart + 1440);
    }
    sunday += Decimal(sundayMinutes) * share;
    holiday += Decimal(holidayMinutes) * share;
    night += Decimal(nightMinutes) * share;
  }
  return {roundHalfUp(sunday, 2), roundHalfUp(holiday, 2), roundHalfUp(night, 2)};
}

StaffRows PayrollReport::rows() const {
  StaffRows out;
  out.push_back({"Pers.-Nr.",
                 "Name",
                 "Beschäftigung",
                 "Eintritt/Austritt",
                 "Arbeitstage",
                 "Soll (h)",
                 "Geleistet (h)",
                 "Angerechnet (h)",
                 "Saldo Monat (h)",
                 "Saldo Jahr (h)",
                 "Urlaub (Tage)",
                 "Krank (Tage)",
                 "Sonstige Abwesenheit (Tage)",
                 "Resturlaub (Tage)",
                 "Sonntag (h)",
                 "Feiertag (h)",
                 "Nacht 20-6 Uhr (h)",
                 "Stundenlohn",
                 "Zu bezahlende Stunden",
                 "Brutto aus Stunden",
                 "Hinweise"});
  for (const PayrollLine& l : lines) {
    const Employee& e = l.employee;
    const TimeAccount& a = l.account;
    const bool hourly = l.hourlyPaid();
    out.push_back({e.personnelNumber,
                   e.name,
                   std::string(label(e.type)),
                   entryExitText(l),
                   a.workdays,
                   a.target,
                   a.worked,
                   a.credited,
                   a.balance(),
                   l.yearBalance ? XlsxCell(*l.yearBalance) : kEmpty,
                   a.vacation,
                   a.sick,
                   a.otherAbsence,
                   l.vacationLeft,
                   l.sundayHours,
                   l.holidayHours,
                   l.nightHours,
                   hourly ? XlsxCell(*e.hourlyWage) : kEmpty,
                   hourly ? XlsxCell(l.paidHours()) : kEmpty,
                   hourly ? XlsxCell(roundHalfUp(l.paidHours() * *e.hourlyWage, 2)) : kEmpty,
                   issueTexts(l)});
  }
  return out;
}

StaffRows PayrollReport::absenceRows() const {
  StaffRows out;
  out.push_back({"Pers.-Nr.", "Name", "Art", "Von", "Bis", "Arbeitstage", "Bemerkung"});
  for (const PayrollLine& l : lines)
    for (const PayrollAbsence& a : l.absences)
      out.push_back({l.employee.personnelNumber, l.employee.name,
                     std::string(label(a.kind)) + (a.halfDay ? " (halber Tag)" : ""),
                     dateDe(a.from), dateDe(a.to), a.days, a.note});
  return out;
}

std::pair<std::string, std::string> PayrollReport::mailText(const CompanySettings& company) const {
  std::string body = "Guten Tag,\n\nanbei die Lohndaten für " + std::string(monthNameDe(month)) +
                     " " + std::to_string(year) + " (Excel und PDF).\n\n";
  for (const PayrollLine& l : lines) {
    std::vector<std::string> items;
    if (l.entryInMonth) items.push_back("Eintritt " + dateDe(*l.entryInMonth));
    if (l.exitInMonth) items.push_back("Austritt " + dateDe(*l.exitInMonth));
    if (l.hourlyPaid()) items.push_back(hours2(l.paidHours()) + " Stunden zu bezahlen");
    for (const PayrollAbsence& a : l.absences)
      items.push_back(std::string(label(a.kind)) + " " + absenceDates(a) + " (" + dayCount(a.days) +
                      (a.days == 1 ? " Tag" : " Tage") + ")");
    if (l.sundayHours > 0) items.push_back(hours2(l.sundayHours) + " h Sonntag");
    if (l.holidayHours > 0) items.push_back(hours2(l.holidayHours) + " h Feiertag");
    if (l.nightHours > 0) items.push_back(hours2(l.nightHours) + " h Nacht");
    std::string joined;
    for (const std::string& i : items) joined += (joined.empty() ? "" : ", ") + i;
    body +=
        "- " + l.employee.name + ": " + (joined.empty() ? "keine Besonderheiten" : joined) + "\n";
  }
  body += "\nViele Grüße\n";
  if (!company.contactName.empty()) body += company.contactName + "\n";
  body += company.name + "\n";
  return {body, title() + " " + company.name};
}

std::string PayrollReport::title() const {
  return "Lohnmeldung " + std::string(monthNameDe(month)) + " " + std::to_string(year);
}

std::string PayrollReport::fileBase() const {
  return fmt::format("Lohnmeldung_{}-{:02d}", year, month);
}

std::string payrollPdf(const PayrollReport& report, const CompanySettings& company,
                       const PdfResources& resources) {
  using staff_pdf::cell;
  constexpr double kSize = 7.5;
  const auto right = pdf::Align::right;
  pdf::Document doc = staff_pdf::landscape(resources);
  const std::string title = report.title();
  const std::string firm = company.name;
  doc.header([title, firm](const pdf::PageInfo&) {
    return pdf::column({pdf::text(title, {.size = 14, .bold = true}), pdf::text(firm, {.size = 9}),
                        pdf::spacer(8)});
  });
  const pdf::TableStyle style{.cellPadding = pdf::Insets::symmetric(1.5, 2.5),
                              .headerPadding = pdf::Insets::symmetric(2, 2.5),
                              .headerRule = 0.6,
                              .rowRule = 0.2,
                              .rowRuleColor = pdf::Color::rgb(0xBDBDBD)};

  pdf::Table main{.style = style};
  main.columns.push_back({.width = 44});
  main.columns.push_back({.flex = 3});
  const char* heads[] = {"Pers.-Nr.",   "Name",       "Soll",   "Geleistet", "Angerechnet",
                         "Saldo Monat", "Saldo Jahr", "Urlaub", "Krank",     "Sonst.",
                         "Resturlaub",  "So",         "Ft",     "Nacht",     "Std. bezahlt"};
  // Hours, then day counts, then the three premium columns, then hours paid.
  for (double w : {54, 54, 54, 54, 54, 48, 48, 48, 48, 36, 36, 36, 54})
    main.columns.push_back({.width = w});
  for (int i = 0; i < 15; ++i)
    main.header.push_back(cell(heads[i], kSize, true, i >= 2 ? right : pdf::Align::left));
  for (const PayrollLine& l : report.lines) {
    const TimeAccount& a = l.account;
    const std::string texts[] = {l.employee.personnelNumber,
                                 l.employee.name,
                                 hours2(a.target),
                                 hours2(a.worked),
                                 hours2(a.credited),
                                 hours2(a.balance()),
                                 l.yearBalance ? hours2(*l.yearBalance) : "",
                                 dayCount(a.vacation),
                                 dayCount(a.sick),
                                 dayCount(a.otherAbsence),
                                 dayCount(l.vacationLeft),
                                 hours2(l.sundayHours),
                                 hours2(l.holidayHours),
                                 hours2(l.nightHours),
                                 l.hourlyPaid() ? hours2(l.paidHours()) : ""};
    std::vector<pdf::BlockPtr> cells;
    for (int i = 0; i < 15; ++i)
      cells.push_back(cell(texts[i], kSize, false, i >= 2 ? right : pdf::Align::left));
    main.rows.push_back(std::move(cells));
  }
  doc.add(pdf::table(std::move(main)));
  doc.add(pdf::spacer(4));
  doc.add(pdf::text(
      "Stunden in h, Abwesenheiten in Arbeitstagen. So/Ft/Nacht: Stunden an Sonn- und Feiertagen "
      "und zwischen 20 und 6 Uhr (§ 3b EStG), Pause anteilig abgezogen. Saldo Jahr: ab dem Monat "
      "der ersten erfassten Zeit im Jahr. Zuschlagssätze und Sonderfälle wie 24./31.12. prüft die "
      "Lohnabrechnung.",
      {.size = 6.5}));

  const StaffRows absences = report.absenceRows();
  if (absences.size() > 1) {
    doc.add(pdf::spacer(14));
    doc.add(pdf::text("Abwesenheiten", {.size = 10, .bold = true}));
    doc.add(pdf::spacer(4));
    pdf::Table t{.columns = {{.width = 44},
                             {.flex = 2},
                             {.flex = 2},
                             {.width = 58},
                             {.width = 58},
                             {.width = 58},
                             {.flex = 3}},
                 .style = style};
    auto text = [](const XlsxCell& c) {
      if (const auto* d = std::get_if<Decimal>(&c)) return dayCount(*d);
      return staff_pdf::cellText(c);
    };
    for (std::size_t c = 0; c < absences[0].size(); ++c)
      t.header.push_back(
          cell(text(absences[0][c]), kSize, true, c == 5 ? right : pdf::Align::left));
    for (std::size_t r = 1; r < absences.size(); ++r) {
      std::vector<pdf::BlockPtr> cells;
      for (std::size_t c = 0; c < absences[r].size(); ++c)
        cells.push_back(
            cell(text(absences[r][c]), kSize, false, c == 5 ? right : pdf::Align::left));
      t.rows.push_back(std::move(cells));
    }
    doc.add(pdf::table(std::move(t)));
  }

  std::vector<std::string> notes;
  for (const PayrollLine& l : report.lines) {
    if (l.entryInMonth) notes.push_back(l.employee.name + ": Eintritt " + dateDe(*l.entryInMonth));
    if (l.exitInMonth) notes.push_back(l.employee.name + ": Austritt " + dateDe(*l.exitInMonth));
    for (const StaffIssue& i : l.issues) notes.push_back(l.employee.name + ": " + i.text());
  }
  if (!notes.empty()) {
    doc.add(pdf::spacer(14));
    doc.add(pdf::text("Hinweise", {.size = 10, .bold = true}));
    doc.add(pdf::spacer(4));
    for (const std::string& n : notes)
      doc.add(pdf::row({{.block = pdf::text("•", {.size = kSize}), .width = 10},
                        {.block = pdf::text(n, {.size = kSize})}}));
  }
  return doc.renderPdf({.title = title, .author = company.name});
}

}  // namespace korvane
