#pragma once

// The staff files: the timesheet as PDF for signing and as semicolon text,
// and the readers of working times from spreadsheets, delimited text and
// PDF text.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/model/company_settings.h"
#include "core/src/model/project.h"
#include "core/src/render/pdf_invoice.h"
#include "core/src/staff/staff_calc.h"

namespace korvane {

// The timesheet of the month as a PDF on A4 landscape with fields for both
// signatures. Slow enough for a worker thread; throws what the PDF layer throws.
std::string timesheetPdf(const Staff& staff, const Employee& employee, int year, int month,
                         const CompanySettings& company, const PdfResources& resources,
                         const std::map<std::string, std::string>& projectNames);

// How a timesheet CSV is written: as the document list's CSV (CRLF,
// Windows-1252), or as the employee page's export (LF, UTF-8 behind a
// byte-order mark, so that names such as "Łukasz" survive).
enum class TimesheetCsvForm { windows, utf8 };

// The timesheet rows as CSV: ";" between cells, texts quoted (never a
// formula), hours with two decimals and a comma.
std::string timesheetCsv(const StaffRows& rows, TimesheetCsvForm form = TimesheetCsvForm::windows);

// ---- Time import ----
//
// Both readers share the date and hours parsers and the XLSX reader of
// TimeSheetReader; neither touches stored data. A file they cannot read
// gives a FormatError with a German message; rows without a readable date,
// or with an impossible date, time or break, are skipped.

// One row of the staff time import.
struct ImportedTime {
  Date date{};
  std::optional<std::int64_t> start{};  // minutes after midnight
  std::optional<std::int64_t> end{};
  std::int64_t breakMinutes = 0;
  std::optional<Decimal> hours{};
  std::string person{};
  std::string project{};
  std::string activity{};

  // With both clock times the hours follow from them; else the hours alone.
  WorkTime toWorkTime(std::optional<std::string> projectId = std::nullopt) const;

  friend bool operator==(const ImportedTime&, const ImportedTime&) = default;
};

// One row of an hour list for a project.
struct TimeSheetRow {
  Date date{};
  Decimal hours{};  // above zero
  std::string project{};
  std::string activity{};
  std::string person{};
  std::string place{};

  friend bool operator==(const TimeSheetRow&, const TimeSheetRow&) = default;
};

using CellRows = std::vector<std::vector<std::string>>;

struct StaffTimeImport {
  // By the lower-cased file name: ".pdf" reads `pdfText` (the text the
  // caller extracted), ".xlsx" the workbook, anything else delimited text.
  static std::vector<ImportedTime> read(std::string_view bytes, std::string_view fileName,
                                        std::optional<std::string_view> pdfText = std::nullopt);
  // A printed time sheet: one entry per date followed by two clock times or
  // decimal hours.
  static std::vector<ImportedTime> fromText(std::string_view text);
  // A header row among the first 20 names the columns.
  static std::vector<ImportedTime> fromRows(const CellRows& rows);
  // The one project whose name or number is the text, else the one whose
  // name (of three characters at least) contains it or is contained in it.
  static std::optional<std::string> projectFor(std::string_view text,
                                               const std::vector<Project>& projects);
  // Whether the employee has this time already (same day and start, or
  // same day and hours when neither has a start).
  static bool exists(const Employee& employee, const ImportedTime& imported);
  // A clock time ("7:30"), a spreadsheet's fraction of a day (0 and 1 are
  // 00:00 and 24:00), or none.
  static std::optional<std::int64_t> _hm(std::string_view text);
};

struct TimeSheetReader {
  // ".xlsx" by the lower-cased file name, anything else delimited text.
  static std::vector<TimeSheetRow> read(std::string_view bytes, std::string_view fileName);
  // A header row among the first 15 names the columns.
  static std::vector<TimeSheetRow> fromRows(const CellRows& rows);
  // 05.03.2026, 05.03.26, 2026-03-05(T07:00), a spreadsheet serial day;
  // text after a "/" is ignored. Impossible dates give none.
  static std::optional<Date> parseDate(std::string_view text);
  // 7:45 or 7,5.
  static std::optional<Decimal> parseHours(std::string_view text);
  // The cell texts of the workbook's first worksheet, numbers as stored.
  static CellRows _xlsxRows(std::string_view bytes);
};

}  // namespace korvane
