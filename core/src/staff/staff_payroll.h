#pragma once

// The monthly figures for the external payroll office: per employee the
// month's time account, the year's balance so far, vacation left, approved
// absences, Sunday, holiday and night hours and the check findings; as two
// spreadsheet tables, a mail text and a PDF. Premium rates and social
// contributions stay with the payroll office.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/src/model/company_settings.h"
#include "core/src/render/pdf_invoice.h"
#include "core/src/staff/staff_calc.h"

namespace korvane {

// An approved absence as seen from the month.
struct PayrollAbsence {
  AbsenceKind kind = AbsenceKind::other;
  Date from{};  // clipped to the month
  Date to{};
  Decimal days{};  // working days within the month
  bool halfDay = false;
  std::string note{};

  friend bool operator==(const PayrollAbsence&, const PayrollAbsence&) = default;
};

// Hours on Sundays, on public holidays and between 20 and 6 o'clock, each
// counted on its own (an hour may count in all three).
struct PremiumHours {
  Decimal sunday{};
  Decimal holiday{};
  Decimal night{};

  friend bool operator==(const PremiumHours&, const PremiumHours&) = default;
};

struct PayrollLine {
  Employee employee{};
  TimeAccount account{};
  // From the month of the year's first recorded time (or the entry day) to
  // the month's end; none without a time in the year so far.
  std::optional<Decimal> yearBalance{};
  Decimal vacationLeft{};
  std::vector<PayrollAbsence> absences{};
  Decimal sundayHours{};
  Decimal holidayHours{};
  Decimal nightHours{};
  std::vector<StaffIssue> issues{};  // without missing data
  std::optional<Date> entryInMonth{};
  std::optional<Date> exitInMonth{};

  // An hourly wage and no monthly salary: the hours are what is paid.
  bool hourlyPaid() const { return employee.hourlyWage && !employee.monthlySalary; }
  // Worked plus credited hours.
  Decimal paidHours() const { return account.worked + account.credited; }
};

struct PayrollReport {
  int year = 0;
  int month = 1;                     // 1..12
  std::vector<PayrollLine> lines{};  // by lower-cased name

  // Every employee employed in the month gets a line.
  static PayrollReport build(const Staff& staff, const std::vector<Employee>& employees, int year,
                             int month);
  // The premium hours of the work times dated from `from` to `to`. A break
  // is taken off in proportion over the span; hours without clock times
  // count whole on a Sunday or holiday and never at night.
  static PremiumHours premiumHours(const Employee& employee, const Date& from, const Date& to,
                                   std::string_view state);

  // The sheet "Lohnmeldung": 21 header texts, one row per line. The local
  // API keys its objects by these header texts.
  StaffRows rows() const;
  // The sheet "Abwesenheiten": 7 header texts, one row per absence.
  StaffRows absenceRows() const;
  // Body and subject of the mail to the payroll office.
  std::pair<std::string, std::string> mailText(const CompanySettings& company) const;
  // "Lohnmeldung März 2026"
  std::string title() const;
  // "Lohnmeldung_2026-03"
  std::string fileBase() const;
};

// The report on A4 landscape; slow enough for a worker thread.
std::string payrollPdf(const PayrollReport& report, const CompanySettings& company,
                       const PdfResources& resources);

}  // namespace korvane
