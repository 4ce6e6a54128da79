#pragma once

// Recurring inspections a firm does for a customer (e.g. "DGUV Vorschrift 3"),
// kept in the contact's list "inspections".

#include <optional>
#include <string>
#include <vector>

#include "core/src/base/model.h"

namespace korvane {

// The contact record holds its inspections, so these are only declared.
struct ContactRecord;
struct Todo;
struct SalesDoc;
struct Article;
class Books;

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

// An inspection due soon, with the contact it belongs to. The pointers are
// into the list given to dueInspections.
struct DueInspection {
  const ContactRecord* contact = nullptr;
  const InspectionItem* item = nullptr;
  Date next{};
};

// Inspections next due within 45 days from `today`, overdue ones included,
// sorted by their next date.
std::vector<DueInspection> dueInspections(const std::vector<ContactRecord>& contacts,
                                          const Date& today);
// One to-do per contact with due inspections, named after the first due.
std::vector<Todo> inspectionTodos(const std::vector<ContactRecord>& contacts, const Date& today);
// A new, unstored offer for the next round of the customer's inspections:
// one line per item, the article's when the item names one.
SalesDoc inspectionOffer(const Books& books, const ContactRecord& contact,
                         const std::vector<InspectionItem>& items,
                         const std::vector<Article>& articles);

}  // namespace korvane
