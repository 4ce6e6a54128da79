/*
 * Converts staff records to and from JSON and derives worked hours, daily hours, payslip cost and
 * employment periods from them. Reading is lenient for dates and decimals, which fall back to
 * today, a default or no value, but strict for the shape of "workDays" and "carryOver", where a
 * wrong type throws. An Employee nests its work times, absences and payslips through readList and
 * listJson, while TimeMonth carries the same WorkTime entries separately under an employee's id
 * and a month. Writers leave out empty or default values only where the matching reader restores
 * them.
 */
#include "core/src/model/staff.h"

#include <fmt/format.h>

#include <charconv>

#include <algorithm>

#include "core/src/base/decimal_int.h"
#include "core/src/base/errors.h"
#include "core/src/base/json_lenient.h"
#include "core/src/base/money.h"
#include "core/src/model/staff_inspections_record.h"

namespace korvane {
namespace {

// Staff values are read leniently: an unparsable decimal or date is no value.
std::optional<Decimal> lenientDec(const Json& map, std::string_view key) {
  const Json& v = field(map, key);
  Decimal d;
  if (v.is_string() && Decimal::tryParse(v.get_ref<const std::string&>(), d)) return d;
  // A JSON number is parsed from its printed text and not from the double, so 7.7 stays exactly
  // 7.7 and picks up no binary rounding digits.
  if (v.is_number() && Decimal::tryParse(v.dump(), d)) return d;
  return std::nullopt;
}

// A missing or unreadable date reads as today.
Date dateOrToday(const Json& map, std::string_view key) {
  auto d = staff_json::_date(field(map, key));
  return d ? *d : Date::today();
}

// "id" missing or null gives a new identifier.
std::string readId(const Json& map) {
  auto id = readOptText(map, "id");
  return id ? *id : newId();
}

// Drops an empty text, which readText turns back into an empty text. The overload for optional
// text drops only a missing value, so a text that is present but empty is still written.
void putText(Json& j, const char* key, const std::string& v) {
  if (!v.empty()) j[key] = v;
}
void putText(Json& j, const char* key, const std::optional<std::string>& v) {
  if (v) j[key] = *v;
}
void putDec(Json& j, const char* key, const std::optional<Decimal>& v) {
  if (v) j[key] = decJson(*v);
}

// numerator / denominator, cut toward zero to four decimals.
Decimal cutTo4(const Decimal& numerator, std::int64_t denominator) {
  // Works on whole numbers so that nothing is rounded on the way: the scaling to four decimals
  // comes before the division, or the decimals would be lost. 470 minutes over 60 give 4700000 /
  // 60 = 78333, so 7.8333. 38.5 over 5 has mantissa 385 and scale 1, so 3850000 / 50 = 77000,
  // normalized to 7.7. The denominator must not be zero; dailyHours checks this before calling.
  DecimalInt scaleUp = boost::multiprecision::pow(DecimalInt(10), 4);
  DecimalInt scaleDown = boost::multiprecision::pow(DecimalInt(10), numerator.scale());
  DecimalInt q = mantissaOf(numerator) * scaleUp / (scaleDown * denominator);
  return decimalOf(q, 4).normalized();
}

// Missing or null means Monday to Friday, but an empty list is kept as empty, and dailyHours then
// gives zero. An element that is not a whole number rejects the whole record instead of being
// skipped.
std::vector<std::int64_t> readWorkDays(const Json& map) {
  const Json& v = field(map, "workDays");
  if (v.is_null()) return {1, 2, 3, 4, 5};
  if (!v.is_array()) throw TypeError("Feld \"workDays\" ist keine Liste");
  std::vector<std::int64_t> out;
  for (const Json& e : v) {
    if (!e.is_number_integer()) throw TypeError("Element von \"workDays\" ist keine ganze Zahl");
    out.push_back(e.get<std::int64_t>());
  }
  return out;
}

// Stricter than lenientDec: a bad year or amount throws, so a carried-over balance can't vanish
// unnoticed.
std::map<std::int64_t, Decimal> readCarryOver(const Json& map) {
  const Json& v = field(map, "carryOver");
  std::map<std::int64_t, Decimal> out;
  if (v.is_null()) return out;
  if (!v.is_object()) throw TypeError("Feld \"carryOver\" ist keine Map");
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string& k = it.key();
    std::int64_t year = 0;
    auto [end, ec] = std::from_chars(k.data(), k.data() + k.size(), year);
    // The whole key has to be consumed: "2025" passes, while "2025a", an empty key or a number
    // beyond 64 bits throws.
    if (ec != std::errc() || end != k.data() + k.size())
      throw FormatError(k + " is not a valid format");
    const Json& d = it.value();
    if (!d.is_string() && !d.is_number()) throw FormatError(d.dump() + " is not a valid format");
    out[year] = Decimal::parse(d.is_string() ? d.get<std::string>() : d.dump());
  }
  return out;
}

}  // namespace

