#include <gtest/gtest.h>

#include "core/src/staff/staff_calc.h"
#include "core/tests/support/staff_records.h"

namespace korvane {
namespace {

using testing::timed;

const Staff kTodosNrw{.state = "Nordrhein-Westfalen"};

Employee named(std::string name) {
  Employee e;
  e.name = std::move(name);
  return e;
}

Payslip slip(int year, int month) {
  Payslip p;
  p.year = year;
  p.month = month;
  p.gross = 3000;
  return p;
}

std::vector<std::string> texts(const std::vector<Employee>& employees, Date today) {
  std::vector<std::string> out;
  for (const Todo& t : staffTodos(kTodosNrw, employees, LocalDateTime(today, 9, 30))) {
    EXPECT_EQ(t.kind, TodoKind::staff);
    out.push_back(t.text);
  }
  return out;
}

TEST(StaffTodos, RequestedAbsences) {
  Employee e = named("Anna");
  Absence one;
  one.kind = AbsenceKind::vacation;
  one.from = one.to = Date{2026, 3, 20};
  one.approved = false;
  Absence week = one;
  week.kind = AbsenceKind::special;
  week.from = Date{2026, 3, 9};
  week.to = Date{2026, 3, 13};
  Absence past = one;
  past.from = past.to = Date{2026, 3, 9};
  Absence approved = week;
  approved.approved = true;
  e.absences = {one, week, past, approved};
  EXPECT_EQ(texts({e}, Date{2026, 3, 10}),
            (std::vector<std::string>{
                "Anna: Urlaub 20.03.2026 beantragt, nicht genehmigt",
                "Anna: Sonderurlaub 09.03.2026 bis 13.03.2026 beantragt, nicht genehmigt"}));
}

TEST(StaffTodos, MissingPayslip) {
  Employee e = named("Ben");
  EXPECT_TRUE(texts({e}, Date{2026, 3, 10}).empty());  // never had a payslip
  e.payslips = {slip(2026, 1)};
  EXPECT_EQ(texts({e}, Date{2026, 3, 10}),
            (std::vector<std::string>{"Ben: Lohnabrechnung 02/2026 fehlt"}));
  e.payslips.push_back(slip(2026, 2));
  EXPECT_TRUE(texts({e}, Date{2026, 3, 10}).empty());
  // In January the previous month is December of the year before.
  EXPECT_EQ(texts({e}, Date{2027, 1, 4}),
            (std::vector<std::string>{"Ben: Lohnabrechnung 12/2026 fehlt"}));
  // Joined this month: not employed at the end of the last one.
  e.entryDate = Date{2026, 3, 2};
  EXPECT_TRUE(texts({e}, Date{2026, 3, 10}).empty());
}

TEST(StaffTodos, CheckFindingsOfTheMonth) {
  Employee e = named("Cem");
  e.workDays.clear();  // the data finding is left out
  EXPECT_TRUE(texts({e}, Date{2026, 3, 20}).empty());
  e.times = {timed({2026, 3, 2}, 420, 810, 0), timed({2026, 3, 3}, 420, 810, 0),
             timed({2026, 3, 4}, 420, 810, 0), timed({2026, 3, 8}, 420, 600, 0)};
  EXPECT_EQ(texts({e}, Date{2026, 3, 20}),
            (std::vector<std::string>{
                "Cem: 4 Hinweise zu Arbeitszeit, Lohn oder Urlaub (Ruhepause (ArbZG § 4), "
                "Sonn- oder Feiertagsarbeit (ArbZG § 9))"}));
  e.times.resize(1);
  EXPECT_EQ(texts({e}, Date{2026, 3, 20}),
            (std::vector<std::string>{"Cem: Ruhepause (ArbZG § 4) 02.03.2026: 0 Minuten Pause bei "
                                      "6,50 Stunden, nötig 30"}));
  // Only this month counts.
  EXPECT_TRUE(texts({e}, Date{2026, 4, 1}).empty());
}

TEST(StaffTodos, LeavingSoon) {
  Employee e = named("Dana");
  e.exitDate = Date{2026, 6, 30};
  const std::string leaving =
      "Dana: Austritt am 30.06.2026, Resturlaub 15,0 Tage (gewähren oder abgelten, BUrlG § 7 "
      "Abs. 4), Abmeldung an die Lohnbuchhaltung";
  EXPECT_EQ(texts({e}, Date{2026, 6, 30}), (std::vector<std::string>{leaving}));
  EXPECT_EQ(texts({e}, Date{2026, 5, 31}), (std::vector<std::string>{leaving}));
  EXPECT_TRUE(texts({e}, Date{2026, 5, 30}).empty());  // 31 days ahead
  // Left 34 days ago: still looked at, 35 days ago: no longer.
  Absence request;
  request.kind = AbsenceKind::vacation;
  request.from = request.to = Date{2026, 8, 10};
  request.approved = false;
  e.absences = {request};
  EXPECT_EQ(texts({e}, Date{2026, 8, 3}).size(), 1u);
  EXPECT_TRUE(texts({e}, Date{2026, 8, 4}).empty());
}

TEST(StaffTodos, InTheOrderOfTheEmployees) {
  Employee a = named("Zoe"), b = named("Alf");
  a.payslips = b.payslips = {slip(2025, 12)};
  EXPECT_EQ(texts({a, b}, Date{2026, 2, 2}),
            (std::vector<std::string>{"Zoe: Lohnabrechnung 01/2026 fehlt",
                                      "Alf: Lohnabrechnung 01/2026 fehlt"}));
}

}  // namespace
}  // namespace korvane
