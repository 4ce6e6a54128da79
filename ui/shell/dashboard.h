#pragma once

// What the dashboard's to-do list asks of the firm's books, answered over
// the document books and the construction withholding tax rules, and the
// to-dos of inspections and staff that the dashboard appends to the list.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QVariantMap>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/src/base/parallel.h"
#include "core/src/model/todos.h"
#include "core/src/sales/books.h"
#include "core/src/staff/bauabzug.h"
#include "ui/shell/store_context.h"

namespace korvane {
class Store;
}

namespace korvane::ui {

class ListFigures;

// One object serves one build of the list: the construction tax totals of
// the expense list it is first asked about are built once and kept, and so
// are the documents of that list grouped by project for the VOB deadlines.
class DashboardTodoBooks : public TodoBooks {
 public:
  // With `figures`, the open amounts come from there, each taken once.
  explicit DashboardTodoBooks(const Books& books, const ListFigures* figures = nullptr)
      : books_(books), figures_(figures) {}

  Decimal openOf(const SalesDoc& doc) const override;
  bool isOverdue(const SalesDoc& doc, const LocalDateTime& now) const override;
  std::vector<VobDeadline> vobDeadlines(const Project& project, const SalesDocs& docs,
                                        const LocalDateTime& now) const override;
  std::optional<std::string> ownCertificateWarning(const Date& today) const override;
  std::optional<Decimal> constructionTaxToWithhold(
      const Expense& expense, const ContactRecord* supplier,
      const std::vector<Expense>& expenses) const override;
  std::shared_ptr<const SalesDoc> copyOf(const SalesDoc& doc) const override;

 private:
  const Books& books_;
  const ListFigures* figures_;
  mutable const std::vector<Expense>* taxList_ = nullptr;
  mutable std::optional<ConstructionTaxYears> taxYears_;
  mutable const void* vobList_ = nullptr;
  mutable std::unordered_map<std::string, std::vector<const SalesDoc*>> docsByProject_;
};

// Due inspections, then, for a user who may read personnel data, the staff
// to-dos; the dashboard appends them to the firm's list.
std::vector<Todo> inspectionAndStaffTodos(const Store& store, const LocalDateTime& now);

// The whole list of the dashboard: the firm's to-dos, then inspections and
// staff. Without `financeRead` it holds nothing of the bank or the expenses
// (unmatched transactions, construction tax).
std::vector<Todo> dashboardTodos(Store& store, const LocalDateTime& now);
// The same with the figures of the books' documents taken once for the pass.
std::vector<Todo> dashboardTodos(Store& store, const ListFigures& figures,
                                 const LocalDateTime& now);

// ---- Figures of the tiles ----

// The names the documents' customers are summed under: the contact's name
// when the document's contact is found (with `namedContactsOnly`, only when
// that name is not empty), else its buyer name, "ohne Name" for none. Equal
// names share a slot. Valid while the figures and the contacts stay.
class CustomerNames {
 public:
  CustomerNames(const Store& store, const ListFigures& figures, bool namedContactsOnly);
  std::size_t slotAt(std::size_t position) const;
  const std::vector<std::string_view>& names() const { return names_; }

 private:
  const ListFigures& figures_;
  std::vector<std::size_t> slotOf_;  // by the figures' customer number
  std::vector<std::string_view> names_;
};

struct Debtor {
  std::string name;
  Decimal amount;
};

// The project of the project tile.
struct LvStand {
  std::string name;
  Decimal billed;
  Decimal contract;
  std::optional<Date> lastDate;
};

// Every figure of the tiles, summed as decimals; the lists of documents are
// positions in the books' list, valid while it stays unchanged.
struct DashboardFigures {
  Decimal openReceivables;
  // What invoices paid beyond their sum (a credit note after the payment)
  // owe the customers: apart from the receivables, which count them as zero.
  Decimal creditsOwed;
  std::vector<Debtor> debtors;  // above 0.005, largest first
  std::array<Decimal, 12> monthRevenue{};
  Decimal yearRevenue;
  std::optional<int> bestMonth;  // 1..12
  Decimal paymentsThisMonth;
  Decimal invoicedThisMonth;
  Decimal paidOfThisMonth;
  Decimal paidShare;  // 0..1
  std::int64_t unassignedCount = 0;
  Decimal unassignedSum;
  std::int64_t overdueCount = 0;
  Decimal overdueSum;
  std::int64_t openOfferCount = 0;
  Decimal openOfferNet;
  std::int64_t unmatchedCount = 0;
  Decimal openExpenses;
  Decimal cashBalance;
  bool hasCashBook = false;
  std::int64_t contacts = 0;
  std::int64_t drafts = 0;
  std::vector<std::size_t> overdueDocs;  // the first ten by due date
  std::vector<std::size_t> draftDocs;    // the ten newest, newest first
  std::optional<LvStand> project;
  bool setupNeeded = false;
};

// The points of the revenue tile's curve through the monthly values (x the
// month from 0), `steps` per month: a monotone cubic, which never rises above
// or falls below the values it joins, so months without revenue stay at zero.
std::vector<std::pair<double, double>> monotoneCurve(const std::vector<double>& values, int steps);

// What the tiles show of the figures, for the page.
QVariantMap dashboardTiles(const DashboardFigures& f, const Date& today, bool finance);

// The net an invoice-like document adds to the revenue of its period: its
// share of the period (a final invoice without what its partial invoices
// counted), negative for credit notes and cancellations.
Decimal periodNet(const Books& books, const ListFigures& figures, const SalesDoc& doc);
// The same with the document's net already taken.
Decimal periodNet(const Books& books, Decimal net, const SalesDoc& doc);

// The figures of the firm's data at `now`; `financeRead` leaves out the
// unassigned receipts, which only the bank may show.
DashboardFigures dashboardFigures(Store& store, const LocalDateTime& now, bool financeRead);
DashboardFigures dashboardFigures(Store& store, const ListFigures& figures,
                                  const LocalDateTime& now, bool financeRead);

// "Guten Morgen", "Guten Tag", "Guten Abend".
std::string greeting(const LocalDateTime& now);
// "Muster Bau GmbH · Dienstag, 10. März".
std::string dateLine(const std::string& firm, const Date& today);
// A fraction as a whole percentage: "67 %".
std::string percentText(const Decimal& fraction);

// The grid's arrangement by the width it has.
enum class DashboardArrangement { wide, medium, narrow };
DashboardArrangement dashboardArrangement(double width);

// ---- To-do rows ----

// The icon's name in the icon font.
std::string_view todoIcon(TodoKind kind);

// What a click on a to-do opens.
struct TodoTarget {
  enum Kind { none, doc, task, dunning, nav, inspectionOffer } kind = none;
  int destination = -1;
  bool operator==(const TodoTarget&) const = default;
};
TodoTarget openTodoTarget(const Todo& todo);

// ---- The page's view model ----

// Everything the dashboard shows, as texts ready to bind. The figures come
// after the page's first frame (`start`) and again after each change notice,
// in steps of their own turn of the event loop, so that no frame waits for
// the whole computation.
class DashboardModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(bool ready READ ready NOTIFY changed)
  Q_PROPERTY(QString greeting READ greetingText NOTIFY changed)
  Q_PROPERTY(QString dateLine READ dateLineText NOTIFY changed)
  Q_PROPERTY(bool financeRead READ financeRead NOTIFY changed)
  Q_PROPERTY(bool canWrite READ canWrite NOTIFY changed)
  Q_PROPERTY(bool setupNeeded READ setupNeeded NOTIFY changed)
  Q_PROPERTY(bool hasDocs READ hasDocs NOTIFY changed)
  Q_PROPERTY(QVariantMap tiles READ tiles NOTIFY changed)
  Q_PROPERTY(QVariantList todos READ todoRows NOTIFY changed)
  Q_PROPERTY(int todoCount READ todoCount NOTIFY changed)
  Q_PROPERTY(QVariantList overdueRows READ overdueRows NOTIFY changed)
  Q_PROPERTY(QVariantList draftRows READ draftRows NOTIFY changed)