// A UTC time is moved to local time before the time of day is dropped; the other order could give
// the neighbouring day around midnight.
Date _day(const LocalDateTime& date) { return (date.isUtc() ? date.toLocal() : date).date(); }

// --- WorkTime ---

WorkTime WorkTime::fromJson(const Json& map) {
  WorkTime w;
  w.id = readId(map);
  w.date = dateOrToday(map, "date");
  w.start = readOptInt(map, "start");
  w.end = readOptInt(map, "end");
  w.breakMinutes = readInt(map, "break", 0);
  w.hours = lenientDec(map, "hours");
  w.projectId = readOptText(map, "projectId");
  w.activity = readText(map, "activity");
  w.note = readText(map, "note");
  w.docId = readOptText(map, "docId");
  return w;
}

// "start" and "end" are written as null when unset, whereas the other optional values are left
// out.
Json WorkTime::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["date"] = Json(date.toIso());
  j["start"] = start ? Json(*start) : Json(nullptr);
  j["end"] = end ? Json(*end) : Json(nullptr);
  j["break"] = breakMinutes;
  putDec(j, "hours", hours);
  putText(j, "projectId", projectId);
  putText(j, "activity", activity);
  putText(j, "note", note);
  putText(j, "docId", docId);
  return j;
}

Decimal WorkTime::workedHours() const {
  if (start && end) {
    // An end at or before the start belongs to the next day, so a day's 1440 minutes are added.
    // From 22:00 (1320) to 06:00 (360) is 360 + 1440 - 1320 = 480 minutes; less a break of 30 that
    // leaves 450, or 7.5 hours. Equal times count as a full 24 hours.
    std::int64_t span = *end > *start ? *end - *start : *end + 1440 - *start;
    return cutTo4(Decimal(span - breakMinutes), 60);
  }
  // Stored hours count only when a clock time is missing, and the break is not taken off them.
  return hours ? *hours : Decimal();
}

// Clock times on the wall: a daylight-saving change does not move them.
std::optional<LocalDateTime> WorkTime::startAt() const {
  if (!start) return std::nullopt;
  return LocalDateTime(date, 0, static_cast<int>(*start));
}

// Needs the start as well, since only the comparison with it tells whether the end falls on the
// next day. The rule has to stay the same as in workedHours: 22:00 to 06:00 gives minute 1800
// counted from midnight of the entry's date.
std::optional<LocalDateTime> WorkTime::endAt() const {
  if (!start || !end) return std::nullopt;
  std::int64_t minutes = *end > *start ? *end : *end + 1440;
  return LocalDateTime(date, 0, static_cast<int>(minutes));
}

std::optional<std::int64_t> WorkTime::parseHm(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(kSpace) - first + 1);
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t sep = text.find_first_of(":.");
  // The separator must follow one or two hour digits; a text without one gives npos and fails here
  // too.
  if (sep != 1 && sep != 2) return std::nullopt;
  // Exactly two minute digits are required, so "7:5" is refused. This check also keeps the reads
  // at sep + 1 and sep + 2 inside the text.
  if (text.size() != sep + 3) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (i != sep && !digit(text[i])) return std::nullopt;
  int h = text[0] - '0';
  if (sep == 2) h = h * 10 + (text[1] - '0');
  int m = (text[sep + 1] - '0') * 10 + (text[sep + 2] - '0');
  if (h > 24 || m >= 60) return std::nullopt;
  return h * 60 + m;
}

