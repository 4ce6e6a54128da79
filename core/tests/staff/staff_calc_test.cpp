/*
 * The arithmetic behind time accounts, vacation and hourly cost is tested here with small records
 * whose results can be worked out by hand. An employee left at the defaults works 8 hours on
 * Monday to Friday and has 30 days of vacation, and most expected values rest on that. Working
 * days come first: target hours, credited absences and vacation days are all counted in them.
 * March 2025, with 21 working days and 168 hours, returns in several tests.
 */
#include "core/src/staff/staff_calc.h"

#include <gtest/gtest.h>

#include "core/tests/support/printers.h"
#include "core/tests/support/staff_records.h"

namespace korvane {
namespace {

using testing::absence;
using testing::timed;

const Staff kCalcNrw{.state = "Nordrhein-Westfalen"};

TEST(StaffAccount, TargetHoursOfAMonth) {
  struct Case {
    const char* state;
    int year, month;
    std::int64_t workdays;
    const char* target;
  };
  // Each target is the number of working days times 8. March 2018 has 22 weekdays, but Karfreitag
  // falls on the 30th, which leaves 21. March 2019 has 21 weekdays and loses the 8th in Berlin,
  // which leaves 20.
  const Case cases[] = {
      {"Nordrhein-Westfalen", 2025, 3, 21, "168"},
      // Women's Day was no holiday in Berlin before 2019.
      {"Berlin", 2018, 3, 21, "168"},
      {"Berlin", 2019, 3, 20, "160"},
      {"Nordrhein-Westfalen", 2026, 4, 20, "160"},
      {"Berlin", 2025, 5, 19, "152"},  // 1, 8 and 29 May
  };
  Employee e;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.state) + " " + std::to_string(c.year));
    Staff staff{.state = c.state};
    Date first{c.year, c.month, 1};
    TimeAccount a =
        staff.account(e, first, Date{c.year, c.month, Date::daysInMonth(c.year, c.month)});
    EXPECT_EQ(a.workdays, c.workdays);
    EXPECT_EQ(a.target, Decimal::parse(c.target));
    // With nothing worked and nothing credited, the balance is the whole target as a debt.
    EXPECT_EQ(a.balance(), -Decimal::parse(c.target));
  }
}

TEST(StaffAccount, WorkdaysFollowWeekdaysAndEmployment) {
  Employee e;
  // Weekdays are numbered from 1 for Monday. The entry day, a Wednesday, and the exit day, a
  // Monday, both count.
  e.workDays = {1, 3};  // Mondays and Wednesdays
  e.entryDate = Date{2025, 3, 5};
  e.exitDate = Date{2025, 3, 24};
  // 5, 10, 12, 17, 19, 24 March 2025.
  EXPECT_EQ(kCalcNrw.workdaysBetween(e, Date{2025, 3, 1}, Date{2025, 3, 31}), 6);
  // A period that ends before it starts has no working days; it gives neither an error nor a
  // negative count.
  EXPECT_EQ(kCalcNrw.workdaysBetween(e, Date{2025, 3, 31}, Date{2025, 3, 1}), 0);
  e.workDays.clear();
  EXPECT_EQ(kCalcNrw.workdaysBetween(e, Date{2025, 3, 1}, Date{2025, 3, 31}), 0);
}

