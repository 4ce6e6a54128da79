/*
 * Checks how working times are read from CSV files, Excel workbooks and text taken from a PDF.
 * StaffTimeImport yields entries with clock times or hours for an employee, and TimeSheetReader
 * yields plain hour lists; both find their columns by a header row. Input comes from
 * testdata/staff or from workbooks and ZIP packages built in memory. The tests hold both readers
 * to one rule: a row with an impossible value is dropped, while a file that cannot be used as a
 * whole throws a FormatError with a German message. The last test applies random changes to the
 * sample files to see that this holds for damaged input too.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include "core/src/files/xlsx.h"
#include "core/src/files/zip_writer.h"
#include "core/src/staff/staff_io.h"
#include "core/tests/support/printers.h"

namespace korvane {
namespace {

// Binary mode keeps line ends and ZIP bytes as they are. A file that cannot be opened gives an
// empty string, so a wrong name shows up only in the expectations that follow.
std::string fixture(const std::string& name) {
  std::ifstream f(std::filesystem::path(KORVANE_SOURCE_DIR) / "testdata/staff" / name,
                  std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string bytesOf(const ZipWriter::Bytes& b) { return std::string(b.begin(), b.end()); }

// A workbook of our own writer: inline strings, numbers as given.
std::string workbook(const std::vector<XlsxRow>& rows) {
  return bytesOf(Xlsx::build({{"Tabelle1", rows}}));
}

// A package with exactly these parts.
std::string package(const std::vector<std::pair<std::string, std::string>>& parts) {
  // Parts are added as given, without a look at their content, so a test can leave out the
  // worksheet or write broken XML.
  ZipWriter zip;
  for (const auto& [name, text] : parts) zip.add(name, text);
  return bytesOf(zip.build());
}

// The rows are pasted in as raw XML, so the caller decides about cell references, types and
// mistakes in them.
std::string sheetXml(const std::string& rows) {
  return R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
         rows + "</sheetData></worksheet>";
}

TEST(StaffTimeImport, CsvRowsAndFaultyCells) {
  // The upper-case extension is deliberate input: the file type must be found regardless of case.
  auto times = StaffTimeImport::read(fixture("zeiten.csv"), "Zeiten.CSV");
  ASSERT_EQ(times.size(), 3u);
  // Clock times are held as minutes after midnight: 420 is 07:00 and 960 is 16:00.
  EXPECT_EQ(times[0], (ImportedTime{.date = {2026, 3, 5},
                                    .start = 420,
                                    .end = 960,
                                    .breakMinutes = 60,
                                    .person = "Jana Köhler",
                                    .project = "Neubau",
                                    .activity = "Schalung"}));
  EXPECT_EQ(times[1].start, 420);
  EXPECT_EQ(times[1].end, 930);
  EXPECT_EQ(times[1].breakMinutes, 30);  // "30 min"
  EXPECT_EQ(times[1].activity, "Bewehrung; Teil 2");
  // 07.03. has neither times nor hours; 31.02. and 27:80 are impossible;
  // a break of 1:00 is an hour, not 100 minutes.
  EXPECT_EQ(times[2].date, (Date{2026, 3, 10}));
  EXPECT_EQ(times[2].breakMinutes, 60);
}

TEST(StaffTimeImport, Breaks) {
  // The form of the cell decides the unit. Whole numbers are minutes, a colon means hours and
  // minutes, and a decimal such as 0,5 or 1.5 means hours, giving 30 and 90. A very small fraction
  // is a part of a day: 0.0208333 × 1440 is 30. Up to one day, 1440 minutes, is accepted.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"", 0},
      {"30", 30},
      {"30 min", 30},
      {"45 Min.", 45},
      {"1:00", 60},
      {"0:45", 45},
      {"0,5", 30},
      {"0,75 h", 45},
      {"1.5", 90},
      {"0.0208333", 30},  // a spreadsheet's 0:30
      {"2.0833333333333332E-2", 30},
      {"1440", 1440},
      {"25:00", {}},
      {"1500", {}},
      {"viel", {}},
      {"-10", {}},
  };
  for (const auto& [cell, minutes] : cases) {
    SCOPED_TRACE(cell);
    // The times are valid in each case, so whether the row survives depends on the break alone. An
    // empty break cell counts as 0, but one that cannot be read drops the whole row.
    auto times = StaffTimeImport::fromRows(
        {{"Datum", "Beginn", "Ende", "Pause"}, {"05.03.2026", "07:00", "16:00", cell}});
    if (minutes) {
      ASSERT_EQ(times.size(), 1u);
      EXPECT_EQ(times[0].breakMinutes, *minutes);
    } else {
      EXPECT_TRUE(times.empty());
    }
  }
}

TEST(StaffTimeImport, ClockTimesAndDayFractions) {
  // A decimal is read as a part of a day, so 0.3125 × 1440 is 450, or 07:30. A dot with two digits
  // on each side is a clock time instead, which makes 00.25 only 25 minutes but 0.25 six hours.
  // The value 1 is the end of the day, 1440, and anything beyond is refused. Unlike in a break
  // cell, 0,5 is noon here and not half an hour.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"7:30", 450}, {"07.30", 450}, {"0.3125", 450}, {"0", 0},        {"1", 1440},
      {"0.25", 360}, {"00.25", 25},  {"0,5", 720},    {"24:00", 1440}, {"", {}},
      {"27:80", {}}, {"1.5", {}},    {"sieben", {}},
  };
  for (const auto& [text, minutes] : cases) EXPECT_EQ(StaffTimeImport::_hm(text), minutes) << text;
}

TEST(StaffTimeImport, HeaderRow) {
  // The line further down wins, and a key keeps its first column.
  auto times = StaffTimeImport::fromRows({{"Liste"},
                                          {"Tag", "Datum", "Arbeitszeit", "Stunden", "Name"},
                                          {"Mo", "05.03.2026", "8", "9", "Jana"}});
  ASSERT_EQ(times.size(), 1u);
  // The date comes from "Datum" although "Tag" stands to its left; "Mo" could not be read as a
  // date.
  EXPECT_EQ(times[0].date, (Date{2026, 3, 5}));
  // "Arbeitszeit" and "Stunden" both name the hours, and the first of them counts: 8, not 9.
  EXPECT_EQ(times[0].hours, 8);
  EXPECT_EQ(times[0].person, "Jana");
  try {
    // Text content under an .xls name is still read as rows, so the complaint is about missing
    // columns and not about an unreadable workbook. A date column alone is not enough.
    StaffTimeImport::read("Datum;Projekt\n05.03.2026;Neubau\n", "Zeiten.xls");
    FAIL() << "no header";
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "Keine Spalten „Datum“ und „Stunden“ bzw. „Beginn“/„Ende“ gefunden.");
  }
}

TEST(StaffTimeImport, WorkbookOfAnotherProgram) {
  auto times = StaffTimeImport::read(fixture("zeiten.xlsx"), "Zeiten.XLSX");
  ASSERT_EQ(times.size(), 4u);
  EXPECT_EQ(times[0], (ImportedTime{.date = {2026, 3, 2},
                                    .start = 420,
                                    .end = 930,
                                    .breakMinutes = 30,
                                    .person = "Jana Köhler",
                                    .project = "Neubau Halle",
                                    .activity = "Schalung"}));
  EXPECT_EQ(times[1].breakMinutes, 45);
  // 1320 is 22:00 and 360 is 06:00: a shift past midnight keeps an end smaller than its start.
  EXPECT_EQ(times[2].start, 1320);
  EXPECT_EQ(times[2].end, 360);
  EXPECT_EQ(times[2].project, "Tunnel Süd");
  // A shift from midnight keeps its start; 06:00, stored as 0.25, is no 00:25.
  EXPECT_EQ(times[3].start, 0);
  EXPECT_EQ(times[3].breakMinutes, 30);
  EXPECT_EQ(times[3].activity, "Nachschalung");
  // 7.5 hours and the break of 30 minutes put the end at 08:00. A start of 0 must therefore count
  // as a time and not as a missing value.
  EXPECT_EQ(times[3].toWorkTime().workedHours(), "7.5"_d);
}

TEST(StaffTimeImport, PdfText) {
  // The bytes stay empty because the text of the PDF is passed separately as the third argument;
  // the file name selects this path.
  auto times = StaffTimeImport::read("", "Nachweis.pdf", fixture("zeitnachweis.txt"));
  ASSERT_EQ(times.size(), 4u);
  EXPECT_EQ(times[0], (ImportedTime{.date = {2026, 3, 2},
                                    .start = 420,
                                    .end = 930,
                                    .breakMinutes = 30,
                                    .activity = "Baustelle Meier"}));
  EXPECT_EQ(times[1],
            (ImportedTime{.date = {2026, 3, 4}, .hours = "8.5"_d, .activity = "Schulung"}));
  // Text after "Summe" is not read.
  EXPECT_EQ(times[2].breakMinutes, 45);
  // An entry with clock times leaves the hours unset, just as the entry above with hours has no
  // start or end.
  EXPECT_EQ(times[2].hours, std::nullopt);
  EXPECT_EQ(times[3].start, 420);
  EXPECT_EQ(times[3].end, 660);
  EXPECT_EQ(times[3].activity, "");
  // Impossible dates and times are no entries.
  EXPECT_TRUE(StaffTimeImport::fromText("31.02.2026 07:00 15:00\n02.03.2026 27:80 15:00").empty());
  // A PDF without text gives an empty list, not an exception.
  EXPECT_TRUE(StaffTimeImport::read("", "x.pdf").empty());
}

TEST(StaffTimeImport, ProjectsAndDuplicates) {
  Project halle, schule;
  halle.name = "Neubau Halle";
  halle.number = "P-17";
  schule.name = "Neubau Schule";
  // Part of a name is enough, in any case, but only if it fits a single project; "neubau" fits
  // both and so finds none. The project number works too, with blanks around it ignored. An empty
  // text finds nothing even when there is just one project.
  EXPECT_EQ(StaffTimeImport::projectFor("neubau", {halle, schule}), std::nullopt);
  EXPECT_EQ(StaffTimeImport::projectFor("neubau", {halle}), halle.id);
  EXPECT_EQ(StaffTimeImport::projectFor(" p-17 ", {halle, schule}), halle.id);
  EXPECT_EQ(StaffTimeImport::projectFor("Neubau Schule", {halle, schule}), schule.id);
  EXPECT_EQ(StaffTimeImport::projectFor("", {halle}), std::nullopt);

  Employee e;
  auto first = StaffTimeImport::read(fixture("zeiten.csv"), "zeiten.csv");
  for (const ImportedTime& t : first) {
    // Checked before the entry is added, so this also shows that no row of the file is taken for a
    // duplicate of an earlier one.
    EXPECT_FALSE(StaffTimeImport::exists(e, t));
    // The entry is stored with a project id, while the imported row has only the project's name.
    // The second import must still recognise it, so the assignment cannot be part of the
    // comparison.
    e.times.push_back(t.toWorkTime(halle.id));
  }
  for (const ImportedTime& t : StaffTimeImport::read(fixture("zeiten.csv"), "zeiten.csv"))
    EXPECT_TRUE(StaffTimeImport::exists(e, t));
  ImportedTime hours{.date = {2026, 3, 20}, .hours = 6};
  e.times.push_back(hours.toWorkTime());
  EXPECT_EQ(e.times.back().hours, 6);
  EXPECT_EQ(e.times.back().start, std::nullopt);
  EXPECT_TRUE(StaffTimeImport::exists(e, hours));
  // Without clock times the hours tell entries apart: the same date with 7 instead of 6 is a new
  // entry.
  hours.hours = 7;
  EXPECT_FALSE(StaffTimeImport::exists(e, hours));
}

TEST(TimeSheetReader, DatesAndHours) {
  // 46086 is a spreadsheet's day number for 5 March 2026, and the .75 after it is a time of day
  // that is cut off. 12345 would be a day in 1933 and is refused, which keeps ordinary numbers
  // from passing as dates. A two-digit year such as 26 means 2026.
  const std::pair<const char*, std::optional<Date>> dates[] = {
      {"05.03.2026", Date{2026, 3, 5}},
      {"5.3.26", Date{2026, 3, 5}},
      {"2026-03-05", Date{2026, 3, 5}},
      {"2026-03-05T07:00", Date{2026, 3, 5}},
      {"2026-03-05 07:00:00", Date{2026, 3, 5}},
      {"05.03.2026 / Mo", Date{2026, 3, 5}},
      {"46086", Date{2026, 3, 5}},
      {"46086.75", Date{2026, 3, 5}},
      {"31.02.2026", {}},
      {"2026-02-31", {}},
      {"12345", {}},
      {"Mo", {}},
      {"", {}},
  };
  for (const auto& [text, date] : dates) EXPECT_EQ(TimeSheetReader::parseDate(text), date) << text;
  // Minutes become decimal hours, rounded to four places: 0:20 is 0.3333. Minutes above 59 are
  // refused, not carried over.
  const std::pair<const char*, std::optional<Decimal>> hours[] = {
      {"7:45", "7.75"_d}, {"7,5", "7.5"_d}, {" 8 ", 8}, {"0:20", "0.3333"_d},
      {"7:75", {}},       {"acht", {}},     {"", {}},
  };
  for (const auto& [text, value] : hours)
    EXPECT_EQ(TimeSheetReader::parseHours(text), value) << text;
}

TEST(TimeSheetReader, HourLists) {
  auto csv = TimeSheetReader::read(fixture("stundenliste.csv"), "liste.csv");
  ASSERT_EQ(csv.size(), 2u);  // -2 hours drop the row
  EXPECT_EQ(csv[0], (TimeSheetRow{
                        {2026, 3, 2}, "7.5"_d, "Neubau Halle", "Montage", "Jana Köhler", "Köln"}));
  EXPECT_EQ(csv[1].hours, "8.25"_d);

  // The hour list takes "Tag" as its date column, the first that fits.
  auto xlsx = TimeSheetReader::read(fixture("stundenliste.xlsx"), "liste.xlsx");
  // The header row is accepted, so the outcome is an empty list and no FormatError.
  EXPECT_TRUE(xlsx.empty());
  // The staff import takes the "Datum" column of the same file.
  auto staff = StaffTimeImport::read(fixture("stundenliste.xlsx"), "liste.xlsx");
  ASSERT_EQ(staff.size(), 2u);
  EXPECT_EQ(staff[0], (ImportedTime{.date = {2026, 3, 2},
                                    .hours = "7.5"_d,
                                    .person = "Jana Köhler",
                                    .project = "Neubau Halle",
                                    .activity = "Montage"}));
  EXPECT_EQ(staff[1].hours, "8.25"_d);
  // The date is a number cell here and the hours are text with a comma. "Std." and "Einsatzort"
  // are accepted as headings, and columns the file lacks come back as empty strings.
  auto own = TimeSheetReader::read(
      workbook({{"Datum", "Std.", "Einsatzort"}, {std::int64_t{46086}, "2,5", "Bonn"}}), "a.xlsx");
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0], (TimeSheetRow{{2026, 3, 5}, "2.5"_d, "", "", "", "Bonn"}));
  try {
    TimeSheetReader::fromRows({{"Datum", "Projekt"}});
    FAIL();
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "Keine Spalten „Datum“ und „Stunden“ gefunden.");
  }
}

TEST(TimeSheetReader, WorkbookCells) {
  // The second string is split into two formatted runs, which have to be joined to "Stunden" or
  // the heading would not be found.
  const std::string shared =
      R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>Datum</t></si><si><r><t>Stun</t></r><r><t>den</t></r></si></sst>)";
  // The package lists sheet2 first, yet sheet1 is read. References place the cells, so B7 leaves
  // an empty column A before it, while row number 7 adds no empty rows above. Index 9 is past the
  // two shared strings and gives an empty cell. The last row and its cell have no reference and
  // are simply counted on from the left.
  auto rows = TimeSheetReader::_xlsxRows(package(
      {{"xl/sharedStrings.xml", shared},
       {"xl/worksheets/sheet2.xml", sheetXml("<row><c><v>zweites Blatt</v></c></row>")},
       {"xl/worksheets/sheet1.xml",
        sheetXml(
            R"(<row r="7"><c r="B7" t="s"><v>0</v></c><c r="D7" t="s"><v>1</v></c>)"
            R"(<c r="E7" t="s"><v>9</v></c><c r="F7" t="inlineStr"><is><t>in</t><t>line</t></is></c></row>)"
            R"(<row><c><v>1</v></c></row>)")}}));
  EXPECT_EQ(rows, (CellRows{{"", "Datum", "", "Stunden", "", "inline"}, {"1"}}));
}

TEST(TimeSheetReader, BrokenWorkbooks) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  // 65 MiB of blanks is just over the limit of 64 MiB, yet packs into a small archive, so the
  // limit has to apply to the unpacked size.
  const std::string big(65u << 20, ' ');
  const Case cases[] = {
      {"no archive", "Datum;Stunden", "Die Datei ist keine lesbare Excel-Datei."},
      {"no worksheet", package({{"xl/workbook.xml", "<workbook/>"}}),
       "Keine Tabelle in der Excel-Datei."},
      {"broken XML", package({{"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row>"}}),
       "Die Excel-Datei ist beschädigt (fehlerhaftes XML)."},
      {"past column XFD",
       package({{"xl/worksheets/sheet1.xml", sheetXml(R"(<row><c r="XFE1"><v>1</v></c></row>)")}}),
       "Die Excel-Datei enthält einen ungültigen Zellbezug „XFE1“."},
      {"unreadable reference",
       package({{"xl/worksheets/sheet1.xml", sheetXml(R"(<row><c r="17"><v>1</v></c></row>)")}}),
       "Die Excel-Datei enthält einen ungültigen Zellbezug „17“."},
      {"inflates past 64 MiB", package({{"xl/worksheets/sheet1.xml", big}}),
       "Die Excel-Datei ist zu groß zum Einlesen."},
      // One shared string of 4 MB named by 2,000 cells: 8 GB of copies from 4.9 KB of file.
      {"one shared string in every cell", fixture("geteilter_text.xlsx"),
       "Die Excel-Datei ist zu groß zum Einlesen."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      TimeSheetReader::_xlsxRows(c.bytes);
      // ADD_FAILURE records the failure and goes on, so the remaining cases still run.
      ADD_FAILURE() << "read";
    } catch (const FormatError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // XFD is column 16,384, the last one allowed: 24 × 676 + 6 × 26 + 4. The row is filled up with
  // empty cells before it, and XFE in the table above is the first column refused.
  auto widest = TimeSheetReader::_xlsxRows(
      package({{"xl/worksheets/sheet1.xml", sheetXml(R"(<row><c r="XFD1"><v>x</v></c></row>)")}}));
  ASSERT_EQ(widest.size(), 1u);
  EXPECT_EQ(widest[0].size(), 16384u);
}

// Random byte changes to every time file under ASan: each read gives times
// or a German FormatError, never a crash or another exception.
TEST(StaffTimeImport, MutatedFilesNeverCrash) {
  // The fixed seed gives the same random numbers on each run, which helps to repeat a failure with
  // the same build and files.
  std::mt19937 random(20260305);
  // The 20 seconds are shared by all files, so a slow build does fewer rounds instead of running
  // on.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int runs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(KORVANE_SOURCE_DIR) / "testdata/staff")) {
    const std::string name = entry.path().filename().string();
    if (name == "README.md") continue;
    const std::string original = fixture(name);
    for (int round = 0; round < 1500 && std::chrono::steady_clock::now() < deadline; ++round) {
      std::string bytes = original;
      int changes = 1 + static_cast<int>(random() % 8);
      // Each change overwrites a byte, deletes up to 16, inserts a run of up to 8 equal bytes or
      // copies up to 63 from elsewhere in the file. Deleting can use up a short file, and the test
      // for empty prevents a modulo by zero.
      for (int k = 0; k < changes && !bytes.empty(); ++k) {
        std::size_t at = random() % bytes.size();
        switch (random() % 4) {
          case 0:
            bytes[at] = static_cast<char>(random());
            break;
          case 1:
            bytes.erase(at, 1 + random() % 16);
            break;
          case 2:
            bytes.insert(at, std::string(1 + random() % 8, static_cast<char>(random())));
            break;
          default:
            bytes.insert(at, bytes.substr(random() % bytes.size(), random() % 64));
        }
      }
      try {
        // A .txt sample holds text taken from a PDF and goes in as the third argument; the other
        // files are given to both readers under their own names.
        if (name.ends_with(".txt")) {
          StaffTimeImport::read("", "scan.pdf", bytes);
        } else {
          StaffTimeImport::read(bytes, name);
          TimeSheetReader::read(bytes, name);
        }
      } catch (const FormatError& e) {
        EXPECT_FALSE(std::string(e.what()).empty());
      }
      ++runs;
    }
  }
  // Rounds that end in a FormatError count as well. The lower bound keeps the test from passing
  // when hardly any file was read.
  EXPECT_GT(runs, 100);
}

}  // namespace
}  // namespace korvane
