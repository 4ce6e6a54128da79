#include "core/src/staff/holidays.h"

#include <climits>
#include <map>
#include <mutex>

namespace korvane {
namespace {

struct StateName {
  std::string_view name;
  std::string_view code;
};

constexpr StateName kStates[] = {
    {"Baden-Württemberg", "BW"},
    {"Bayern", "BY"},
    {"Berlin", "BE"},
    {"Brandenburg", "BB"},
    {"Bremen", "HB"},
    {"Hamburg", "HH"},
    {"Hessen", "HE"},
    {"Mecklenburg-Vorpommern", "MV"},
    {"Niedersachsen", "NI"},
    {"Nordrhein-Westfalen", "NW"},
    {"Rheinland-Pfalz", "RP"},
    {"Saarland", "SL"},
    {"Sachsen", "SN"},
    {"Sachsen-Anhalt", "ST"},
    {"Schleswig-Holstein", "SH"},
    {"Thüringen", "TH"},
};

// Where and when a rule holds: a state code ("*" for every state) and the
// first and last year.
struct Scope {
  std::string_view code;
  int from = INT_MIN;
  int to = INT_MAX;
};

enum class Base { fixed, easter, repentance };

struct Rule {
  std::string_view name;
  Base base;
  int month = 0;   // fixed dates
  int day = 0;     // fixed dates
  int offset = 0;  // days after Easter Sunday
  std::vector<Scope> scopes;
};

const std::vector<Rule>& rules() {
  static const std::vector<Rule> kRules = {
      {"Neujahr", Base::fixed, 1, 1, 0, {{"*"}}},
      {"Heilige Drei Könige", Base::fixed, 1, 6, 0, {{"BW"}, {"BY"}, {"ST"}}},
      {"Internationaler Frauentag", Base::fixed, 3, 8, 0, {{"BE", 2019}, {"MV", 2023}}},
      {"Karfreitag", Base::easter, 0, 0, -2, {{"*"}}},
      {"Ostermontag", Base::easter, 0, 0, 1, {{"*"}}},
      {"Tag der Arbeit", Base::fixed, 5, 1, 0, {{"*"}}},
      // One-off days of remembrance, 75 and 80 years after the war's end.
      {"Tag der Befreiung", Base::fixed, 5, 8, 0, {{"BE", 2020, 2020}, {"BE", 2025, 2025}}},
      {"Christi Himmelfahrt", Base::easter, 0, 0, 39, {{"*"}}},
      {"Pfingstmontag", Base::easter, 0, 0, 50, {{"*"}}},
      {"Fronleichnam", Base::easter, 0, 0, 60, {{"BW"}, {"BY"}, {"HE"}, {"NW"}, {"RP"}, {"SL"}}},
      {"Mariä Himmelfahrt", Base::fixed, 8, 15, 0, {{"SL"}}},
      {"Weltkindertag", Base::fixed, 9, 20, 0, {{"TH", 2019}}},
      {"Tag der Deutschen Einheit", Base::fixed, 10, 3, 0, {{"*"}}},
      // 500 years of the Reformation made it a holiday everywhere in 2017.
      {"Reformationstag",
       Base::fixed,
       10,
       31,
       0,
       {{"BB"},
        {"MV"},
        {"SN"},
        {"ST"},
        {"TH"},
        {"HB", 2018},
        {"HH", 2018},
        {"NI", 2018},
        {"SH", 2018},
        {"*", 2017, 2017}}},
      {"Allerheiligen", Base::fixed, 11, 1, 0, {{"BW"}, {"BY"}, {"NW"}, {"RP"}, {"SL"}}},
      {"Buß- und Bettag", Base::repentance, 0, 0, 0, {{"SN"}}},
      {"1. Weihnachtstag", Base::fixed, 12, 25, 0, {{"*"}}},
      {"2. Weihnachtstag", Base::fixed, 12, 26, 0, {{"*"}}},
  };
  return kRules;
}

bool holds(const Rule& rule, int year, std::string_view code) {
  for (const Scope& s : rule.scopes)
    if ((s.code == "*" || s.code == code) && year >= s.from && year <= s.to) return true;
  return false;
}

// Day overflow is carried into the following months (E + 60 in a year with
// Easter on 20 April is 19 June).
Date plusDays(int year, int month, int day) {
  return Date::fromDays(Date{year, month, 1}.days() + day - 1);
}

std::shared_ptr<const HolidayTable> build(int year, std::string_view code) {
  const Date easter = Holidays::easter(year);
  std::vector<HolidayTable::Entry> entries;
  for (const Rule& rule : rules()) {
    if (!holds(rule, year, code)) continue;
    Date d;
    switch (rule.base) {
      case Base::fixed:
        d = Date{year, rule.month, rule.day};
        break;
      case Base::easter:
        d = plusDays(easter.year, easter.month, easter.day + rule.offset);
        break;
      case Base::repentance:
        d = Date{year, 11, 22};
        while (d.weekday() != 3) d = d.addDays(-1);
        break;
    }
    entries.emplace_back(d, std::string(rule.name));
  }
  return std::make_shared<const HolidayTable>(std::move(entries));
}

// The tables are shared by the screens' worker threads (PDFs), hence the
// lock. Years far from the present are computed afresh and not kept, so no
// caller can make the cache grow without bound.
constexpr int kCachedFrom = 1900;
constexpr int kCachedTo = 2300;

}  // namespace

const std::string* HolidayTable::nameOf(const Date& day) const {
  for (const Entry& e : entries_)
    if (e.first == day) return &e.second;
  return nullptr;
}

std::string Holidays::codeOf(std::string_view state) {
  for (const StateName& s : kStates)
    if (s.name == state) return std::string(s.code);
  return std::string(state);
}

std::shared_ptr<const HolidayTable> Holidays::of(int year, std::string_view state) {
  std::string code = codeOf(state);
  bool known = false;
  for (const StateName& s : kStates) known = known || s.code == code;
  // Every unknown text has the same table, so it is kept once.
  if (!known) code.clear();
  // The calendar types hold years 1 to 9999; no law is known outside them.
  if (year < 1 || year > 9999)
    return std::make_shared<const HolidayTable>(std::vector<HolidayTable::Entry>{});
  if (year < kCachedFrom || year > kCachedTo) return build(year, code);

  static std::mutex mutex;
  static std::map<std::pair<int, std::string>, std::shared_ptr<const HolidayTable>> cache;
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = cache[{year, code}];
  if (!slot) slot = build(year, code);
  return slot;
}

Date Holidays::easter(int year) {
  auto mod = [](int a, int b) { return ((a % b) + b) % b; };
  auto div = [&](int a, int b) { return (a - mod(a, b)) / b; };
  int a = mod(year, 19);
  int b = div(year, 100);
  int c = mod(year, 100);
  int d = div(b, 4);
  int e = mod(b, 4);
  int f = div(b + 8, 25);
  int g = div(b - f + 1, 3);
  int h = mod(19 * a + b - d - g + 15, 30);
  int i = div(c, 4);
  int k = mod(c, 4);
  int l = mod(32 + 2 * e + 2 * i - h - k, 7);
  int m = div(a + 11 * h + 22 * l, 451);
  int n = h + l - 7 * m + 114;
  return Date{year, div(n, 31), mod(n, 31) + 1};
}

bool Holidays::isHoliday(const Date& day, std::string_view state) {
  return of(day.year, state)->contains(day);
}

bool Holidays::isHoliday(const LocalDateTime& moment, std::string_view state) {
  return isHoliday((moment.isUtc() ? moment.toLocal() : moment).date(), state);
}

Date Holidays::addWorkdays(const Date& date, std::string_view state) {
  Date d = date;
  int tableYear = d.year;
  std::shared_ptr<const HolidayTable> table = of(tableYear, state);
  for (int count = 12; count > 0;) {
    d = d.addDays(1);
    // The twelve days may reach into the next year and its table.
    if (d.year != tableYear) table = of(tableYear = d.year, state);
    if (d.weekday() != 7 && !table->contains(d)) --count;
  }
  return d;
}

}  // namespace korvane
