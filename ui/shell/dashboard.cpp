#include "ui/shell/dashboard.h"

#include "core/src/measure/vob_deadlines.h"
#include "core/src/model/project.h"
#include "core/src/staff/staff_calc.h"
#include "core/src/staff/staff_inspections.h"
#include "data/src/store.h"

namespace korvane::ui {

std::vector<VobDeadline> DashboardTodoBooks::vobDeadlines(const Project& project,
                                                          const std::vector<SalesDoc>& docs,
                                                          const LocalDateTime& now) const {
  if (vobList_ != &docs) {
    docsByProject_.clear();
    for (const SalesDoc& d : docs)
      if (d.projectId) docsByProject_[*d.projectId].push_back(&d);
    vobList_ = &docs;
  }
  static const std::vector<const SalesDoc*> kNone;
  auto it = docsByProject_.find(project.id);
  return korvane::vobDeadlines(books_, project, it == docsByProject_.end() ? kNone : it->second,
                               now);
}

std::optional<std::string> DashboardTodoBooks::ownCertificateWarning(const Date& today) const {
  return Bauabzug::ownCertificateWarning(books_.company, today);
}

std::optional<Decimal> DashboardTodoBooks::constructionTaxToWithhold(
    const Expense& expense, const ContactRecord* supplier,
    const std::vector<Expense>& expenses) const {
  if (taxList_ != &expenses) {
    taxYears_.emplace(expenses);
    taxList_ = &expenses;
  }
  ConstructionTaxCheck check = taxYears_->check(expense, supplier);
  if (check.status != ConstructionTaxStatus::required) return std::nullopt;
  return check.amount;
}

std::vector<Todo> inspectionAndStaffTodos(const Store& store, const LocalDateTime& now) {
  std::vector<ContactRecord> contacts;
  for (const ContactRecord& c : store.contacts)
    if (!c.inspections.empty()) contacts.push_back(c);
  std::vector<Todo> out = inspectionTodos(contacts, _day(now));
  if (store.can(Permission::personnelRead)) {
    std::vector<Employee> employees(store.employees.begin(), store.employees.end());
    for (Todo& t : staffTodos(store.staff(), employees, now)) out.push_back(std::move(t));
  }
  return out;
}

}  // namespace korvane::ui