// Hours are not wrapped at midnight: 1440 gives 24:00 and 1800 gives 30:00.
std::string WorkTime::hm(std::int64_t minutes) {
  return fmt::format("{:02d}:{:02d}", minutes / 60, minutes % 60);
}

// --- Absence ---

Absence Absence::fromJson(const Json& map) {
  Absence a;
  a.id = readId(map);
  a.kind = readEnumOr(kAbsenceKinds, map, "kind", AbsenceKind::other);
  a.from = dateOrToday(map, "from");
  auto to = staff_json::_date(field(map, "to"));
  // Without a readable last day the absence covers just its first day, so "from" has to be read
  // before this.
  a.to = to ? *to : a.from;
  a.halfDay = readBool(map, "halfDay", false);
  a.note = readText(map, "note");
  a.approved = readBool(map, "approved", true);
  return a;
}

// halfDay is written only when true and approved only when false, the opposites of the defaults in
// fromJson. Changing a default there would change the meaning of records already written.
Json Absence::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["kind"] = name(kind);
  j["from"] = Json(from.toIso());
  j["to"] = Json(to.toIso());
  if (halfDay) j["halfDay"] = true;
  putText(j, "note", note);
  if (!approved) j["approved"] = false;
  return j;
}

// --- Payslip ---

Payslip Payslip::fromJson(const Json& map) {
  Payslip p;
  p.id = readId(map);
  p.year = readInt(map, "year", Date::today().year);
  p.month = readInt(map, "month", 1);
  // Gross falls back to zero because it is not optional; the other amounts stay unset, which keeps
  // "not known" apart from a real zero.
  auto gross = lenientDec(map, "gross");
  p.gross = gross ? *gross : Decimal();
  p.net = lenientDec(map, "net");
  p.payout = lenientDec(map, "payout");
  p.employerCosts = lenientDec(map, "employerCosts");
  p.incomeTax = lenientDec(map, "incomeTax");
  p.socialEmployee = lenientDec(map, "socialEmployee");
  p.hours = lenientDec(map, "hours");
  p.expenseId = readOptText(map, "expenseId");
  p.note = readText(map, "note");
  return p;
}

Json Payslip::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["year"] = year;
  j["month"] = month;
  j["gross"] = decJson(gross);
  putDec(j, "net", net);
  putDec(j, "payout", payout);
  putDec(j, "employerCosts", employerCosts);
  putDec(j, "incomeTax", incomeTax);
  putDec(j, "socialEmployee", socialEmployee);
  putDec(j, "hours", hours);
  putText(j, "expenseId", expenseId);
  putText(j, "note", note);
  return j;
}

std::string Payslip::period() const { return fmt::format("{:02d}/{}", month, year); }

// Employer costs that are not set count as zero, leaving the gross alone.
Decimal Payslip::totalCost() const { return gross + (employerCosts ? *employerCosts : Decimal()); }

// --- Employee ---

Employee Employee::fromJson(const Json& map) {
  Employee e;
  e.id = readId(map);
  e.name = readText(map, "name");
  e.personnelNumber = readText(map, "personnelNumber");
  e.position = readText(map, "position");
  e.email = readText(map, "email");
  e.phone = readText(map, "phone");
  e.notes = readText(map, "notes");
  // The fallback is "other", although an Employee built in code starts as fullTime.
  e.type = readEnumOr(kEmploymentTypes, map, "type", EmploymentType::other);
  e.entryDate = staff_json::_date(field(map, "entryDate"));
  e.exitDate = staff_json::_date(field(map, "exitDate"));
  auto weekly = lenientDec(map, "weeklyHours");
  e.weeklyHours = weekly ? *weekly : Decimal(40);
  e.workDays = readWorkDays(map);
  e.vacationDays = readInt(map, "vacationDays", 30);
  e.carryOver = readCarryOver(map);
  e.monthlySalary = lenientDec(map, "monthlySalary");
  e.hourlyWage = lenientDec(map, "hourlyWage");
  e.hourlyCost = lenientDec(map, "hourlyCost");
  e.supplierName = readText(map, "supplierName");
  e.times = readList<WorkTime>(map, "times");
  e.absences = readList<Absence>(map, "absences");
  e.payslips = readList<Payslip>(map, "payslips");
  return e;
}

