#pragma once

// The dashboard's list of what the firm has to do now, built from its data
// in a fixed order. It only reads.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/base/model.h"
#include "core/src/model/contact_record.h"
#include "core/src/model/expense.h"
#include "core/src/model/project.h"
#include "core/src/model/recurring_expense.h"
#include "core/src/model/recurring_plan.h"
#include "core/src/model/sales_doc.h"
#include "core/src/model/vob_deadlines_record.h"

namespace korvane {

enum class TodoKind {
  manual,
  overdue,
  reminderDue,
  offerExpired,
  offerExpiring,
  recurringDue,
  unmatchedBank,
  exemptionCertificate,
  constructionTax,
  vobDeadline,
  inspectionDue,  // from the inspection rules
  staff,          // from the staff rules
  draft,          // only an icon of the dashboard
};

inline constexpr std::array<EnumEntry<TodoKind>, 13> kTodoKinds{{
    {TodoKind::manual, "manual", ""},
    {TodoKind::overdue, "overdue", ""},
    {TodoKind::reminderDue, "reminderDue", ""},
    {TodoKind::offerExpired, "offerExpired", ""},
    {TodoKind::offerExpiring, "offerExpiring", ""},
    {TodoKind::recurringDue, "recurringDue", ""},
    {TodoKind::unmatchedBank, "unmatchedBank", ""},
    {TodoKind::exemptionCertificate, "exemptionCertificate", ""},
    {TodoKind::constructionTax, "constructionTax", ""},
    {TodoKind::vobDeadline, "vobDeadline", ""},
    {TodoKind::inspectionDue, "inspectionDue", ""},
    {TodoKind::staff, "staff", ""},
    {TodoKind::draft, "draft", ""},
}};

inline std::string_view name(TodoKind k) { return enumName(kTodoKinds, k); }

// One entry of the list; not stored.
struct Todo {
  std::optional<ManualTask> task{};        // for kind manual
  std::optional<ContactRecord> contact{};  // the contact a manual task refers to
  TodoKind kind = TodoKind::manual;
  std::string text{};  // German, as shown
  // The document the entry opens: a copy taken when the list was built, which
  // lists built from the same unchanged document may share.
  std::shared_ptr<const SalesDoc> doc{};
  std::optional<Decimal> amount{};

  // Documents compare by their contents.
  friend bool operator==(const Todo& a, const Todo& b);
};

// What the list asks of the document books and of the VOB deadline and
// construction withholding tax rules. Those subsystems implement it over
// their own data (the books hold the firm's settings). For a long list of
// documents, openOf, isOverdue and copyOf are called from several threads at
// once, each document from one of them.
class TodoBooks {
 public:
  virtual ~TodoBooks() = default;
  // The open amount of a document (Books.openOf).
  virtual Decimal openOf(const SalesDoc& doc) const = 0;
  // Open amount above 0 and due date before the day of `now` (Books.isOverdue).
  virtual bool isOverdue(const SalesDoc& doc, const LocalDateTime& now) const = 0;
  // The project's VOB deadlines, sorted by date.
  virtual std::vector<VobDeadline> vobDeadlines(const Project& project,
                                                const SalesDocs& docs,
                                                const LocalDateTime& now) const = 0;
  // The warning about the firm's own exemption certificate, or none.
  virtual std::optional<std::string> ownCertificateWarning(const Date& today) const = 0;
  // The tax to withhold when the construction tax check of the expense says
  // it must be withheld; none otherwise.
  virtual std::optional<Decimal> constructionTaxToWithhold(
      const Expense& expense, const ContactRecord* supplier,
      const std::vector<Expense>& expenses) const = 0;
  // The copy of a document a to-do carries: a fresh one, unless the books
  // keep copies of documents they have not rewritten.
  virtual std::shared_ptr<const SalesDoc> copyOf(const SalesDoc& doc) const {
    return std::make_shared<const SalesDoc>(doc);
  }
};

std::vector<Todo> todos(const TodoBooks& books, const SalesDocs& docs,
                        const std::vector<RecurringPlan>& plans, std::int64_t unmatchedCount,
                        const LocalDateTime& now, const std::vector<ContactRecord>& contacts,
                        const std::vector<Expense>& expenses, const std::vector<Project>& projects,
                        const std::vector<ManualTask>& tasks);

// An open offer whose validity ended before the day of `now` (finalised or not).
bool offerExpired(const SalesDoc& doc, const LocalDateTime& now);

}  // namespace korvane
