// The texts and cells the staff screens compute: month steps, card texts,
// the cells of the monthly plan, file names and the import's matching.
#include <gtest/gtest.h>

#include "ui/tests/staff/staff_fixture.h"

namespace korvane {
namespace {

using testing::away;
using testing::shift;
using ui::PlanCell;

TEST(StaffTexts, MonthsAndHours) {
  struct Case {
    Date month;
    int by;
    const char* title;
    int days;
  };
  // The rows cross the turn of the year in both directions and reach February in a leap year
  // (2028, 29 days) and in a common one (2027, 28 days). A step of 0 has to leave the month as it
  // is.
  const Case cases[] = {
      {{2026, 1, 1}, -1, "Dezember 2025", 31}, {{2025, 12, 1}, 1, "Januar 2026", 31},
      {{2028, 3, 1}, -1, "Februar 2028", 29},  {{2027, 3, 1}, -1, "Februar 2027", 28},
      {{2026, 5, 1}, 0, "Mai 2026", 31},
  };
  for (const Case& c : cases) {
    const Date shown = ui::shiftMonth(c.month, c.by);
    EXPECT_EQ(ui::monthTitle(shown), c.title);
    EXPECT_EQ(Date::daysInMonth(shown.year, shown.month), c.days) << c.title;
  }
  // Zero and positive hours carry a plus sign. The numbers take the German form, with a comma
  // before two decimals and a dot between the thousands.
  EXPECT_EQ(ui::signedHours(Decimal()), "+0,00");
  EXPECT_EQ(ui::signedHours("-1.5"_d), "-1,50");
  EXPECT_EQ(ui::signedHours("1234.5"_d), "+1.234,50");
  // Work days are numbered from 1 for Monday, so 6 is Saturday.
  EXPECT_EQ(ui::workDaysText({1, 2, 6}), "Mo, Di, Sa");
  EXPECT_EQ(ui::workDaysText({}), "");
}

// Umlauts, ß, spaces, dots and slashes become underscores, a run of them a single one, while the
// hyphen stays. The month is padded to two digits.
TEST(StaffTexts, TimesheetFileNames) {
  EXPECT_EQ(ui::timesheetBaseName("Jana Köhler", 2026, 5),
            "Arbeitszeitnachweis_Jana_K_hler_2026-05");
  // The double underscore before the year is intended: the first stands for the ß, the second
  // separates the name from the date.
  EXPECT_EQ(ui::timesheetBaseName("Jörg Weiß", 2026, 11), "Arbeitszeitnachweis_J_rg_Wei__2026-11");
  EXPECT_EQ(ui::timesheetBaseName("Anna-Lena  Groß", 2026, 1),
            "Arbeitszeitnachweis_Anna-Lena_Gro__2026-01");
  // The run "../" shrinks to one underscore behind the separator, so this name adds no folder to
  // the path.
  EXPECT_EQ(ui::timesheetBaseName("../etc/passwd", 2026, 1),
            "Arbeitszeitnachweis__etc_passwd_2026-01");
}

TEST(StaffTexts, AbsenceCodes) {
  const std::pair<AbsenceKind, const char*> codes[] = {
      {AbsenceKind::vacation, "U"},     {AbsenceKind::sick, "K"},
      {AbsenceKind::sickChild, "KK"},   {AbsenceKind::special, "SU"},
      {AbsenceKind::overtimeOff, "ÜA"}, {AbsenceKind::unpaid, "UB"},
      {AbsenceKind::school, "BS"},      {AbsenceKind::other, "S"}};
  for (const auto& [kind, code] : codes) EXPECT_EQ(ui::absenceCode(kind), code);
}

TEST(StaffTexts, VisibleEmployeesAndCards) {
  const Staff staff{.state = "Bayern"};
  const Date today{2026, 6, 10};
  Employee left, leaving, staying;
  left.name = "Alt";
  left.exitDate = Date{2025, 12, 31};
  leaving.name = "Geht";
  // This exit also lies before today, but in the same year, so the employee stays listed. The one
  // above left in the year before and appears only when former staff is asked for.
  leaving.exitDate = Date{2026, 3, 31};
  staying.name = "ärger";
  const std::vector<const Employee*> all{&left, &leaving, &staying};
  // Pointers are compared, so the result has to hold the very same records in the order given;
  // nothing is sorted by name.
  EXPECT_EQ(ui::visibleEmployees(all, false, today),
            (std::vector<const Employee*>{&leaving, &staying}));
  EXPECT_EQ(ui::visibleEmployees(all, true, today), all);

  // May 2026 in Bavaria: 18 work days (1, 14 and 25 May are holidays).
  Employee e;
  e.name = "ärger";
  e.position = "Elektroniker";
  e.entryDate = Date{2026, 1, 1};
  // Each shift counts 8 hours, which makes the 24,00 h worked on the card.
  for (int d : {4, 5, 6}) e.times.push_back(shift({2026, 5, d}));
  // The two sick days, a Thursday and a Friday, are credited with 8 hours each: 24 + 16 - 144 =
  // -104, not -120.
  e.absences.push_back(away(AbsenceKind::sick, {2026, 5, 7}, {2026, 5, 8}));
  // These five work days lie after both the shown month and today, yet they already lower the
  // year's remaining vacation from 30 to 25 days.
  e.absences.push_back(away(AbsenceKind::vacation, {2026, 8, 3}, {2026, 8, 7}, false));
  auto card = ui::staffCard(staff, e, {2026, 5, 1}, today);
  // The first letter takes two bytes in UTF-8, so it has to be cut and upper-cased as a character,
  // not as a byte.
  EXPECT_EQ(card.initial, "Ä");
  EXPECT_EQ(card.subtitle,
            "Vollzeit · Elektroniker · Soll 144,00 h, geleistet 24,00 h, Saldo -104,00 h · "
            "Urlaub 2026: Rest 25,0 von 30,0 Tagen · krank 2,0 Tage");
  EXPECT_EQ(card.issues, 0u);

  // A balance of exactly zero carries the plus sign; no sick days, no part.
  Employee even;
  // Eight hours a week on Mondays only: May 2026 has four Mondays, but the 25th is a holiday, so 3
  // x 8 = 24 hours are due and the three shifts meet them exactly.
  even.weeklyHours = 8;
  even.workDays = {1};
  for (int d : {4, 11, 18}) even.times.push_back(shift({2026, 5, d}));
  card = ui::staffCard(staff, even, {2026, 5, 1}, today);
  // Without a name a question mark takes the place of the initial; an empty position just drops
  // out of the subtitle.
  EXPECT_EQ(card.initial, "?");
  EXPECT_EQ(card.subtitle,
            "Vollzeit · Soll 24,00 h, geleistet 24,00 h, Saldo +0,00 h · Urlaub 2026: Rest 30,0 "
            "von 30,0 Tagen");

  // The chip counts every finding, the tooltip lists six.
  Employee busy;
  busy.name = "Viel";
  // 06:00 to 21:00 less a break of 30 minutes is 14.5 hours, on nine days in a row including the
  // holiday and a weekend.
  for (int d = 1; d <= 9; ++d) busy.times.push_back(shift({2026, 5, d}, 360, 1260, 30));
  card = ui::staffCard(staff, busy, {2026, 5, 1}, today);
  EXPECT_GT(card.issues, 6u);
  // Six lines joined by line breaks contain five of them.
  EXPECT_EQ(std::count(card.issueTip.begin(), card.issueTip.end(), '\n'), 5);
}

TEST(StaffTexts, PlanCells) {
  const Staff staff{.state = "Bayern"};
  Employee e;
  e.name = "Jana Köhler";
  e.exitDate = Date{2026, 5, 20};
  // A vacation over a weekend, a sick day with hours, hours after the exit.
  e.absences.push_back(away(AbsenceKind::vacation, {2026, 5, 8}, {2026, 5, 11}, false));
  // 12 May carries this absence, the school day added next and a shift. The absence added first
  // wins the cell, so the order of these lines decides between "K" and "BS".
  e.absences.push_back(away(AbsenceKind::sick, {2026, 5, 12}, {2026, 5, 12}));
  e.absences.push_back(away(AbsenceKind::school, {2026, 5, 12}, {2026, 5, 13}));
  e.times.push_back(shift({2026, 5, 12}));
  // Times are minutes since midnight: 07:00 to 11:30 and 12:00 to 12:30 without a break are 270 +
  // 30 = 300 minutes, shown as 5,0.
  e.times.push_back(shift({2026, 5, 4}, 420, 690, 0));
  e.times.push_back(shift({2026, 5, 4}, 720, 750, 0));
  e.times.push_back(shift({2026, 5, 22}));
  // Row 0 is the header, and the employee's row follows. Column 0 holds the name, so a column's
  // index equals its day and May needs 1 + 31 = 32 columns.
  const auto grid = ui::teamMonth(staff, {&e}, {2026, 5, 1});
  ASSERT_EQ(grid.size(), 2u);
  ASSERT_EQ(grid[0].size(), 32u);
  EXPECT_EQ(grid[0][1].text, "1\nFr");
  EXPECT_TRUE(grid[0][1].shaded);
  EXPECT_EQ(grid[0][1].tip, "Tag der Arbeit");
  EXPECT_EQ(grid[0][14].tip, "Christi Himmelfahrt");
  EXPECT_TRUE(grid[0][2].shaded);  // Saturday
  EXPECT_FALSE(grid[0][4].shaded);
  EXPECT_EQ(grid[1][0].text, "Jana Köhler");
  struct Cell {
    int day;
    const char* text;
    bool bold, shaded;
    const char* fill;
  };
  // On the weekend of 9 and 10 May the absence's fill takes the place of the shading, so these
  // cells are coloured but not shaded.
  const Cell cells[] = {
      {4, "5,0", false, false, ""},               // two times summed, one decimal
      {5, "", false, false, ""},                  // nothing on a work day
      {9, "U", true, false, "successContainer"},  // the vacation on Saturday
      {10, "U", true, false, "successContainer"},
      {12, "K", true, false, "warningContainer"},  // the first absence, not the hours
      {13, "BS", true, false, ""},
      {16, "", false, true, ""},     // a Saturday
      {22, "8,0", false, true, ""},  // after the exit: summed, shaded
      {25, "", false, true, ""},     // Whit Monday, after the exit
  };
  for (const Cell& c : cells) {
    const PlanCell& got = grid[1][c.day];
    EXPECT_EQ(got.text, c.text) << c.day;
    EXPECT_EQ(got.bold, c.bold) << c.day;
    EXPECT_EQ(got.shaded, c.shaded) << c.day;
    EXPECT_EQ(got.fill, c.fill) << c.day;
  }
  // Without employees the header still spans the month: 29 days in February 2028 plus the name
  // column.
  EXPECT_EQ(ui::teamMonth(staff, {}, {2028, 2, 1}).front().size(), 30u);
}

TEST(StaffTexts, ImportMatching) {
  Employee jana, janine, tom;
  jana.name = "Jana Köhler";
  janine.name = "Janine Köhler";
  tom.name = "Tom Abel";
  const std::vector<const Employee*> all{&jana, &janine, &tom};
  struct Case {
    const char* text;
    const Employee* who;
  };
  // A match works both ways, the text inside a name or a name inside the text, but it must leave
  // exactly one employee. The empty text is part of all three names and so picks nobody.
  const Case cases[] = {
      {"KÖHLER", nullptr},           // in two names
      {"jana köhler", &jana},        // exact, any case
      {" Abel ", &tom},              // part of one name
      {"Tom Abel (Monteur)", &tom},  // contains the name
      {"", nullptr},
      {"Müller", nullptr},
  };
  for (const Case& c : cases) {
    auto id = ui::employeeFor(c.text, all);
    EXPECT_EQ(id, c.who ? std::optional<std::string>(c.who->id) : std::nullopt) << c.text;
  }
  // One row takes the singular, zero the plural, and the part about skipped rows drops out when
  // there were none.
  EXPECT_EQ(ui::importedText(3, 1), "3 Zeilen übernommen, 1 Zeile ohne Stunden übersprungen");
  EXPECT_EQ(ui::importedText(1, 0), "1 Zeile übernommen");
  EXPECT_EQ(ui::importedText(0, 2), "0 Zeilen übernommen, 2 Zeilen ohne Stunden übersprungen");
}

}  // namespace
}  // namespace korvane