 public:
  explicit DashboardModel(QObject* parent = nullptr);
  ~DashboardModel() override;

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  // A fixed clock, for tests; the real one otherwise.
  void setClock(std::optional<LocalDateTime> now) { clock_ = std::move(now); }

  bool ready() const { return ready_; }
  QString greetingText() const { return greeting_; }
  QString dateLineText() const { return dateLine_; }
  bool financeRead() const { return financeRead_; }
  bool canWrite() const { return canWrite_; }
  bool setupNeeded() const { return setupNeeded_; }
  bool hasDocs() const { return hasDocs_; }
  QVariantMap tiles() const { return tiles_; }
  // {text, icon, amount, hasTask} of the first to-dos, as many as the page
  // shows (four in the tile, fifteen below it); todoCount counts them all.
  static constexpr qsizetype kShownTodos = 19;
  QVariantList todoRows() const { return todoRows_; }
  int todoCount() const { return static_cast<int>(todos_.size()); }
  QVariantList overdueRows() const { return overdueRows_; }
  QVariantList draftRows() const { return draftRows_; }
  const std::vector<Todo>& todoList() const { return todos_; }
  // The figures of the books' documents for this round of computing, shared
  // with the charts; taken anew after each change notice.
  const ListFigures& passFigures();

  // The page has shown its first frame: the figures may come.
  Q_INVOKABLE void start();
  // Every figure at once, without waiting for the event loop.
  Q_INVOKABLE void refresh();
  // What the to-do opens: {target: "doc"|"task"|"dunning"|"destination"|
  // "inspection"|"none", docId, taskId, destination}.
  Q_INVOKABLE QVariantMap openTodo(int index) const;
  // Completes the manual task of the to-do; a refusal is shown as an error.
  Q_INVOKABLE bool done(int index);
  Q_INVOKABLE void openDunning(QQuickItem* page) const;
  Q_INVOKABLE bool dunningAvailable() const;
  // The offer for the contact's due inspections; false (nothing done) while
  // that screen is missing.
  Q_INVOKABLE bool openInspectionOffer(QQuickItem* page, const QString& contactId) const;
  Q_INVOKABLE QString arrangement(double width) const;

 signals:
  void storeContextChanged();
  void changed();

 private:
  Store* store() const;
  LocalDateTime now() const { return clock_ ? *clock_ : LocalDateTime::now(); }
  void schedule();
  void step();
  void computeHeader();
  void computeFigures();
  void computeTodos();

  QPointer<StoreContext> context_;
  std::optional<LocalDateTime> clock_;
  std::unique_ptr<ListFigures> pass_;
  std::uint64_t passRevision_ = 0;
  bool passStale_ = false;
  bool started_ = false;
  bool scheduled_ = false;
  int nextStep_ = 0;  // 0: nothing to do
  LocalDateTime now_;

  bool ready_ = false;
  QString greeting_;
  QString dateLine_;
  bool financeRead_ = true;
  bool canWrite_ = true;
  bool setupNeeded_ = false;
  bool hasDocs_ = false;
  QVariantMap tiles_;
  std::vector<Todo> todos_;
  QVariantList todoRows_;
  QVariantList overdueRows_;
  QVariantList draftRows_;
};

}  // namespace korvane::ui
