/*
 * Checks the calculations and the JSON handling of employees and of their work times, absences,
 * payslips and time entries. Clock times are minutes since midnight, and hours are derived from
 * them as decimals. Reading is lenient for some fields, which fall back to a default, and strict
 * for others, which throw, so the tests mark that border field by field. The last test nests
 * filled child records in an employee, so that a single comparison covers the whole tree.
 */
#include "core/src/model/staff.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "core/tests/support/json_keys.h"

namespace korvane {
namespace {

using testing::keysOf;

Date day(int y, int m, int d) { return Date{y, m, d}; }

// The date is the last day of March, so a shift past midnight also has to cross into the next
// month.
WorkTime shift(std::optional<std::int64_t> start, std::optional<std::int64_t> end,
               std::int64_t breakMinutes) {
  WorkTime w;
  w.date = day(2025, 3, 31);
  w.start = start;
  w.end = end;
  w.breakMinutes = breakMinutes;
  return w;
}

TEST(Staff, WorkedHoursFromClockTimes) {
  struct Case {
    std::optional<std::int64_t> start, end;
    std::int64_t breakMinutes;
    const char* hours;
  };
  // An end at or before the start belongs to the next day: 1320 to 360 is 480 minutes, less a 30
  // minute break 450, so 7.5 hours. The 10 minute case proves the cut: 10 / 60 = 0.16666..., which
  // rounding would turn into 0.1667.
  const Case cases[] = {
      {1320, 360, 30, "7.5"},   // night shift into the next day
      {480, 480, 0, "24"},      // equal start and end: a full day
      {480, 530, 0, "0.8333"},  // 50 minutes, cut not rounded
      {480, 490, 0, "0.1666"}, {480, 990, 45, "7.75"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hours);
    EXPECT_EQ(shift(c.start, c.end, c.breakMinutes).workedHours(), Decimal::parse(c.hours));
  }
  WorkTime given = shift(std::nullopt, std::nullopt, 30);
  // Entered hours are returned as they are: the 30 minute break is not taken off the 3.5.
  given.hours = "3.5"_d;
  EXPECT_EQ(given.workedHours(), "3.5"_d);
  // With only one clock time there is no span to measure, so the result is 0 and not an error.
  EXPECT_EQ(shift(std::nullopt, 600, 0).workedHours(), Decimal());

  WorkTime night = shift(1320, 360, 30);
  EXPECT_EQ(night.startAt(), LocalDateTime(Date{2025, 3, 31}, 22, 0));
  EXPECT_EQ(night.endAt(), LocalDateTime(Date{2025, 4, 1}, 6, 0));
  // Without a start it cannot be told whether 360 falls on the next day, so there is no end time
  // either.
  EXPECT_EQ(shift(std::nullopt, 360, 0).endAt(), std::nullopt);
}

TEST(Staff, ClockTimeTexts) {
  // Colon and dot both separate, and outer spaces are dropped. Minutes need two digits and stay
  // below 60. Hour 24 is accepted with its minutes, so "24:59" is 24 × 60 + 59 = 1499, while 25 is
  // refused. Other text gives no value and does not throw.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"7:30", 450}, {"07.30", 450}, {" 24:00 ", 1440}, {"24:59", 1499}, {"0:00", 0}, {"7:5", {}},
      {"25:00", {}}, {"7:60", {}},   {"123:00", {}},    {"7-30", {}},    {"", {}},    {"a7:30", {}},
  };
  for (const auto& [text, minutes] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(WorkTime::parseHm(text), minutes);
  }
  EXPECT_EQ(WorkTime::hm(0), "00:00");
  EXPECT_EQ(WorkTime::hm(450), "07:30");
  // 1440 stays "24:00" and does not wrap to "00:00", so an end of day can be told from its start.
  EXPECT_EQ(WorkTime::hm(1440), "24:00");
}

TEST(Staff, EmployeeDerivedValues) {
  Employee e;
  e.workDays = {1, 2, 3};
  // The default 40 weekly hours over three days give 13.3333.
  EXPECT_EQ(e.dailyHours(), "13.3333"_d);
  e.workDays.clear();
  // With no work days the result is 0, which avoids a division by zero.
  EXPECT_EQ(e.dailyHours(), Decimal());

  e.entryDate = day(2025, 2, 1);
  e.exitDate = day(2025, 6, 30);
  // Entry and exit day both count as active; the day before and the day after do not.
  EXPECT_FALSE(e.activeOn(day(2025, 1, 31)));
  EXPECT_TRUE(e.activeOn(day(2025, 2, 1)));
  EXPECT_TRUE(e.activeOn(day(2025, 6, 30)));
  EXPECT_FALSE(e.activeOn(day(2025, 7, 1)));
  e.exitDate.reset();
  EXPECT_TRUE(e.activeOn(day(2030, 1, 1)));

  Payslip p;
  p.year = 2025;
  p.month = 3;
  p.gross = "3000"_d;
  EXPECT_EQ(p.period(), "03/2025");
  // Unset employer costs add nothing, so the total is the gross pay alone.
  EXPECT_EQ(p.totalCost(), "3000"_d);
  p.employerCosts = "612.5"_d;
  EXPECT_EQ(p.totalCost(), "3612.5"_d);
}

TEST(Staff, EmployeeReadDefaults) {
  // "viel" is not a number, so the weekly hours fall back to 40 and the read goes on.
  Employee e = Employee::fromJson(Json::parse(R"({"name": "Eva", "weeklyHours": "viel"})"));
  EXPECT_EQ(e.id.size(), 19u);
  EXPECT_EQ(e.type, EmploymentType::other);  // a new employee is fullTime
  EXPECT_EQ(Employee{}.type, EmploymentType::fullTime);
  EXPECT_EQ(e.weeklyHours, Decimal(40));
  EXPECT_EQ(e.workDays, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(e.vacationDays, 30);

  Employee f = Employee::fromJson(Json::parse(
      R"({"id": "e1", "type": "chef", "weeklyHours": 38.5, "workDays": [], "entryDate": 5,)"
      R"( "exitDate": "", "hourlyCost": "n/a"})"));
  EXPECT_EQ(f.type, EmploymentType::other);
  EXPECT_EQ(f.weeklyHours, "38.5"_d);
  // An empty list is kept as no work days. Only a missing key gives Monday to Friday, so the two
  // must stay distinct.
  EXPECT_TRUE(f.workDays.empty());
  // A number as date, an empty date and an unreadable cost are read as unset, without an error.
  EXPECT_FALSE(f.entryDate || f.exitDate || f.hourlyCost);
}

TEST(Staff, WrongTypesFailTheRead) {
  // Names, whole numbers, flags and list entries are not converted: even "30" as text fails for
  // the vacation days.
  for (const char* text : {R"({"name": 5})", R"({"vacationDays": "30"})", R"({"workDays": ["Mo"]})",
                           R"({"times": [1]})", R"({"absences": [{"halfDay": "ja"}]})"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(Employee::fromJson(Json::parse(text)), TypeError);
  }
  // Carry-over is strict where weekly hours are lenient: the key must be a number and the value a
  // decimal, and null is refused too.
  for (const char* text : {R"({"carryOver": {"zwei": "1"}})", R"({"carryOver": {"2025": "x"}})",
                           R"({"carryOver": {"2025": null}})"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(Employee::fromJson(Json::parse(text)), FormatError);
  }
}

TEST(Staff, AbsenceAndPayslipReadDefaults) {
  Absence a = Absence::fromJson(Json::parse(R"({"kind": "vacation", "from": "2025-08-04"})"));
  // An absence without an end lasts one day.
  EXPECT_EQ(a.to, a.from);
  EXPECT_TRUE(a.approved);
  // The defaults for half day, note and approval are left out, so a reader has to treat a missing
  // approval as true.
  EXPECT_EQ(keysOf(a.toJson()), (std::vector<std::string>{"id", "kind", "from", "to"}));
  EXPECT_EQ(Absence::fromJson(Json::parse(R"({"kind": "Ferien"})")).kind, AbsenceKind::other);

  Payslip p = Payslip::fromJson(Json::parse(R"({"gross": "abc"})"));
  // A missing year falls back to the current one, but a missing month to 1 and not to the current
  // month.
  EXPECT_EQ(p.year, Date::today().year);
  EXPECT_EQ(p.month, 1);
  EXPECT_EQ(p.gross, Decimal());
  EXPECT_EQ(keysOf(p.toJson()), (std::vector<std::string>{"id", "year", "month", "gross"}));

  TimeEntry t = TimeEntry::fromJson(Json::parse(R"({"hours": "x"})"));
  EXPECT_EQ(t.hours, Decimal());
  EXPECT_EQ(t.date, Date::today());
  EXPECT_EQ(keysOf(t.toJson()), (std::vector<std::string>{"id", "date", "hours"}));
}

TEST(Staff, JsonRoundTripFullAndDefault) {
  WorkTime w = shift(450, 990, 30);
  w.hours = "8"_d;
  w.projectId = "p1";
  w.activity = "Montage";
  w.note = "Baustelle Nord";
  w.docId = "d1";
  EXPECT_EQ(keysOf(w.toJson()),
            (std::vector<std::string>{"id", "date", "start", "end", "break", "hours", "projectId",
                                      "activity", "note", "docId"}));

  Absence a;
  a.kind = AbsenceKind::sickChild;
  a.from = day(2025, 2, 3);
  a.to = day(2025, 2, 4);
  // Half day and approval are set against their defaults, because otherwise their keys would not
  // be written.
  a.halfDay = true;
  a.note = "Attest";
  a.approved = false;
  EXPECT_EQ(keysOf(a.toJson()),
            (std::vector<std::string>{"id", "kind", "from", "to", "halfDay", "note", "approved"}));

  Payslip p;
  p.year = 2025;
  p.month = 12;
  p.gross = "3200.5"_d;
  p.net = "2100"_d;
  p.payout = "2050"_d;
  p.employerCosts = "650.1"_d;
  p.incomeTax = "400"_d;
  p.socialEmployee = "650"_d;
  p.hours = "168"_d;
  p.expenseId = "x1";
  p.note = "Weihnachtsgeld";
  EXPECT_EQ(
      keysOf(p.toJson()),
      (std::vector<std::string>{"id", "year", "month", "gross", "net", "payout", "employerCosts",
                                "incomeTax", "socialEmployee", "hours", "expenseId", "note"}));

  Employee e;
  e.name = "Eva Maurer";
  e.personnelNumber = "P-7";
  e.position = "Vorarbeiterin";
  e.email = "eva@example.de";
  e.phone = "0171 123";
  e.notes = "Staplerschein";
  e.type = EmploymentType::partTime;
  e.entryDate = day(2020, 4, 1);
  e.exitDate = day(2026, 3, 31);
  e.weeklyHours = "30"_d;
  e.workDays = {1, 2, 3, 4};
  e.vacationDays = 28;
  e.carryOver = {{2025, "3.5"_d}, {2026, "2"_d}};
  e.monthlySalary = "3000"_d;
  e.hourlyWage = "19.5"_d;
  e.hourlyCost = "31.25"_d;
  e.supplierName = "Maurer, Eva";
  e.times = {w};
  e.absences = {a};
  e.payslips = {p};
  Json j = e.toJson();
  EXPECT_EQ(keysOf(j),
            (std::vector<std::string>{
                "id",         "name",         "personnelNumber", "position",      "email",
                "phone",      "type",         "entryDate",       "exitDate",      "weeklyHours",
                "workDays",   "vacationDays", "carryOver",       "monthlySalary", "hourlyWage",
                "hourlyCost", "supplierName", "notes",           "times",         "absences",
                "payslips"}));
  // JSON keys are text, so the years become strings here and are turned back into numbers on
  // reading.
  EXPECT_EQ(j["carryOver"].dump(), R"({"2025":"3.5","2026":"2"})");
  EXPECT_EQ(j["entryDate"], "2020-04-01");
  // Equality reaches into the nested time, absence and payslip, so this also covers reading those
  // three.
  EXPECT_EQ(Employee::fromJson(j), e);

  Employee plain;
  // Unset pay figures, supplier name and notes are dropped, while both dates and the empty lists
  // keep their keys.
  EXPECT_EQ(
      keysOf(plain.toJson()),
      (std::vector<std::string>{"id", "name", "personnelNumber", "position", "email", "phone",
                                "type", "entryDate", "exitDate", "weeklyHours", "workDays",
                                "vacationDays", "carryOver", "times", "absences", "payslips"}));
  EXPECT_EQ(Employee::fromJson(plain.toJson()), plain);

  TimeEntry t;
  t.date = day(2025, 5, 6);
  t.hours = "6.25"_d;
  t.person = "Eva";
  t.activity = "Estrich";
  t.note = "mit Pumpe";
  t.source = "zeiten.csv";
  t.docId = "d9";
  EXPECT_EQ(keysOf(t.toJson()), (std::vector<std::string>{"id", "date", "hours", "person",
                                                          "activity", "note", "source", "docId"}));
  EXPECT_EQ(TimeEntry::fromJson(t.toJson()), t);
  const WorkTime plainTime;
  EXPECT_EQ(WorkTime::fromJson(plainTime.toJson()), plainTime);
  // Start and end are written even when unset; entered hours and the text fields are not.
  EXPECT_EQ(keysOf(plainTime.toJson()),
            (std::vector<std::string>{"id", "date", "start", "end", "break"}));
  const Absence plainAbsence;
  EXPECT_EQ(Absence::fromJson(plainAbsence.toJson()), plainAbsence);
  const Payslip plainSlip;
  EXPECT_EQ(Payslip::fromJson(plainSlip.toJson()), plainSlip);
  TimeEntry bare;
  bare.date = day(2025, 5, 6);
  EXPECT_EQ(TimeEntry::fromJson(bare.toJson()), bare);
}

}  // namespace
}  // namespace korvane
