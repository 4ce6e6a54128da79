/*
 * A month's payroll report is built from employee records here and followed through each form it
 * leaves in: table rows, absence rows, mail text, Excel file and PDF. One hand-calculated April
 * with three reported employees serves as the main example, and the expected figures depend on
 * each other, so a changed record usually moves several columns. The smaller tests cover Sunday,
 * holiday and night hours, the cutting of absences to the month, and input with nothing to report
 * or an impossible month. The file checks need Python with openpyxl and the PDF tools.
 */
#include <gtest/gtest.h>

#include "core/src/files/xlsx.h"
#include "core/src/staff/holidays.h"
#include "core/src/staff/staff_payroll.h"
#include "core/tests/support/pdf_tools.h"
#include "core/tests/support/printers.h"
#include "core/tests/support/staff_records.h"

namespace korvane {
namespace {

using testing::absence;
using testing::hoursOnly;
using testing::timed;

// The state decides the holidays and through them the working days and target hours in the tests
// below.
const Staff kNrw{.state = "Nordrhein-Westfalen"};
// An empty cell means that a value doesn't apply, which is different from a zero. Anna has no
// hourly wage to report, but she does have 0 Sunday hours.
const XlsxCell kEmpty = std::monostate{};

// April 2026 in Nordrhein-Westfalen, checked by hand: 20 working days
// (Karfreitag 3 April, Ostermontag 6 April).
std::vector<Employee> aprilStaff() {
  Employee anna;
  anna.name = "Anna Berg";
  anna.personnelNumber = "1001";
  anna.monthlySalary = 3500;
  anna.hourlyWage = "21.5"_d;  // with a salary she is not paid by the hour
  // The leave begins in March. April reports only its 2 days on the 1st and 2nd, while the
  // remaining leave loses all 4 working days: 30 - 4 = 26.
  anna.absences = {absence(AbsenceKind::vacation, {2026, 3, 30}, {2026, 4, 2}),
                   absence(AbsenceKind::sick, {2026, 4, 14}, {2026, 4, 14})};
  anna.absences[1].note = "AU liegt vor";
  // This single March entry makes the year balance start in March instead of April. Without it the
  // year balance would equal the month's 0.5.
  anna.times.push_back(timed({2026, 3, 2}, 420, 930, 30));
  for (int d = 1; d <= 30; ++d) {
    // Skips weekends, holidays and the three days of absence. Of 20 working days 17 remain, so 17
    // x 8 + 0.5 = 136.5 hours worked, and with 24 credited hours that is 0.5 over the target of
    // 160.
    Date day{2026, 4, d};
    if (day.weekday() > 5 || Holidays::isHoliday(day, "NW") || d == 1 || d == 2 || d == 14)
      continue;
    anna.times.push_back(timed(day, 420, d == 7 ? 960 : 930, 30));  // 8 h, on the 7th 8.5 h
  }

  Employee ole;
  ole.name = "Ole Kranz";
  ole.personnelNumber = "1002";
  ole.type = EmploymentType::minijob;
  ole.weeklyHours = 10;
  ole.hourlyWage = "13.90"_d;
  // Times are minutes after midnight, and an end before the start runs into the next day. The
  // night shift from 22:00 to 06:00 less 30 minutes is 7.5 hours; 6 of its 8 clock hours fall on
  // Sunday, so 7.5 x 6 / 8 = 5.625 is reported as 5.63. With two shifts of 4 hours that makes 15.5
  // hours, and 15.5 x 13.90 = 215.45.
  ole.times = {timed({2026, 4, 3}, 480, 720),        // Karfreitag
               timed({2026, 4, 11}, 1320, 360, 30),  // Saturday night into Sunday
               timed({2026, 4, 15}, 840, 1080)};

  Employee lea;
  lea.name = "Lea Sommer";
  lea.personnelNumber = "1003";
  lea.type = EmploymentType::partTime;
  lea.monthlySalary = 1800;
  lea.weeklyHours = 20;
  lea.entryDate = Date{2026, 4, 15};

  Employee gone;
  // Gerd leaves on the day before April and Ines starts on the day after it. Neither may appear,
  // which tests both ends of the month.
  gone.name = "Gerd Alt";
  gone.exitDate = Date{2026, 3, 31};
  Employee later;
  later.name = "Ines Neu";
  later.entryDate = Date{2026, 5, 1};
  // Deliberately not in name order, since the report has to sort: Anna, Lea, Ole.
  return {ole, gone, anna, later, lea};
}

CompanySettings firm() {
  CompanySettings c;
  c.name = "Muster Bau GmbH";
  c.contactName = "Petra Muster";
  return c;
}

TEST(PayrollReport, HandCheckedApril) {
  PayrollReport r = PayrollReport::build(kNrw, aprilStaff(), 2026, 4);
  // Ole's first entry is on 3 April, yet his year balance of -24.5 carries the full 40 hours of
  // target from 1 April. Lea has no times at all, so her year balance stays empty while her month
  // shows -48.
  const StaffRows expected = {
      {"Pers.-Nr.",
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
       "Hinweise"},
      // Year from March: 336 h target, 144.5 worked, 40 credited.
      {"1001",  "Anna Berg", "Vollzeit", "",      std::int64_t{20},
       "160"_d, "136.5"_d,   "24"_d,     "0.5"_d, "-151.5"_d,
       "2"_d,   "1"_d,       "0"_d,      "26"_d,  "0"_d,
       "0"_d,   "0"_d,       kEmpty,     kEmpty,  kEmpty,
       ""},
      // Entered on the 15th: 12 working days at 4 h; 8 months give 20 days.
      {"1003",
       "Lea Sommer",
       "Teilzeit",
       "Eintritt 15.04.2026",
       std::int64_t{12},
       "48"_d,
       "0"_d,
       "0"_d,
       "-48"_d,
       kEmpty,
       "0"_d,
       "0"_d,
       "0"_d,
       "20"_d,
       "0"_d,
       "0"_d,
       "0"_d,
       kEmpty,
       kEmpty,
       kEmpty,
       ""},
      {"1002",
       "Ole Kranz",
       "Minijob",
       "",
       std::int64_t{20},
       "40"_d,
       "15.5"_d,
       "0"_d,
       "-24.5"_d,
       "-24.5"_d,
       "0"_d,
       "0"_d,
       "0"_d,
       "30"_d,
       "5.63"_d,
       "4"_d,
       "7.5"_d,
       "13.90"_d,
       "15.5"_d,
       "215.45"_d,
       "Sonn- oder Feiertagsarbeit (ArbZG § 9) 03.04.2026: 4,00 Stunden am Feiertag, Ausnahme "
       "nach § 10 und Ersatzruhetag nach § 11 prüfen"},
  };
  EXPECT_EQ(r.rows(), expected);
  EXPECT_EQ(r.absenceRows(),
            (StaffRows{{"Pers.-Nr.", "Name", "Art", "Von", "Bis", "Arbeitstage", "Bemerkung"},
                       {"1001", "Anna Berg", "Urlaub", "01.04.2026", "02.04.2026", "2"_d, ""},
                       {"1001", "Anna Berg", "Krankheit", "14.04.2026", "14.04.2026", "1"_d,
                        "AU liegt vor"}}));
  // The body comes first and the subject second. Both are text, so swapping them would still
  // compile.
  auto [body, subject] = r.mailText(firm());
  EXPECT_EQ(subject, "Lohnmeldung April 2026 Muster Bau GmbH");
  EXPECT_EQ(body,
            "Guten Tag,\n"
            "\n"
            "anbei die Lohndaten für April 2026 (Excel und PDF).\n"
            "\n"
            "- Anna Berg: Urlaub 01.04.2026 bis 02.04.2026 (2 Tage), Krankheit 14.04.2026 (1 Tag)\n"
            "- Lea Sommer: Eintritt 15.04.2026\n"
            "- Ole Kranz: 15,50 Stunden zu bezahlen, 5,63 h Sonntag, 4,00 h Feiertag, 7,50 h "
            "Nacht\n"
            "\n"
            "Viele Grüße\n"
            "Petra Muster\n"
            "Muster Bau GmbH\n");
  EXPECT_EQ(r.title(), "Lohnmeldung April 2026");
  EXPECT_EQ(r.fileBase(), "Lohnmeldung_2026-04");

  // The files for the payroll office, read by openpyxl and the PDF tools.
  const auto dir = testing::testOutDir("staff");
  // Excel, text and PDF files share this base name, and they stay in the output folder after the
  // run.
  const std::string base = (dir / r.fileBase()).string();
  auto xlsx = Xlsx::build({{"Lohnmeldung", r.rows()}, {"Abwesenheiten", r.absenceRows()}});
  testing::writeBytes(base + ".xlsx", std::string(xlsx.begin(), xlsx.end()));
  testing::writeBytes(base + ".txt", subject + "\n\n" + body);
  auto oracle = testing::runPdfTool(std::string("/usr/bin/python3 ") + KORVANE_SOURCE_DIR +
                                 "/core/tests/staff/payroll_oracle.py '" + base + ".xlsx'");
  EXPECT_EQ(oracle.exitCode, 0) << oracle.output;

  testing::writeBytes(base + ".pdf", payrollPdf(r, firm(), PdfResources{}));
  testing::expectSoundPdf(base + ".pdf");
  std::string text = testing::flatText(testing::pdfText(base + ".pdf"));
  // Table rows are searched as one run of text, so empty cells leave no trace. In Lea's row the
  // vacation days follow directly on -48,00 because she has no year balance, and the row ends
  // without paid hours.
  for (const char* part :
       {"Lohnmeldung April 2026", "Muster Bau GmbH", "Std. bezahlt", "Abwesenheiten",
        "AU liegt vor", "Hinweise", "Lea Sommer: Eintritt 15.04.2026", "Seite 1 von 1",
        "Ole Kranz 40,00 15,50 0,00 -24,50 -24,50 0 0 0 30 5,63 4,00 7,50 15,50",
        "Lea Sommer 48,00 0,00 0,00 -48,00 0 0 0 20 0,00 0,00 0,00"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

TEST(PayrollReport, PremiumHours) {
  struct Case {
    const char* what;
    WorkTime time;
    // The order of the values is Sunday, holiday, night. The three overlap: an hour may count in
    // several of them or in none.
    PremiumHours expected;
  };
  // On 1 November 2026 the same 8 hours count fully as Sunday and as holiday. Entries with hours
  // only have no clock time, so they belong wholly to their date and never give night hours.
  const Case cases[] = {
      {"Saturday 22:00 to Sunday 06:00, 30 minutes' break",
       timed({2026, 4, 11}, 1320, 360, 30),
       {"5.63"_d, 0, "7.5"_d}},
      {"holiday on a Sunday", timed({2026, 11, 1}, 480, 960), {8, 8, 0}},
      // 24 hours from Wednesday 08:00: 20 to 6 o'clock is 10 hours.
      {"start equals end", timed({2026, 4, 15}, 480, 480), {0, 0, 10}},
      {"hours only on a Sunday", hoursOnly({2026, 4, 12}, "6.5"_d), {"6.5"_d, 0, 0}},
      {"hours only on a holiday", hoursOnly({2026, 4, 6}, 3), {0, 3, 0}},
      // Starts on the month's last day: counts wholly, the minutes after midnight too.
      // 1 May is a holiday.
      {"into the next month", timed({2026, 4, 30}, 1320, 240), {0, 4, 6}},
      {"New Year's Eve into the new year", timed({2025, 12, 31}, 1320, 120), {0, 2, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Employee e;
    e.times = {c.time};
    // The period is just the day on which the shift starts. Hours after midnight must count all
    // the same, with the holidays of the following day, even when that day lies in another year:
    // from 22:00 to 02:00 on New Year's Eve, 2 of the 4 hours are holiday hours.
    EXPECT_EQ(PayrollReport::premiumHours(e, c.time.date, c.time.date, "NW"), c.expected);
  }
}

TEST(PayrollReport, LinesOfTheMonth) {
  Employee may;
  may.name = "Ömer Yıldız";
  may.entryDate = Date{2026, 5, 10};
  may.times = {timed({2026, 5, 11}, 420, 900, 30)};  // 7.5 h
  Employee zoller;
  zoller.name = "Zoller";
  zoller.monthlySalary = 3000;
  // Only 1 to 4 May belongs to this month, and it counts as 1 day: the 1st is a holiday, the 2nd
  // and 3rd are a weekend. The sick leave is created with its last argument false and must not
  // show up in the report.
  zoller.absences = {absence(AbsenceKind::vacation, {2026, 4, 28}, {2026, 5, 4}),
                     absence(AbsenceKind::vacation, {2026, 5, 18}, {2026, 5, 18}, true),
                     absence(AbsenceKind::sick, {2026, 5, 20}, {2026, 5, 22}, false, false)};
  PayrollReport r = PayrollReport::build(kNrw, {may, zoller}, 2026, 5);
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0].employee.name, "Zoller");  // before Ö by code point
  // From the 10th to the 31st there are 13 working days, as 14 and 25 May are holidays. The
  // balance is therefore 7.5 - 104 = -96.5.
  const PayrollLine& o = r.lines[1];
  // From the entry day, not from the first of May.
  EXPECT_EQ(o.yearBalance, "7.5"_d - 8 * kNrw.workdaysBetween(may, {2026, 5, 10}, {2026, 5, 31}));
  EXPECT_EQ(r.lines[0].yearBalance, std::nullopt);
  // Row 0 holds the headings, so row 1 is Zoller, and column 9 is the year balance. Without any
  // times it must be empty, not zero.
  EXPECT_EQ(std::get<std::monostate>(r.rows()[1][9]), std::monostate{});
  EXPECT_EQ(r.lines[0].absences,
            (std::vector<PayrollAbsence>{
                {AbsenceKind::vacation, {2026, 5, 1}, {2026, 5, 4}, 1, false, ""},
                {AbsenceKind::vacation, {2026, 5, 18}, {2026, 5, 18}, "0.5"_d, true, ""}}));
  EXPECT_EQ(r.absenceRows()[2][2], XlsxCell("Urlaub (halber Tag)"));
  // No contact name is set, so the greeting must go straight to the company name without a blank
  // line between.
  CompanySettings c;
  c.name = "Muster Bau GmbH";
  auto [body, subject] = r.mailText(c);
  EXPECT_NE(body.find("- Zoller: Urlaub 01.05.2026 bis 04.05.2026 (1 Tag), Urlaub 18.05.2026 "
                      "(0,5 Tage)\n"),
            std::string::npos);
  EXPECT_NE(body.find("- Ömer Yıldız: Eintritt 10.05.2026\n"), std::string::npos);
  EXPECT_TRUE(body.ends_with("\nViele Grüße\nMuster Bau GmbH\n"));
  EXPECT_EQ(PayrollReport::build(kNrw, {}, 2026, 5).lines.size(), 0u);
}

TEST(PayrollReport, NothingToReport) {
  Employee e;
  e.name = "Kai";
  e.workDays.clear();  // the missing-data finding is no note for the payroll office
  PayrollReport r = PayrollReport::build(kNrw, {e}, 2026, 3);
  EXPECT_TRUE(r.lines[0].issues.empty());
  // An employee without anything special still gets a line in the mail, so nobody seems to have
  // been forgotten.
  EXPECT_NE(r.mailText(firm()).first.find("- Kai: keine Besonderheiten\n"), std::string::npos);
  EXPECT_EQ(r.title(), "Lohnmeldung März 2026");
  EXPECT_EQ(r.fileBase(), "Lohnmeldung_2026-03");
  // Months outside 1 to 12 and the year 100000 are refused with an exception.
  EXPECT_THROW(PayrollReport::build(kNrw, {e}, 2026, 13), ArgumentError);
  EXPECT_THROW(kNrw.timesheet(e, 2026, 0, {}), ArgumentError);
  EXPECT_THROW(kNrw.timesheet(e, 100000, 1, {}), ArgumentError);
  // The holiday table doesn't throw for such a year but comes back empty, so a caller has to check
  // the range itself.
  EXPECT_EQ(Holidays::of(100000, "NW")->size(), 0u);
}

}  // namespace
}  // namespace korvane
