#pragma once

// What the dashboard's to-do list asks of the firm's books, answered over
// the document books and the construction withholding tax rules, and the
// to-dos of inspections and staff that the dashboard appends to the list.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/src/model/todos.h"
#include "core/src/sales/books.h"
#include "core/src/staff/bauabzug.h"

namespace korvane {
class Store;
}

namespace korvane::ui {

// One object serves one build of the list: the construction tax totals of
// the expense list it is first asked about are built once and kept, and so
// are the documents of that list grouped by project for the VOB deadlines.
class DashboardTodoBooks : public TodoBooks {
 public:
  explicit DashboardTodoBooks(const Books& books) : books_(books) {}

  Decimal openOf(const SalesDoc& doc) const override { return books_.openOf(doc); }
  bool isOverdue(const SalesDoc& doc, const LocalDateTime& now) const override {
    return books_.isOverdue(doc, now);
  }
  std::vector<VobDeadline> vobDeadlines(const Project& project, const std::vector<SalesDoc>& docs,
                                        const LocalDateTime& now) const override;
  std::optional<std::string> ownCertificateWarning(const Date& today) const override;
  std::optional<Decimal> constructionTaxToWithhold(
      const Expense& expense, const ContactRecord* supplier,
      const std::vector<Expense>& expenses) const override;

 private:
  const Books& books_;
  mutable const std::vector<Expense>* taxList_ = nullptr;
  mutable std::optional<ConstructionTaxYears> taxYears_;
  mutable const std::vector<SalesDoc>* vobList_ = nullptr;
  mutable std::unordered_map<std::string, std::vector<const SalesDoc*>> docsByProject_;
};

// Due inspections, then, for a user who may read personnel data, the staff
// to-dos; the dashboard appends them to the firm's list.
std::vector<Todo> inspectionAndStaffTodos(const Store& store, const LocalDateTime& now);

}  // namespace korvane::ui