TEST(StaffAccount, AbsencesCreditDailyHours) {
  Employee e;
  const Date from{2025, 3, 1}, to{2025, 3, 31};
  // Replaces the whole list each time, so no absence carries over from one case to the next.
  auto accountWith = [&](std::vector<Absence> list) {
    e.absences = std::move(list);
    return kCalcNrw.account(e, from, to);
  };
  TimeAccount half =
      accountWith({absence(AbsenceKind::vacation, {2025, 3, 4}, {2025, 3, 4}, true)});
  EXPECT_EQ(half.vacation, "0.5"_d);
  EXPECT_EQ(half.credited, 4);
  TimeAccount threeHalf =
      accountWith({absence(AbsenceKind::vacation, {2025, 3, 4}, {2025, 3, 6}, true)});
  // The half-day mark works only for an absence of a single day. Over three days it is ignored: 3
  // days and 24 hours, not 2.5 or 1.5 days.
  EXPECT_EQ(threeHalf.vacation, 3);
  EXPECT_EQ(threeHalf.credited, 24);

  // Unpaid leave is counted in days but credits no hours, so the target stays open. Time off for
  // overtime works the same way, which is how it uses up the balance.
  TimeAccount unpaid = accountWith({absence(AbsenceKind::unpaid, {2025, 3, 10}, {2025, 3, 14})});
  EXPECT_EQ(unpaid.otherAbsence, 5);
  EXPECT_EQ(unpaid.credited, 0);
  EXPECT_EQ(unpaid.balance(), -168);

  TimeAccount overtime =
      accountWith({absence(AbsenceKind::overtimeOff, {2025, 3, 10}, {2025, 3, 10})});
  EXPECT_EQ(overtime.otherAbsence, 1);
  EXPECT_EQ(overtime.credited, 0);

  TimeAccount requested =
      accountWith({absence(AbsenceKind::sick, {2025, 3, 10}, {2025, 3, 14}, false, false)});
  // An absence whose last argument is false changes nothing: the account equals that of an
  // employee without any records.
  EXPECT_EQ(requested, kCalcNrw.account(Employee{}, from, to));

  // Clipped to the period: 28 February to 4 March counts 3 March days.
  TimeAccount sick = accountWith({absence(AbsenceKind::sickChild, {2025, 2, 28}, {2025, 3, 4}),
                                  absence(AbsenceKind::school, {2025, 3, 20}, {2025, 3, 20})});
  // 1 and 2 March 2025 are a weekend, so the 3rd and 4th remain. A sick child counts as sickness
  // and school as other absence; both are credited, 3 x 8 = 24 hours.
  EXPECT_EQ(sick.sick, 2);
  EXPECT_EQ(sick.otherAbsence, 1);
  EXPECT_EQ(sick.credited, 24);
}

TEST(StaffAccount, WorkedHoursOfThePeriod) {
  Employee e;
  e.times = {timed({2025, 3, 3}, 420, 960, 60), timed({2025, 3, 4}, 480, 530),
             timed({2025, 4, 1}, 480, 960)};
  TimeAccount a = kCalcNrw.account(e, Date{2025, 3, 1}, Date{2025, 3, 31});
  EXPECT_EQ(a.worked, "8.83"_d);  // 8 + 0.8333, rounded once at the end
}

TEST(StaffAccount, ProRataEntitlement) {
  struct Case {
    std::optional<Date> entry, exit;
    std::int64_t days;
    const char* expected;
  };
  // Vacation is earned per full month of employment in the year, a twelfth each. A fraction of at
  // least half a day is rounded up (22.5 gives 23), while a smaller one is kept and cut to four
  // places: 25 x 2 / 12 gives 4.1666, not 4 or 4.1667.
  const Case cases[] = {
      {Date{2025, 3, 15}, {}, 30, "23"},  // 9 months, 22.5
      {Date{2025, 3, 1}, {}, 30, "25"},
      {Date{2025, 2, 1}, {}, 26, "24"},  // 11 months, 23.8333
      {Date{2025, 11, 1}, {}, 25, "4.1666"},
      {{}, Date{2025, 6, 30}, 30, "15"},
      {Date{2025, 1, 1}, Date{2025, 12, 31}, 30, "30"},
      // A month ends on the last day of a month without the entry's day:
      // 31 January to 28 February, then to 30 March, ... 11 months.
      {Date{2025, 1, 31}, {}, 30, "28"},
      {Date{2025, 1, 30}, {}, 24, "22"},
      {Date{2026, 1, 1}, {}, 30, "0"},
      {{}, Date{2024, 12, 31}, 30, "0"},
      {Date{2025, 12, 31}, {}, 30, "0"},
  };
  for (const Case& c : cases) {
    Employee e;
    e.entryDate = c.entry;
    e.exitDate = c.exit;
    e.vacationDays = c.days;
    EXPECT_EQ(kCalcNrw.entitlement(e, 2025), Decimal::parse(c.expected))
        << (c.entry ? c.entry->toIso() : "") << " " << (c.exit ? c.exit->toIso() : "");
  }
}

