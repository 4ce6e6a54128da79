/*
 * These tests check the German public holiday calendar from three sides: hand-written dates, rules
 * that change with the year, and outside Python libraries. Each table comes from a year and a
 * state, and its entries are compared as pairs of date and name, so order and spelling count as
 * well as the dates. The two small helpers below reduce a table to its names where the day doesn't
 * matter. The library comparisons write our results to a file, run a Python script on it and
 * expect exit code 0 with no output. They need a Python with those libraries and a writable output
 * folder.
 */
#include "core/src/staff/holidays.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/tests/support/printers.h"
#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"

namespace korvane {
namespace {

// Names keep the order of the table, which the tests below use for counts and for positions.
std::vector<std::string> namesOf(int year, std::string_view state) {
  std::vector<std::string> out;
  for (const auto& [day, name] : Holidays::of(year, state)->entries()) out.push_back(name);
  return out;
}

// The name must match exactly, umlauts and hyphens included. A misspelt name therefore gives
// false, and an EXPECT_FALSE on it would pass without testing anything.
bool has(int year, std::string_view state, std::string_view name) {
  for (const auto& [day, n] : Holidays::of(year, state)->entries())
    if (n == name) return true;
  return false;
}

TEST(Holidays, EasterSunday) {
  // The last two cases are the limits of the Gregorian Easter: 22 March (2285) is the earliest
  // possible date and 25 April (2038) the latest.
  const std::pair<int, Date> cases[] = {
      {2024, {2024, 3, 31}}, {2025, {2025, 4, 20}}, {2026, {2026, 4, 5}},
      {2019, {2019, 4, 21}}, {2038, {2038, 4, 25}}, {2285, {2285, 3, 22}},
  };
  for (const auto& [year, date] : cases) EXPECT_EQ(Holidays::easter(year), date) << year;
}

TEST(Holidays, NordrheinWestfalen2025InCalendarOrder) {
  // Five of these days hang on Easter, 20 April 2025: Karfreitag is 2 days before it, Ostermontag
  // 1 day after, Christi Himmelfahrt 39, Pfingstmontag 50 and Fronleichnam 60 days after. An error
  // in the Easter date moves all five at once.
  const std::vector<HolidayTable::Entry> expected = {
      {{2025, 1, 1}, "Neujahr"},
      {{2025, 4, 18}, "Karfreitag"},
      {{2025, 4, 21}, "Ostermontag"},
      {{2025, 5, 1}, "Tag der Arbeit"},
      {{2025, 5, 29}, "Christi Himmelfahrt"},
      {{2025, 6, 9}, "Pfingstmontag"},
      {{2025, 6, 19}, "Fronleichnam"},
      {{2025, 10, 3}, "Tag der Deutschen Einheit"},
      {{2025, 11, 1}, "Allerheiligen"},
      {{2025, 12, 25}, "1. Weihnachtstag"},
      {{2025, 12, 26}, "2. Weihnachtstag"},
  };
  EXPECT_EQ(Holidays::of(2025, "Nordrhein-Westfalen")->entries(), expected);
}

TEST(Holidays, StatesByNameOrCode) {
  EXPECT_EQ(Holidays::of(2025, "Sachsen")->entries(), Holidays::of(2025, "SN")->entries());
  EXPECT_TRUE(has(2025, "Bayern", "Heilige Drei Könige"));
  EXPECT_TRUE(has(2025, "Bayern", "Fronleichnam"));
  EXPECT_TRUE(has(2025, "Bayern", "Allerheiligen"));
  EXPECT_FALSE(has(2025, "Bayern", "Mariä Himmelfahrt"));
  EXPECT_TRUE(has(2025, "Saarland", "Mariä Himmelfahrt"));
  // An unknown state is no error: it gets the nine holidays that hold in all of Germany. Codes are
  // case-sensitive, so "nw" counts as unknown and loses Fronleichnam and Allerheiligen.
  for (std::string_view state : {"", "Atlantis", "nw"}) EXPECT_EQ(namesOf(2025, state).size(), 9u);
  EXPECT_EQ(Holidays::codeOf("Thüringen"), "TH");
  // Text that is no known state name comes back unchanged, which is how a code can be passed where
  // a name is expected.
  EXPECT_EQ(Holidays::codeOf("XY"), "XY");
}

TEST(Holidays, RepentanceDayIsTheWednesdayOnOrBefore22November) {
  // In 2023 the 22nd is itself a Wednesday and counts, so the search must include that day. In
  // 2024 it is a Friday, which leads back to the 20th, and in 2025 a Saturday, which leads back to
  // the 19th.
  const std::pair<int, Date> cases[] = {
      {2024, {2024, 11, 20}}, {2025, {2025, 11, 19}}, {2023, {2023, 11, 22}}};
  for (const auto& [year, date] : cases)
    EXPECT_EQ(*Holidays::of(year, "SN")->nameOf(date), "Buß- und Bettag") << year;
}

// Laws added holidays in given years; today's rules do not reach back.
TEST(Holidays, RulesHoldFromTheirYears) {
  struct Case {
    int year;
    const char* state;
    const char* name;
    bool holds;
  };
  // Most rows come in pairs around a change, the last year without the holiday and the first with
  // it. Two holidays also held for single years: Reformationstag in every state in 2017, so NW has
  // it then but not in 2016 or 2018, and Tag der Befreiung in Berlin in 2020 and 2025.
  const Case cases[] = {
      {2018, "Berlin", "Internationaler Frauentag", false},
      {2019, "Berlin", "Internationaler Frauentag", true},
      {2022, "MV", "Internationaler Frauentag", false},
      {2023, "MV", "Internationaler Frauentag", true},
      {2018, "TH", "Weltkindertag", false},
      {2019, "TH", "Weltkindertag", true},
      {2016, "HB", "Reformationstag", false},
      {2017, "HB", "Reformationstag", true},
      {2018, "Niedersachsen", "Reformationstag", true},
      {2016, "NW", "Reformationstag", false},
      {2017, "NW", "Reformationstag", true},
      {2017, "Bayern", "Reformationstag", true},
      {2018, "NW", "Reformationstag", false},
      {2000, "Brandenburg", "Reformationstag", true},
      {2019, "BE", "Tag der Befreiung", false},
      {2020, "BE", "Tag der Befreiung", true},
      {2021, "BE", "Tag der Befreiung", false},
      {2025, "BE", "Tag der Befreiung", true},
      {2025, "BB", "Tag der Befreiung", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(has(c.year, c.state, c.name), c.holds) << c.year << " " << c.state << " " << c.name;
  std::vector<std::string> berlin = namesOf(2025, "BE");
  // Stops the test before the indexes below could run past the end. Position 4 follows from
  // Neujahr, Frauentag, Karfreitag and Ostermontag, and 8 May must be sorted in after 1 May rather
  // than appended.
  ASSERT_GE(berlin.size(), 6u);
  EXPECT_EQ(berlin[4], "Tag der Arbeit");
  EXPECT_EQ(berlin[5], "Tag der Befreiung");
}

TEST(Holidays, IsHolidayDropsTheTimeOfDay) {
  // Only the date part may decide; a lookup with 15:30 still attached would miss the entry for 25
  // December.
  EXPECT_TRUE(Holidays::isHoliday(LocalDateTime(Date{2025, 12, 25}, 15, 30), "NW"));
  EXPECT_FALSE(Holidays::isHoliday(Date{2025, 12, 24}, "NW"));
  // Tables are shared, not rebuilt.
  EXPECT_EQ(Holidays::of(2025, "NW"), Holidays::of(2025, "Nordrhein-Westfalen"));
}

TEST(Holidays, TwelveWorkdaysCrossTheYear) {
  // Saturdays count as workdays here, Sundays and holidays don't, and the count starts on the day
  // after. From Friday 19 December: 20, 22, 23, 24, 27, 29, 30 and 31 December make 8, then 2, 3,
  // 5 and 6 January make 12. In Bayern 6 January is a holiday, so the twelfth day is the 7th.
  EXPECT_EQ(Holidays::addWorkdays(Date{2025, 12, 19}, "Nordrhein-Westfalen"), (Date{2026, 1, 6}));
  EXPECT_EQ(Holidays::addWorkdays(Date{2025, 12, 19}, "Bayern"), (Date{2026, 1, 7}));
}

// All sixteen tables of a century against Debian's python3-holidays.
TEST(Holidays, AgreeWithPythonHolidays) {
  const auto csv = testing::testOutDir("staff") / "holidays.csv";
  {
    // The inner block closes the stream, so the whole file is on disk before the script reads it.
    // Binary mode keeps the line ends as plain newlines on every platform.
    std::ofstream out(csv, std::ios::binary);
    for (const char* code : {"BW", "BY", "BE", "BB", "HB", "HH", "HE", "MV", "NI", "NW", "RP", "SL",
                             "SN", "ST", "SH", "TH"})
      for (int year = 2000; year <= 2100; ++year)
        for (const auto& [day, name] : Holidays::of(year, code)->entries())
          out << code << ';' << day.toIso() << ';' << name << '\n';
  }
  auto r =
      testing::runTool(testing::debianPython() + " " + KORVANE_SOURCE_DIR +
                       "/core/tests/staff/holidays_oracle.py " + testing::shellQuote(csv.string()));
  // The output goes into the failure message, because the exit code alone would not say which
  // state and year differ.
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, "");
}

// 2024 in every state, as the table of holidays and their states gives it.
TEST(Holidays, Of2024InEveryStateFollowsTheTable) {
  struct Row {
    const char* name;
    Date day;
    const char* states;  // "all" or codes
  };
  // Rows must stay in date order: the expected lists are built from them top to bottom and
  // compared with the sorted table entry by entry.
  const Row table[] = {
      {"Neujahr", {2024, 1, 1}, "all"},
      {"Heilige Drei Könige", {2024, 1, 6}, "BW BY ST"},
      {"Internationaler Frauentag", {2024, 3, 8}, "BE MV"},
      {"Karfreitag", {2024, 3, 29}, "all"},
      {"Ostermontag", {2024, 4, 1}, "all"},
      {"Tag der Arbeit", {2024, 5, 1}, "all"},
      {"Christi Himmelfahrt", {2024, 5, 9}, "all"},
      {"Pfingstmontag", {2024, 5, 20}, "all"},
      {"Fronleichnam", {2024, 5, 30}, "BW BY HE NW RP SL"},
      {"Mariä Himmelfahrt", {2024, 8, 15}, "SL"},
      {"Weltkindertag", {2024, 9, 20}, "TH"},
      {"Tag der Deutschen Einheit", {2024, 10, 3}, "all"},
      {"Reformationstag", {2024, 10, 31}, "BB HB HH MV NI SN ST SH TH"},
      {"Allerheiligen", {2024, 11, 1}, "BW BY NW RP SL"},
      {"Buß- und Bettag", {2024, 11, 20}, "SN"},
      {"1. Weihnachtstag", {2024, 12, 25}, "all"},
      {"2. Weihnachtstag", {2024, 12, 26}, "all"},
  };
  const std::pair<const char*, const char*> states[] = {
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
  EXPECT_EQ(Holidays::easter(2024), (Date{2024, 3, 31}));
  for (const auto& [name, code] : states) {
    std::vector<HolidayTable::Entry> expected;
    for (const Row& r : table) {
      // Blanks at both ends let the first and last code be found like those in the middle: " BW BY
      // ST " contains " BW " and " ST ". The same padding is why the word for every state is
      // compared as " all ".
      const std::string list = std::string(" ") + r.states + " ";
      if (list == " all " || list.find(std::string(" ") + code + " ") != std::string::npos)
        expected.emplace_back(r.day, r.name);
    }
    // Name and code are checked separately, so a wrong name-to-code mapping shows up even when the
    // rules themselves are right.
    EXPECT_EQ(Holidays::of(2024, name)->entries(), expected) << name;
    EXPECT_EQ(Holidays::of(2024, code)->entries(), expected) << code;
  }
}

// Easter Sunday of 1900 to 2100 against python3-dateutil, from the file the test leaves.
TEST(Holidays, EasterAgreesWithDateutil) {
  const auto json = testing::testOutDir("vob") / "easter.json";
  {
    std::ofstream out(json, std::ios::binary);
    // The JSON is written by hand. The comma goes in front of every year but the first, since JSON
    // allows none after the last entry.
    out << "{";
    for (int year = 1900; year <= 2100; ++year)
      out << (year > 1900 ? ", " : "") << '"' << year << "\": \"" << Holidays::easter(year).toIso()
          << '"';
    out << "}\n";
  }
  // The length check guards against a short file: 1900 to 2100 inclusive is 201 years. A failed
  // assert gives a non-zero exit code, while a differing date is only printed, so both results are
  // checked below.
  const std::string script =
      "import json,sys\n"
      "from dateutil.easter import easter\n"
      "ours = json.load(open(sys.argv[1]))\n"
      "assert len(ours) == 201, len(ours)\n"
      "for y in range(1900, 2101):\n"
      "    if ours[str(y)] != easter(y).isoformat(): print(y, ours[str(y)], easter(y))\n";
  const auto py = testing::testOutDir("vob") / "easter_check.py";
  // The unnamed stream is destroyed at the end of this statement, which closes the script file
  // before Python opens it.
  std::ofstream(py, std::ios::binary) << script;
  auto r = testing::runTool(testing::debianPython() + " " + testing::shellQuote(py.string()) + " " +
                            testing::shellQuote(json.string()));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, "");
}

}  // namespace
}  // namespace korvane
