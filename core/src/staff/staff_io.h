#pragma once

// The staff files: the timesheet as PDF for signing and as semicolon text,
// and the readers of working times from spreadsheets, delimited text and
// PDF text.

#include <map>
#include <string>

#include "core/src/model/company_settings.h"
#include "core/src/render/pdf_invoice.h"
#include "core/src/staff/staff_calc.h"

namespace korvane {

// The timesheet of the month as a PDF on A4 landscape with fields for both
// signatures. Slow enough for a worker thread; throws what the PDF layer throws.
std::string timesheetPdf(const Staff& staff, const Employee& employee, int year, int month,
                         const CompanySettings& company, const PdfResources& resources,
                         const std::map<std::string, std::string>& projectNames);

// The timesheet rows as the document list's CSV: ";" between cells, CRLF
// after each row, texts quoted (never a formula), hours with two decimals
// and a comma, Windows-1252.
std::string timesheetCsv(const StaffRows& rows);

}  // namespace korvane