TEST(StaffAccount, VacationTakenAndPlanned) {
  Employee e;
  e.carryOver[2026] = "3.5"_d;
  e.absences = {
      absence(AbsenceKind::vacation, {2025, 12, 29}, {2026, 1, 3}),
      absence(AbsenceKind::vacation, {2026, 3, 2}, {2026, 3, 6}, false, false),
      absence(AbsenceKind::sick, {2026, 3, 9}, {2026, 3, 9}),
  };
  // The date passed in divides taken from planned leave.
  VacationAccount y2025 = kCalcNrw.vacation(e, 2025, Date{2026, 3, 4});
  EXPECT_EQ(y2025.taken, 3);  // 29 to 31 December
  EXPECT_EQ(y2025.planned, 0);
  // 4 March itself still counts as planned, so the week splits into 2 days taken and 3 planned.
  // Unlike in the time account, leave created with its last argument false counts here. What
  // remains is 30 + 3.5 - 3 - 3 = 27.5; the sick day plays no part.
  VacationAccount y2026 = kCalcNrw.vacation(e, 2026, Date{2026, 3, 4});
  EXPECT_EQ(y2026.taken, 1 + 2);  // 2 January, 2 and 3 March (1 January is a holiday)
  EXPECT_EQ(y2026.planned, 3);
  EXPECT_EQ(y2026.carryOver, "3.5"_d);
  EXPECT_EQ(y2026.remaining(), "27.5"_d);

  // Longer than the year: counts in it, clipped.
  e.absences = {absence(AbsenceKind::vacation, {2024, 12, 1}, {2026, 1, 31})};
  VacationAccount all = kCalcNrw.vacation(e, 2025, Date{2024, 11, 1});
  EXPECT_EQ(all.planned, kCalcNrw.workdaysBetween(e, {2025, 1, 1}, {2025, 12, 31}));
}

TEST(StaffAccount, HoursByProjectAndHourlyCost) {
  Employee e;
  // The last entry names no project and must not appear in the result. Project sums keep four
  // places (8 hours and 50 minutes are 8.8333), whereas the time account rounds to two.
  e.times = {timed({2025, 3, 3}, 420, 960, 60, "p1"), timed({2025, 3, 4}, 480, 530, 0, "p1"),
             timed({2025, 3, 5}, 480, 600, 0, "p2"), timed({2025, 3, 6}, 480, 600)};
  auto byProject = kCalcNrw.hoursByProject(e);
  EXPECT_EQ(byProject, (std::map<std::string, Decimal>{{"p1", "8.8333"_d}, {"p2", 2}}));

  // Without payslips there is no rate, and that is reported as missing instead of zero.
  EXPECT_EQ(kCalcNrw.hourlyCost(e), std::nullopt);
  Payslip march;
  march.year = 2025;
  march.month = 3;
  march.gross = 3000;
  march.employerCosts = 600;
  e.payslips = {march};
  // No hours on the payslip: the month's 168 target hours.
  EXPECT_EQ(kCalcNrw.hourlyCost(e), "21.43"_d);  // 3600 / 168 = 21.428571
  march.hours = 160;
  e.payslips = {march};
  EXPECT_EQ(kCalcNrw.hourlyCost(e), "22.5"_d);
  // Only the newest twelve count.
  Payslip old = march;
  // The expensive old payslip is added last, so choosing by position in the list would pick it up.
  // Chosen by date, March 2025 and eleven months of 2024 remain, each at 3600 / 160 = 22.5.
  old.year = 2023;
  old.gross = 100000;
  for (int i = 0; i < 12; ++i) {
    Payslip p = march;
    p.month = 1 + i % 12;
    p.year = 2024;
    e.payslips.push_back(p);
  }
  e.payslips.push_back(old);
  EXPECT_EQ(kCalcNrw.hourlyCost(e), "22.5"_d);
  // A rate entered by hand takes precedence over anything calculated from payslips.
  e.hourlyCost = "48.2"_d;
  EXPECT_EQ(kCalcNrw.hourlyCost(e), "48.2"_d);
}

}  // namespace
}  // namespace korvane
