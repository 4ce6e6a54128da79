#include <gtest/gtest.h>

#include "core/src/base/json.h"
#include "core/src/staff/holidays.h"
#include "core/src/staff/staff_io.h"
#include "core/tests/support/pdf_tools.h"
#include "core/tests/support/printers.h"
#include "core/tests/support/staff_records.h"

namespace korvane {
namespace {

using testing::absence;
using testing::flatText;
using testing::runPdfTool;
using testing::timed;

const XlsxCell kEmpty = std::monostate{};

// The rows of one date.
std::vector<XlsxRow> rowsOf(const StaffRows& rows, const std::string& date) {
  std::vector<XlsxRow> out;
  for (const XlsxRow& r : rows)
    if (!r.empty() && r[0] == XlsxCell(date)) out.push_back(r);
  return out;
}

TEST(Timesheet, RowsOfAMonth) {
  Staff nrw{.state = "Nordrhein-Westfalen"};
  Employee e;
  e.times = {timed({2025, 2, 3}, 780, 960, 0, "p1", "Nachmittag"),
             timed({2025, 2, 3}, 420, 720, 30, "gone", "Vormittag"),
             timed({2025, 2, 3}, 1000, 1060)};
  WorkTime given;
  given.date = Date{2025, 2, 4};
  given.hours = "3.333"_d;
  given.breakMinutes = 20;
  e.times.push_back(given);
  e.absences = {absence(AbsenceKind::sick, {2025, 2, 3}, {2025, 2, 3}),
                absence(AbsenceKind::vacation, {2025, 2, 10}, {2025, 2, 11}, false, false)};
  StaffRows rows = nrw.timesheet(e, 2025, 2, {{"p1", "Neubau Halle"}});

  EXPECT_EQ(rows.front(), (XlsxRow{"Datum", "Tag", "Beginn", "Ende", "Pause (Min.)", "Stunden",
                                   "Projekt", "Tätigkeit", "Abwesenheit / Feiertag"}));
  // 28 days, two of them more than once, an empty row and four totals.
  EXPECT_EQ(rows.size(), 1u + 28 + 2 + 1 + 4);
  auto monday = rowsOf(rows, "03.02.2025");
  ASSERT_EQ(monday.size(), 3u);
  EXPECT_EQ(monday[0], (XlsxRow{"03.02.2025", "Mo", "07:00", "12:00", std::int64_t{30}, "4.5"_d, "",
                                "Vormittag", "Krankheit"}));
  EXPECT_EQ(monday[1][6], XlsxCell("Neubau Halle"));
  EXPECT_EQ(monday[1][8], kEmpty);
  EXPECT_EQ(monday[2][5], XlsxCell("1"_d));
  auto tuesday = rowsOf(rows, "04.02.2025");
  ASSERT_EQ(tuesday.size(), 1u);
  EXPECT_EQ(tuesday[0],
            (XlsxRow{"04.02.2025", "Di", kEmpty, kEmpty, kEmpty, "3.33"_d, "", "", kEmpty}));
  // A request is named, though the totals credit nothing for it.
  EXPECT_EQ(rowsOf(rows, "10.02.2025")[0], (XlsxRow{"10.02.2025", "Mo", kEmpty, kEmpty, kEmpty,
                                                    kEmpty, kEmpty, kEmpty, "Urlaub"}));
  ASSERT_GE(rows.size(), 5u);
  EXPECT_TRUE(rows[rows.size() - 5].empty());
  const XlsxCell e4 = kEmpty;
  EXPECT_EQ(rows[rows.size() - 4], (XlsxRow{"Soll", e4, e4, e4, e4, "160"_d}));
  EXPECT_EQ(rows[rows.size() - 3], (XlsxRow{"Geleistet", e4, e4, e4, e4, "11.83"_d}));
  EXPECT_EQ(rows[rows.size() - 2],
            (XlsxRow{"Angerechnet (Urlaub, Krankheit)", e4, e4, e4, e4, "8"_d}));
  EXPECT_EQ(rows[rows.size() - 1], (XlsxRow{"Saldo", e4, e4, e4, e4, "-140.17"_d}));
}

TEST(Timesheet, HalfDayOnAHoliday) {
  Staff nrw{.state = "NW"};
  Employee e;
  e.absences = {absence(AbsenceKind::vacation, {2025, 12, 24}, {2025, 12, 26}, true)};
  StaffRows rows = nrw.timesheet(e, 2025, 12, {});
  EXPECT_EQ(rowsOf(rows, "25.12.2025")[0][8], XlsxCell("Urlaub (halber Tag), 1. Weihnachtstag"));
  EXPECT_EQ(rowsOf(rows, "24.12.2025")[0][8], XlsxCell("Urlaub (halber Tag)"));
}

TEST(Timesheet, CsvCells) {
  StaffRows rows = {{"Datum", "Pause (Min.)", "Stunden"},
                    {"05.03.2026", std::int64_t{30}, "1234.5"_d, "=HYPERLINK(1)", kEmpty},
                    {},
                    {"Soll", kEmpty, "-3"_d}};
  EXPECT_EQ(timesheetCsv(rows),
            "\"Datum\";\"Pause (Min.)\";\"Stunden\"\r\n"
            "\"05.03.2026\";30;1.234,50;\"'=HYPERLINK(1)\";\r\n"
            "\r\n"
            "\"Soll\";;-3,00\r\n");
  EXPECT_EQ(timesheetCsv({{"Tätigkeit"}}), "\"T\xE4tigkeit\"\r\n");
}

// The employee page's export: the same cells, LF and UTF-8 behind a
// byte-order mark, so a name Windows-1252 cannot hold survives; Python's csv
// module reads a blank, a ";", a quote and a line break inside one cell.
TEST(Timesheet, CsvUtf8ReadBackByPython) {
  StaffRows rows = {{"Datum", "Stunden", "Tätigkeit"},
                    {"04.05.2026", "8"_d, "Rohbau; Schalung"},
                    {"05.05.2026", "7.5"_d, "=1+1"},
                    {"06.05.2026", kEmpty, "Łukasz sagt \"gut\"\nzweite Zeile"}};
  const std::string csv = timesheetCsv(rows, TimesheetCsvForm::utf8);
  ASSERT_TRUE(csv.starts_with("\xEF\xBB\xBF\"Datum\";"));
  EXPECT_EQ(csv.find('\r'), std::string::npos);
  const auto file = testing::testOutDir("staff") / "timesheet-utf8.csv";
  testing::writeBytes(file.string(), csv);
  const auto script = testing::testOutDir("staff") / "timesheet-utf8.py";
  testing::writeBytes(
      script.string(),
      "import csv,sys\n"
      "rows=list(csv.reader(open(sys.argv[1],encoding='utf-8-sig',newline=''),delimiter=';'))\n"
      "print(repr([len(r) for r in rows]), repr(rows[1][2]), repr(rows[2][2]), repr(rows[2][1]),"
      " repr(rows[3][2]))\n");
  auto parsed = runPdfTool("PYTHONIOENCODING=utf-8 /usr/bin/python3 '" + script.string() + "' '" +
                        file.string() + "'");
  EXPECT_EQ(parsed.output,
            "[3, 3, 3, 3] 'Rohbau; Schalung' \"'=1+1\" '7,50' "
            "'Łukasz sagt \"gut\"\\nzweite Zeile'\n");
}

// The files of a few months for the outside readers: Python's csv module
// recomputes each "Soll" with python3-holidays, the PDF tools read each PDF.
TEST(Timesheet, FilesReadByOutsideTools) {
  struct Case {
    const char* name;
    const char* state;
    int year, month;
    std::vector<std::int64_t> workDays;
    std::optional<Date> entry, exit;
    const char* activity;
  };
  const Case cases[] = {
      {"2026-04-NW", "NW", 2026, 4, {1, 2, 3, 4, 5}, {}, {}, "Montage"},
      {"2018-03-BE", "BE", 2018, 3, {1, 2, 3, 4, 5}, {}, {}, "Wartung"},
      {"2025-05-BE", "BE", 2025, 5, {1, 2, 3, 4}, Date{2025, 5, 6}, {}, "Aufmaß"},
      {"2017-10-BY", "BY", 2017, 10, {1, 2, 3, 4, 5, 6}, {}, Date{2017, 10, 27}, "Estrich"},
      {"formel", "NW", 2026, 3, {1, 2, 3, 4, 5}, {}, {}, "=1+2 Rüstzeit"},
  };
  const auto dir = testing::testOutDir("staff");
  const PdfResources resources;
  CompanySettings company;
  company.name = "Muster Bau GmbH";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Staff staff{.state = c.state};
    Employee e;
    e.name = "Jana Köhler";
    e.personnelNumber = c.exit ? "" : "17";
    e.weeklyHours = "38.5"_d;
    e.workDays = c.workDays;
    e.entryDate = c.entry;
    e.exitDate = c.exit;
    for (int d = 1; d <= 12; ++d) {
      Date day{c.year, c.month, d};
      if (day.weekday() <= 5 && !Holidays::isHoliday(day, c.state))
        e.times.push_back(timed(day, 420, 930, 30, {}, c.activity));
    }
    const std::string base = (dir / ("timesheet-" + std::string(c.name))).string();
    testing::writeBytes(base + ".csv", timesheetCsv(staff.timesheet(e, c.year, c.month, {})));
    Json j = {{"state", c.state},
              {"year", c.year},
              {"month", c.month},
              {"weeklyHours", e.weeklyHours.toString()},
              {"workDays", c.workDays},
              {"entryDate", c.entry ? Json(c.entry->toIso()) : Json(nullptr)},
              {"exitDate", c.exit ? Json(c.exit->toIso()) : Json(nullptr)}};
    testing::writeBytes(base + ".json", j.dump());
    auto oracle =
        runPdfTool(std::string("/usr/bin/python3 ") + KORVANE_SOURCE_DIR +
                "/core/tests/staff/timesheet_oracle.py '" + base + ".csv' '" + base + ".json'");
    EXPECT_EQ(oracle.exitCode, 0) << oracle.output;

    const std::string pdfPath = base + ".pdf";
    testing::writeBytes(pdfPath, timesheetPdf(staff, e, c.year, c.month, company, resources, {}));
    testing::expectSoundPdf(pdfPath);
    std::string text = flatText(testing::pdfText(pdfPath));
    EXPECT_NE(text.find("Arbeitszeitnachweis"), std::string::npos);
    EXPECT_NE(text.find("Aufzeichnung nach § 16 Abs. 2 ArbZG"), std::string::npos);
    EXPECT_NE(text.find("Datum, Unterschrift Arbeitnehmer"), std::string::npos);
    EXPECT_NE(text.find("Seite 1 von"), std::string::npos);
    EXPECT_NE(text.find(c.exit ? "Jana Köhler · Muster Bau GmbH"
                               : "Jana Köhler (Pers.-Nr. 17) · Muster Bau GmbH"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace korvane
