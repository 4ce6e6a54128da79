#pragma once

// The inspections that fall due and the offers for their next round.

#include <optional>
#include <string>
#include <vector>

#include "core/src/base/model.h"
#include "core/src/model/staff_inspections_record.h"

namespace korvane {

struct ContactRecord;
struct Todo;
struct SalesDoc;
struct Article;
class Books;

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
