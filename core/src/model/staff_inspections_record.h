#pragma once

// Recurring inspections a firm does for a customer (e.g. "DGUV Vorschrift 3"),
// kept in the contact's list "inspections".

#include <optional>
#include <string>
#include <vector>

#include "core/src/base/model.h"

namespace korvane {

// The lenient value forms of the staff records: dates as year-month-day,
// unreadable values become none (dates) or zero (decimals).
namespace staff_json {
// None gives null; otherwise "2026-03-05".
Json _iso(const std::optional<Date>& d);
// A non-empty text holding an ISO 8601 date or date-time gives its local
// calendar day; anything else gives none.
std::optional<Date> _date(const Json& v);
// The value's text form read as a decimal; null, empty or unreadable give 0.
Decimal _dec(const Json& v);
}  // namespace staff_json

struct InspectionItem {
  std::string id = newId();
  std::string name{};
  std::string location{};
  std::string basis = "DGUV Vorschrift 3";
  std::string note{};
  int intervalMonths = 12;
  std::optional<Date> lastDate{};
  std::optional<std::string> articleId{};
  std::optional<Decimal> quantity{};  // 1 when absent
  std::optional<std::string> offerDocId{};

  static InspectionItem fromJson(const Json& map);
  Json toJson() const;

  // lastDate plus intervalMonths, the day cut to the month's last day.
  std::optional<Date> nextDate() const;

  friend bool operator==(const InspectionItem&, const InspectionItem&) = default;
};

}  // namespace korvane
