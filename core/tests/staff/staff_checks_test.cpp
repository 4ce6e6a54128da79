/*
 * Runs Staff::check on employees built in memory and compares the findings with fixed German
 * texts, so wording, number format and order are all part of what is tested. An employee gets
 * times, absences, payslips or vacation days, a period is passed in, and texts turns the returned
 * issues into strings. The period matters as much as the data, because it decides which days,
 * payslips and lapsed vacation are looked at. The Staff object is shared and const, while the
 * Employee objects belong to their test and are often changed between two checks.
 */
#include <gtest/gtest.h>

#include "core/src/staff/staff_calc.h"
#include "core/tests/support/printers.h"
#include "core/tests/support/staff_records.h"

namespace korvane {
namespace {

using testing::hoursOnly;

// All Saints' Day is a holiday here but not in every German state, so the November case below
// needs this state to have a day that is Sunday and holiday at once.
const Staff kChecksNrw{.state = "Nordrhein-Westfalen"};

// Clock times as written on a timesheet.
WorkTime timed(Date date, const char* start, const char* end, std::int64_t breakMinutes = 0) {
  // Both strings must be valid clock times, since the parse results are dereferenced directly. An
  // end before the start means the next morning, as in the night shift from 22:00 to 06:00.
  return testing::timed(date, *WorkTime::parseHm(start), *WorkTime::parseHm(end), breakMinutes);
}

// Keeps the order of the issues, so a comparison with a list also fixes their sequence.
std::vector<std::string> texts(const std::vector<StaffIssue>& issues) {
  std::vector<std::string> out;
  for (const StaffIssue& i : issues) out.push_back(i.text());
  return out;
}

// Both ends belong to the period; RestBetweenDays checks a single day by passing it twice.
std::vector<std::string> checkMarch(const Employee& e) {
  return texts(kChecksNrw.check(e, Date{2026, 3, 1}, Date{2026, 3, 31}));
}

TEST(StaffCheck, DayFindings) {
  struct Case {
    const char* what;
    std::vector<WorkTime> times;
    std::vector<std::string> expected;
  };
  const Date tue{2026, 3, 3};
  // The first case adds up both entries of the day: 6 h less 15 min and 5 h less 15 min give 10.5
  // h. Only the entered breaks count, 30 minutes in all; the gap from 12:00 to 12:30 does not. The
  // next two cases sit exactly on a limit: 6 h still needs no break, and 9.5 h less 30 min is 9 h,
  // for which 30 minutes are enough.
  const Case cases[] = {
      {"10.5 hours in two entries",
       {timed(tue, "06:00", "12:00", 15), timed(tue, "12:30", "17:30", 15)},
       {"Höchstarbeitszeit (ArbZG § 3) 03.03.2026: 10,50 Stunden, zulässig sind höchstens 10",
        "Ruhepause (ArbZG § 4) 03.03.2026: 30 Minuten Pause bei 10,50 Stunden, nötig 45"}},
      {"six hours need no break", {timed(tue, "07:00", "13:00")}, {}},
      {"nine hours need 30 minutes", {timed(tue, "07:00", "16:30", 30)}, {}},
      {"6.25 hours without a break",
       {timed(tue, "07:00", "13:15")},
       {"Ruhepause (ArbZG § 4) 03.03.2026: 0 Minuten Pause bei 6,25 Stunden, nötig 30"}},
      {"hours without times are not checked for breaks", {hoursOnly(tue, 8)}, {}},
      {"Sunday",
       {timed(Date{2026, 3, 8}, "08:00", "12:00")},
       {"Sonn- oder Feiertagsarbeit (ArbZG § 9) 08.03.2026: 4,00 Stunden am Sonntag, Ausnahme "
        "nach § 10 und Ersatzruhetag nach § 11 prüfen"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A default Employee has working days set, so an empty expected list means no finding of any
    // kind, not just none about breaks.
    Employee e;
    e.times = c.times;
    EXPECT_EQ(checkMarch(e), c.expected);
  }

  // A Sunday that is a holiday too is named a Sunday; a weekday holiday a holiday.
  Employee e;
  // 4 November is a plain Wednesday and must add nothing, which is why one finding is expected for
  // two entries.
  e.times = {timed(Date{2026, 11, 1}, "08:00", "10:00"),
             timed(Date{2026, 11, 4}, "08:00", "10:00")};
  auto days = texts(kChecksNrw.check(e, Date{2026, 11, 1}, Date{2026, 11, 30}));
  ASSERT_EQ(days.size(), 1u);  // 1 November, All Saints' Day on a Sunday
  EXPECT_NE(days[0].find("01.11.2026: 2,00 Stunden am Sonntag"), std::string::npos);
  // 6 April 2026 is Easter Monday, a holiday that moves with the year.
  e.times = {timed(Date{2026, 4, 6}, "08:00", "10:00")};
  days = texts(kChecksNrw.check(e, Date{2026, 4, 1}, Date{2026, 4, 30}));
  ASSERT_EQ(days.size(), 1u);
  EXPECT_NE(days[0].find("2,00 Stunden am Feiertag"), std::string::npos);
}

TEST(StaffCheck, RestBetweenDays) {
  Employee e;
  // Rest runs from the end of one day's work to the next start: 23:00 to 07:00 is 8 h and is
  // reported, 23:00 to 10:00 is exactly 11 h and passes. The night shift ends at 06:00 on the
  // 10th, so work at noon leaves 6 h.
  e.times = {
      timed(Date{2026, 3, 2}, "14:00", "23:00", 30), timed(Date{2026, 3, 3}, "07:00", "12:00"),
      timed(Date{2026, 3, 4}, "14:00", "23:00", 30), timed(Date{2026, 3, 5}, "10:00", "12:00"),
      // A night shift into the next morning, then work at noon.
      timed(Date{2026, 3, 9}, "22:00", "06:00", 30), timed(Date{2026, 3, 10}, "12:00", "14:00")};
  EXPECT_EQ(
      checkMarch(e),
      (std::vector<std::string>{
          "Ruhezeit (ArbZG § 5) 03.03.2026: nur 08:00 Stunden Ruhezeit seit 02.03.2026 23:00, "
          "nötig 11",
          "Ruhezeit (ArbZG § 5) 10.03.2026: nur 06:00 Stunden Ruhezeit seit 09.03.2026 06:00, "
          "nötig 11"}));
  // The day before the period serves as predecessor of its first day only.
  auto fromThird = texts(kChecksNrw.check(e, Date{2026, 3, 3}, Date{2026, 3, 3}));
  EXPECT_EQ(fromThird.size(), 1u);
  // Short rest is filed under the later day, so a period holding only 2 March stays empty although
  // the rest after it is too short.
  EXPECT_TRUE(texts(kChecksNrw.check(e, Date{2026, 3, 2}, Date{2026, 3, 2})).empty());
}

TEST(StaffCheck, WorkDuringAnAbsence) {
  Employee e;
  const Date d{2026, 3, 3};
  e.times = {timed(d, "08:00", "12:00")};
  Absence vacation;
  vacation.kind = AbsenceKind::vacation;
  vacation.from = Date{2026, 3, 2};
  vacation.to = Date{2026, 3, 6};
  e.absences = {vacation};
  EXPECT_EQ(checkMarch(e), (std::vector<std::string>{
                               "Überschneidung 03.03.2026: Arbeitszeit und Urlaub am selben Tag"}));
  // Work on a day of overtime off is accepted, unlike work on a vacation day.
  e.absences[0].kind = AbsenceKind::overtimeOff;
  EXPECT_TRUE(checkMarch(e).empty());
  e.absences[0].kind = AbsenceKind::sick;
  // An absence that is not approved does not clash with work.
  e.absences[0].approved = false;
  EXPECT_TRUE(checkMarch(e).empty());
}

TEST(StaffCheck, MinimumWageAndMinijob) {
  struct Case {
    EmploymentType type;
    int year;
    Decimal gross, hours;
    std::optional<Decimal> wage;
    std::vector<std::string> expected;
  };
  // 1,000 € for 80 h is 12.50 € an hour, below the minimum wage, yet trainees and directors get no
  // finding. For 2028 the text asks to have the value checked. The minijob earns 540 € for 40 h,
  // or 13.50 € an hour, so only the monthly limit is passed.
  const Case cases[] = {
      {EmploymentType::partTime,
       2026,
       1000,
       80,
       {},
       {"Mindestlohn (MiLoG) 01.01.2026: 01/2026: 12,50 € je Stunde (1.000,00 € für 80,00 h), "
        "Mindestlohn 13,90 €"}},
      {EmploymentType::trainee, 2026, 1000, 80, {}, {}},
      {EmploymentType::director, 2026, 1000, 80, {}, {}},
      {EmploymentType::fullTime,
       2028,
       1000,
       80,
       {},
       {"Mindestlohn (MiLoG) 01.01.2028: 01/2028: 12,50 € je Stunde (1.000,00 € für 80,00 h), "
        "Mindestlohn 14,60 € (Wert für 2028 prüfen)"}},
      {EmploymentType::minijob,
       2023,
       540,
       40,
       {},
       {"Minijob-Grenze (§ 8 SGB IV) 01.01.2023: 01/2023: 540,00 € über der Grenze 538,00 € (Wert "
        "für 2023 prüfen); gelegentliches Überschreiten ist in engen Grenzen zulässig, mit der "
        "Lohnbuchhaltung klären"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    Employee e;
    e.type = c.type;
    Payslip p;
    p.year = c.year;
    p.month = 1;
    p.gross = c.gross;
    p.hours = c.hours;
    e.payslips = {p};
    EXPECT_EQ(texts(kChecksNrw.check(e, Date{c.year, 1, 1}, Date{c.year, 1, 31})), c.expected);
  }

  // A minijob month whose hours at the minimum wage pass the limit.
  Employee mini;
  mini.type = EmploymentType::minijob;
  // Nine weekdays of 5 h make 45 h, and 45 × 12.82 € is 576.90 €. The most hours that fit are 556
  // / 12.82, about 43.4. Without a payslip the check works from the recorded hours.
  for (int d : {1, 2, 3, 4, 5, 8, 9, 10, 11}) mini.times.push_back(hoursOnly(Date{2025, 9, d}, 5));
  EXPECT_EQ(texts(kChecksNrw.check(mini, Date{2025, 9, 1}, Date{2025, 9, 30})),
            (std::vector<std::string>{
                "Minijob-Grenze (§ 8 SGB IV) 01.09.2025: 09/2025: 45,00 h × 12,82 € = 576,90 €, "
                "Grenze 556,00 € (bei Mindestlohn höchstens 43.4 h)"}));
  // An agreed wage takes the place of the minimum wage in the product: 45 × 12 € is 540 €, under
  // the limit of 556 €.
  mini.hourlyWage = 12;
  EXPECT_TRUE(texts(kChecksNrw.check(mini, Date{2025, 9, 1}, Date{2025, 9, 30})).empty());
}

TEST(StaffCheck, VacationYears) {
  Employee e;
  // 2 days of entitlement and 2.5 carried over make 4.5, while Monday to Friday takes 5, hence
  // half a day too many. The key 2026 is the year that receives the days left from 2025.
  e.vacationDays = 2;
  e.carryOver[2026] = "2.5"_d;
  Absence a;
  a.kind = AbsenceKind::vacation;
  a.from = Date{2026, 3, 2};
  a.to = Date{2026, 3, 6};
  e.absences = {a};
  EXPECT_EQ(texts(kChecksNrw.check(e, Date{2026, 4, 1}, Date{2026, 4, 30})),
            (std::vector<std::string>{
                "Urlaub (BUrlG) 31.12.2026: 2026: 0,5 Tage mehr Urlaub eingetragen als Anspruch "
                "und Übertrag"}));
  // With one day taken, 1.5 of the 2.5 carried days are still open at the end of March, and the
  // total is no longer exceeded.
  e.absences[0].to = Date{2026, 3, 2};
  EXPECT_EQ(texts(kChecksNrw.check(e, Date{2026, 4, 1}, Date{2026, 4, 30})),
            (std::vector<std::string>{
                "Urlaub (BUrlG) 31.03.2026: 1,5 Tage Übertrag aus 2025 bis 31.03. nicht genommen: "
                "verfällt nur, wenn der Arbeitgeber rechtzeitig darauf hingewiesen hat"}));
  // Before the end of March nothing has lapsed yet.
  EXPECT_TRUE(texts(kChecksNrw.check(e, Date{2026, 3, 1}, Date{2026, 3, 31})).empty());
}

TEST(StaffCheck, MissingWorkdaysComeLastWithoutDate) {
  Employee e;
  e.workDays.clear();
  // 11 h less 45 min is 10.25 h, over the daily maximum, while the break is long enough. That
  // leaves one dated finding ahead of the undated one.
  e.times = {timed(Date{2026, 3, 3}, "06:00", "17:00", 45)};
  auto issues = kChecksNrw.check(e, Date{2026, 3, 1}, Date{2026, 3, 31});
  ASSERT_EQ(issues.size(), 2u);
  EXPECT_EQ(issues[0].kind, StaffIssueKind::dailyMax);
  EXPECT_EQ(issues[1].date, std::nullopt);
  EXPECT_EQ(issues[1].text(), "Daten: Keine Arbeitstage hinterlegt");
}

TEST(StaffCheck, MinimumWageTables) {
  // The flag is false for the years whose messages above ask to have the value checked; a usable
  // amount is returned either way.
  EXPECT_EQ(MinimumWage::hourly(2025), std::make_pair("12.82"_d, true));
  EXPECT_EQ(MinimumWage::hourly(2028), std::make_pair("14.60"_d, false));
  EXPECT_EQ(MinimumWage::hourly(2023), std::make_pair("12.41"_d, false));
  EXPECT_EQ(MinimumWage::minijobLimit(2026), 603);
}

}  // namespace
}  // namespace korvane
