/*
 * Writes a month's timesheet in two forms, a PDF with signature fields and semicolon-separated
 * text. Both take the same StaffRows, whose first row holds the headings. timesheetPdf asks Staff
 * for these rows itself, while timesheetCsv is handed them. Cells that are not plain text get
 * their wording from staff_pdf::cellText in both, so a number reads the same on paper and in the
 * CSV.
 */
#include "core/src/staff/staff_io.h"

#include "core/src/base/csv_text.h"
#include "core/src/base/de_format.h"
#include "core/src/staff/staff_pdf.h"

namespace korvane {

std::string timesheetPdf(const Staff& staff, const Employee& employee, int year, int month,
                         const CompanySettings& company, const PdfResources& resources,
                         const std::map<std::string, std::string>& projectNames) {
  // The heading row must be there even for a month without entries: rows.front() is read
  // unchecked, and its length sets the column count for all that follows.
  const StaffRows rows = staff.timesheet(employee, year, month, projectNames);
  const std::size_t columns = rows.front().size();
  std::vector<std::vector<std::string>> body, totals;
  bool inTotals = false;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    // An empty row divides the days from the totals; it is dropped, and what comes after it leaves
    // the table and is printed below.
    if (rows[i].empty()) {
      inTotals = true;
      continue;
    }
    std::vector<std::string> texts;
    for (const XlsxCell& c : rows[i]) texts.push_back(staff_pdf::cellText(c));
    // Short rows are padded to the heading's width, so that r[c] and the r[5] of the totals stay
    // in range.
    texts.resize(columns);
    (inTotals ? totals : body).push_back(std::move(texts));
  }

  pdf::Document doc = staff_pdf::landscape(resources);
  std::string title =
      "Arbeitszeitnachweis " + std::string(monthNameDe(month)) + " " + std::to_string(year);
  std::string who = employee.name;
  if (!employee.personnelNumber.empty()) who += " (Pers.-Nr. " + employee.personnelNumber + ")";
  who += " · " + company.name;
  doc.header([title, who](const pdf::PageInfo&) {
    return pdf::column({pdf::text(title, {.size = 14, .bold = true}), pdf::text(who, {.size = 9}),
                        pdf::text("Aufzeichnung nach § 16 Abs. 2 ArbZG", {.size = 7}),
                        pdf::spacer(8)});
  });

  const auto right = pdf::Align::right;
  auto alignOf = [&](std::size_t col) { return col == 4 || col == 5 ? right : pdf::Align::left; };
  // One entry per heading, in the order of the row's cells. The last three have no fixed width and
  // share what the others leave.
  pdf::Table t{.columns = {{.width = 58},
                           {.width = 24},
                           {.width = 38},
                           {.width = 38},
                           {.width = 44},
                           {.width = 44},
                           {.flex = 1},
                           {.flex = 1},
                           {.flex = 1}},
               .style = {.cellPadding = pdf::Insets::symmetric(1.5, 3),
                         .headerPadding = pdf::Insets::symmetric(2, 3),
                         .headerRule = 0.6,
                         .rowRule = 0.2,
                         .rowRuleColor = pdf::Color::rgb(0xBDBDBD)}};
  for (std::size_t c = 0; c < columns; ++c)
    t.header.push_back(staff_pdf::cell(staff_pdf::cellText(rows.front()[c]), 8, true, alignOf(c)));
  for (const auto& r : body) {
    std::vector<pdf::BlockPtr> cells;
    for (std::size_t c = 0; c < columns; ++c)
      cells.push_back(staff_pdf::cell(r[c], 8, false, alignOf(c)));
    t.rows.push_back(std::move(cells));
  }
  doc.add(pdf::table(std::move(t)));
  doc.add(pdf::spacer(10));
  // A total shows only its label from cell 0 and its hours from cell 5, the same column that holds
  // right-aligned figures in the table.
  for (const auto& r : totals)
    doc.add(pdf::row({{.block = pdf::text(r[0], {.size = 9}), .width = 220},
                      {.block = pdf::text(r[5] + " h", {.size = 9, .bold = true})}}));

  doc.add(pdf::spacer(36));
  auto signature = [](std::string caption) {
    return pdf::column(
        {pdf::rule(0.6, pdf::Color{}), pdf::spacer(3), pdf::text(std::move(caption), {.size = 8})});
  };
  // Kept as one block, so that a page break cannot part a signature line from its caption.
  doc.add(pdf::keepTogether(pdf::row({{.block = signature("Datum, Unterschrift Arbeitnehmer")},
                                      {.block = pdf::spacer(0), .width = 40},
                                      {.block = signature("Datum, Unterschrift Arbeitgeber")},
                                      {.block = pdf::spacer(0), .width = 40}})));
  return doc.renderPdf({.title = title, .author = company.name});
}

std::string timesheetCsv(const StaffRows& rows, TimesheetCsvForm form) {
  const bool utf8 = form == TimesheetCsvForm::utf8;
  std::string out = utf8 ? "\xEF\xBB\xBF" : "";
  for (const XlsxRow& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i) out += ';';
      const XlsxCell& c = row[i];
      // Only strings go through csvText; other cells are written as formatted, without quoting.
      if (const auto* s = std::get_if<std::string>(&c))
        out += csvText(*s);
      else
        out += staff_pdf::cellText(c);
    }
    out += utf8 ? "\n" : "\r\n";
  }
  // The text is built as UTF-8 in both forms and converted once, as a whole, at the end.
  return utf8 ? out : encodeAnsi(out);
}

}  // namespace korvane
