#pragma once

// Staff records: employees with their work times, absences and payslips, and
// the hours booked on projects. Dates are calendar days, written as
// YYYY-MM-DD; an unreadable date reads as none.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/base/json.h"
#include "core/src/base/model.h"

namespace korvane {

enum class EmploymentType { fullTime, partTime, minijob, trainee, director, other };

inline constexpr std::array<EnumEntry<EmploymentType>, 6> kEmploymentTypes{{
    {EmploymentType::fullTime, "fullTime", "Vollzeit"},
    {EmploymentType::partTime, "partTime", "Teilzeit"},
    {EmploymentType::minijob, "minijob", "Minijob"},
    {EmploymentType::trainee, "trainee", "Auszubildende"},
    {EmploymentType::director, "director", "Geschäftsführung"},
    {EmploymentType::other, "other", "Sonstige"},
}};

inline std::string_view name(EmploymentType t) { return enumName(kEmploymentTypes, t); }
inline std::string_view label(EmploymentType t) { return enumLabel(kEmploymentTypes, t); }
inline EmploymentType employmentTypeFromName(std::string_view n) {
  return enumFromName(kEmploymentTypes, n);
}

enum class AbsenceKind { vacation, sick, sickChild, special, overtimeOff, unpaid, school, other };

inline constexpr std::array<EnumEntry<AbsenceKind>, 8> kAbsenceKinds{{
    {AbsenceKind::vacation, "vacation", "Urlaub"},
    {AbsenceKind::sick, "sick", "Krankheit"},
    {AbsenceKind::sickChild, "sickChild", "Kind krank"},
    {AbsenceKind::special, "special", "Sonderurlaub"},
    {AbsenceKind::overtimeOff, "overtimeOff", "Überstundenabbau"},
    {AbsenceKind::unpaid, "unpaid", "Unbezahlt"},
    {AbsenceKind::school, "school", "Berufsschule"},
    {AbsenceKind::other, "other", "Sonstiges"},
}};

inline std::string_view name(AbsenceKind k) { return enumName(kAbsenceKinds, k); }
inline std::string_view label(AbsenceKind k) { return enumLabel(kAbsenceKinds, k); }
inline AbsenceKind absenceKindFromName(std::string_view n) {
  return enumFromName(kAbsenceKinds, n);
}

// The local calendar day of a date-time; every staff calculation drops the
// time of day this way.
Date _day(const LocalDateTime& date);

struct WorkTime {
  std::string id = newId();
  Date date{};
  std::optional<std::int64_t> start{};  // minutes after midnight
  std::optional<std::int64_t> end{};    // not after start: the shift ends the next day
  std::int64_t breakMinutes = 0;
  std::optional<Decimal> hours{};  // hours given without clock times
  std::optional<std::string> projectId{};
  std::string activity{};
  std::string note{};
  std::optional<std::string> docId{};  // document that billed these hours

  static WorkTime fromJson(const Json& map);
  Json toJson() const;

  // The worked hours: from start, end and break when both times are set,
  // else the stored hours (zero without); cut to four decimals.
  Decimal workedHours() const;
  std::optional<LocalDateTime> startAt() const;
  std::optional<LocalDateTime> endAt() const;

  // "7:30", "07.30", "24:00" to minutes; none for anything else.
  static std::optional<std::int64_t> parseHm(std::string_view text);
  // Minutes as HH:MM (450 gives 07:30).
  static std::string hm(std::int64_t minutes);

  friend bool operator==(const WorkTime&, const WorkTime&) = default;
};

struct Absence {
  std::string id = newId();
  AbsenceKind kind = AbsenceKind::other;
  Date from{};     // first day
  Date to = from;  // last day
  bool halfDay = false;
  std::string note{};
  bool approved = true;

  static Absence fromJson(const Json& map);
  Json toJson() const;

  friend bool operator==(const Absence&, const Absence&) = default;
};

struct Payslip {
  std::string id = newId();
  std::int64_t year = 0;
  std::int64_t month = 1;  // 1..12
  Decimal gross{};
  std::optional<Decimal> net{};
  std::optional<Decimal> payout{};
  std::optional<Decimal> employerCosts{};
  std::optional<Decimal> incomeTax{};
  std::optional<Decimal> socialEmployee{};
  std::optional<Decimal> hours{};
  std::optional<std::string> expenseId{};  // the linked wage expense
  std::string note{};

  static Payslip fromJson(const Json& map);
  Json toJson() const;

  // "03/2025"
  std::string period() const;
  // Gross plus the employer's contributions.
  Decimal totalCost() const;

  friend bool operator==(const Payslip&, const Payslip&) = default;
};

struct Employee {
  std::string id = newId();
  std::string name{};
  std::string personnelNumber{};
  std::string position{};
  std::string email{};
  std::string phone{};
  std::string notes{};
  EmploymentType type = EmploymentType::fullTime;
  std::optional<Date> entryDate{};
  std::optional<Date> exitDate{};
  Decimal weeklyHours = 40;
  std::vector<std::int64_t> workDays{1, 2, 3, 4, 5};  // 1 Monday .. 7 Sunday
  std::int64_t vacationDays = 30;
  std::map<std::int64_t, Decimal> carryOver{};  // year -> vacation days carried into it
  std::optional<Decimal> monthlySalary{};
  std::optional<Decimal> hourlyWage{};
  std::optional<Decimal> hourlyCost{};
  std::string supplierName{};  // name in bank transactions and expenses, when it differs
  std::vector<WorkTime> times{};
  std::vector<Absence> absences{};
  std::vector<Payslip> payslips{};

  static Employee fromJson(const Json& map);
  Json toJson() const;
  // The stored record: everything but the working times, which are kept in
  // records of their own per month (TimeMonth).
  Json masterJson() const;

  // Weekly hours over the working days, cut to four decimals; zero without
  // days.
  Decimal dailyHours() const;
  // Entry and exit day are both employed days.
  bool activeOn(const Date& day) const;

  friend bool operator==(const Employee&, const Employee&) = default;

 private:
  Json json(bool withTimes) const;
};

// One employee's working times of one calendar month, stored apart from the
// employee under key(employeeId, month), so that a change of one entry
// writes one month and not ten years of times.
struct TimeMonth {
  std::string employeeId{};
  std::string month{};  // "2026-05"
  std::vector<WorkTime> times{};

  static TimeMonth fromJson(const Json& map);
  Json toJson() const;

  // "2026-05" of a day.
  static std::string monthOf(const Date& day);
  // employeeId + "/" + month
  static std::string key(const std::string& employeeId, const std::string& month);

  friend bool operator==(const TimeMonth&, const TimeMonth&) = default;
};

// Hours booked on a project; kept in the project under "timeEntries".
struct TimeEntry {
  std::string id = newId();
  Date date{};
  Decimal hours{};
  std::string person{};
  std::string activity{};
  std::string note{};
  std::string source{};                // where the entry came from, such as an imported file
  std::optional<std::string> docId{};  // document that billed the entry

  static TimeEntry fromJson(const Json& map);
  Json toJson() const;

  friend bool operator==(const TimeEntry&, const TimeEntry&) = default;
};

}  // namespace korvane