Json Employee::toJson() const { return json(true); }

Json Employee::masterJson() const { return json(false); }

// Shared by toJson and masterJson, so both forms differ only in "times". A record from masterJson
// therefore reads back with an empty list of times, which must come from the TimeMonth records.
Json Employee::json(bool withTimes) const {
  Json j = Json::object();
  j["id"] = id;
  j["name"] = name;
  j["personnelNumber"] = personnelNumber;
  j["position"] = position;
  j["email"] = email;
  j["phone"] = phone;
  // Qualified because the member "name" hides the free function of that name here.
  j["type"] = korvane::name(type);
  j["entryDate"] = staff_json::_iso(entryDate);
  j["exitDate"] = staff_json::_iso(exitDate);
  j["weeklyHours"] = decJson(weeklyHours);
  j["workDays"] = workDays;
  j["vacationDays"] = vacationDays;
  Json carry = Json::object();
  // JSON object keys are text, so years are written as decimal digits, the form readCarryOver
  // parses.
  for (const auto& [year, days] : carryOver) carry[std::to_string(year)] = decJson(days);
  j["carryOver"] = carry;
  putDec(j, "monthlySalary", monthlySalary);
  putDec(j, "hourlyWage", hourlyWage);
  putDec(j, "hourlyCost", hourlyCost);
  putText(j, "supplierName", supplierName);
  putText(j, "notes", notes);
  if (withTimes) j["times"] = listJson(times);
  j["absences"] = listJson(absences);
  j["payslips"] = listJson(payslips);
  return j;
}

Decimal Employee::dailyHours() const {
  // Guards the division in cutTo4 against a zero denominator.
  if (workDays.empty()) return Decimal();
  return cutTo4(weeklyHours, static_cast<std::int64_t>(workDays.size()));
}

// A missing entry or exit date leaves that side open, so an employee with neither is active on
// every day.
bool Employee::activeOn(const Date& day) const {
  if (entryDate && day < *entryDate) return false;
  return !exitDate || day <= *exitDate;
}

// --- TimeMonth ---

TimeMonth TimeMonth::fromJson(const Json& map) {
  TimeMonth m;
  m.employeeId = readText(map, "employeeId");
  // The id is half of the record's key, so unlike other texts it may not be empty.
  if (m.employeeId.empty()) throw TypeError("Feld \"employeeId\" fehlt");
  m.month = readText(map, "month");
  m.times = readList<WorkTime>(map, "times");
  return m;
}

Json TimeMonth::toJson() const {
  Json j = Json::object();
  j["employeeId"] = employeeId;
  j["month"] = month;
  j["times"] = listJson(times);
  return j;
}

// Zero padding gives fixed-width text, so months with four-digit years sort by date when compared
// as text.
std::string TimeMonth::monthOf(const Date& day) {
  return fmt::format("{:04d}-{:02d}", day.year, day.month);
}

std::string TimeMonth::key(const std::string& employeeId, const std::string& month) {
  return employeeId + "/" + month;
}

// --- TimeEntry ---

TimeEntry TimeEntry::fromJson(const Json& map) {
  TimeEntry t;
  t.id = readId(map);
  t.date = dateOrToday(map, "date");
  auto hours = lenientDec(map, "hours");
  // Hours are not optional here, unlike in WorkTime: unreadable ones become zero and toJson always
  // writes them.
  t.hours = hours ? *hours : Decimal();
  t.person = readText(map, "person");
  t.activity = readText(map, "activity");
  t.note = readText(map, "note");
  t.source = readText(map, "source");
  t.docId = readOptText(map, "docId");
  return t;
}

Json TimeEntry::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["date"] = Json(date.toIso());
  j["hours"] = decJson(hours);
  putText(j, "person", person);
  putText(j, "activity", activity);
  putText(j, "note", note);
  putText(j, "source", source);
  putText(j, "docId", docId);
  return j;
}

}  // namespace korvane
