/*
 * Turns the dashboard's figures and to-dos into maps and lists for the page, and keeps them
 * current as the store changes. Change notices arrive at schedule, which leaves the work to step
 * in later turns of the event loop: header and figures in one, to-dos in the next. Both parts
 * share the time and the right fixed by computeHeader, and the document figures held by
 * passFigures. refresh runs the same three computations at once, in the same order. The click
 * handlers address a to-do by its row number and look its task or contact up in the store again
 * before acting.
 */
#include <QTimer>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "data/src/store.h"
#include "ui/common/qstr.h"
#include "ui/common/screen_hooks.h"
#include "ui/common/store_call.h"
#include "ui/documents/documents.h"
#include "ui/shell/dashboard.h"
#include "ui/shell/shell.h"
#include "ui/shell/tasks.h"

namespace korvane::ui {

namespace {

// Rounds half up to cents before formatting, so 1234.565 is shown as 1234.57.
std::string tileMoney(const Decimal& v) { return eur(v.roundHalfUp(2)); }
// Uses the same rounding as tileMoney, so a plotted value agrees with the amount printed for it.
double asDouble(const Decimal& v) { return v.roundHalfUp(2).toDouble(); }

QVariantMap smallTile(const std::string& value, const std::string& label, const char* icon,
                      int destination, bool accent) {
  return {{"value", qstr(value)},
          {"label", qstr(label)},
          {"icon", icon},
          {"destination", destination},
          {"accent", accent}};
}

// The caller passes the time of the whole pass, so that the overdue and expired flags of all rows
// are judged at the same moment.
QVariantMap docRow(const SalesDoc& d, const Books& books, const LocalDateTime& now) {
  const DocTileTexts t = docTileTexts(d, books, now);
  return {{"docId", qstr(d.id)},          {"title", qstr(t.title)},
          {"subtitle", qstr(t.subtitle)}, {"status", qstr(name(d.status))},
          {"overdue", t.overdue},         {"expired", t.expired},
          {"amount", qstr(t.amount)},     {"openText", qstr(t.open)}};
}

}  // namespace

// Works on its arguments alone. Amounts leave here as finished texts, while shares and curve
// points stay numbers for drawing. The finance flag decides the target of the payments tile, both
// small tiles and the bank action; the other tiles are the same with or without it.
QVariantMap dashboardTiles(const DashboardFigures& f, const Date& today, bool finance) {
  const std::string month(monthNameDe(today.month));
  QVariantList debtors;
  // Shows at most four debtors. Bars are scaled to the first one, which is the largest, so with
  // 800 and 200 the fractions are 1 and 0.25. The list holds only amounts above 0.005, which keeps
  // the divisor from being zero. Opacity falls by 0.2 per row, from 1.0 to 0.4.
  for (std::size_t i = 0; i < f.debtors.size() && i < 4; ++i)
    debtors.push_back(QVariantMap{
        {"name", qstr(f.debtors[i].name)},
        {"amount", qstr(tileMoney(f.debtors[i].amount))},
        {"fraction", f.debtors[i].amount.toDouble() / f.debtors.front().amount.toDouble()},
        {"opacity", 1.0 - 0.2 * static_cast<double>(i)}});

  QVariantList values;
  std::vector<double> months;
  // Months count from 1 but the array from 0. In March the loop reads indexes 0 to 2, so the curve
  // ends at the current month instead of running on through the rest of the year.
  for (int m = 1; m <= today.month; ++m) {
    months.push_back(asDouble(f.monthRevenue[static_cast<std::size_t>(m - 1)]));
    values.push_back(months.back());
  }
  QVariantList curve;
  for (const auto& [x, y] : monotoneCurve(months, 12))
    curve.push_back(QVariantList{QVariant(x), QVariant(y)});
  QVariantMap revenue{
      {"label", qstr("Umsatz " + std::to_string(today.year) + " netto")},
      {"pill",
       qstr(month + " " + tileMoney(f.monthRevenue[static_cast<std::size_t>(today.month - 1)]))},
      {"total", qstr(tileMoney(f.yearRevenue))},
      {"best", f.bestMonth
                   ? qstr(std::string(monthNameDe(*f.bestMonth)) + " " +
                          tileMoney(f.monthRevenue[static_cast<std::size_t>(*f.bestMonth - 1)]))
                   : QString()},
      {"values", values},
      {"curve", curve}};

  // Stays empty when no receipt is unassigned, which leaves the page no text to show.
  std::string unassigned;
  if (f.unassignedCount > 0)
    unassigned = counted(f.unassignedCount, "Eingang", "Eingänge") + " (" +
                 tileMoney(f.unassignedSum) + ") noch nicht zugeordnet";
  QVariantMap payments{
      {"label", qstr("Zahlungseingang " + month)},
      {"share", f.paidShare.toDouble()},
      {"percent", qstr(percentText(f.paidShare))},
      {"received", qstr(tileMoney(f.paymentsThisMonth) + " eingegangen")},
      {"invoiced", qstr(f.invoicedThisMonth.sign() > 0
                            ? "Rechnungen " + month + ": " + tileMoney(f.paidOfThisMonth) +
                                  " von " + tileMoney(f.invoicedThisMonth) + " bezahlt"
                            : "Noch keine Rechnung im " + month)},
      {"unassigned", qstr(unassigned)},
      {"destination", finance ? 7 : -1}};

  QVariantMap project;
  if (f.project) {
    // Clamped because the billed sum can pass the contract or be negative: 120 billed of 100 shows
    // as 100 %, and a negative sum as 0 %. The line below still prints both amounts unclamped.
    const Decimal fraction =
        std::clamp(exactOrCut(f.project->billed, f.project->contract), Decimal(0), Decimal(1));
    project = {{"label", qstr(f.project->name)},
               {"figure", qstr(percentText(fraction) + " abgerechnet")},
               {"fraction", fraction.toDouble()},
               {"line", qstr(tileMoney(f.project->billed) + " von " +
                             tileMoney(f.project->contract) + " netto")},
               {"shown", true}};
  } else {
    // The placeholder fills the same keys as a real project, so bindings find each of them;
    // "shown" tells the two cases apart.
    project = {{"label", "LV-Projekte"},
               {"figure", "GAEB-LV importieren"},
               {"fraction", 0.0},
               {"line", "X83 oder X86 einlesen, aufmessen und abrechnen"},
               {"shown", false}};
  }

  // Without the finance right the two small tiles fall back to contacts and drafts, so no bank,
  // cash or expense figure gets into the map.
  QVariantMap smallA =
      finance ? smallTile(std::to_string(f.unmatchedCount),
                          f.unmatchedCount > 0 ? "Bankumsätze zuordnen" : "Bank abgeglichen",
                          "account_balance", 7, true)
              : smallTile(std::to_string(f.contacts), "Kontakte", "contacts", kContactsIndex, true);
  // With the finance right the cash balance takes precedence, and open expenses appear only for a
  // firm without a cash book.
  QVariantMap smallB =
      !finance ? smallTile(std::to_string(f.drafts), "Entwürfe", "edit_note", 3, false)
      : f.hasCashBook
          ? smallTile(tileMoney(f.cashBalance), "Kassenbestand", "point_of_sale", 8, false)
          : smallTile(tileMoney(f.openExpenses), "Offene Ausgaben", "receipt", kExpensesIndex,
                      false);

  QVariantList actions{
      QVariantMap{
          {"caption", "Rechnung"}, {"icon", "add"}, {"colors", "accent"}, {"action", "invoice"}},
      QVariantMap{{"caption", "Angebot"},
                  {"icon", "request_quote"},
                  {"colors", "soft"},
                  {"action", "offer"}}};
  // Inserted before the task action, so the page gets four actions with the finance right and
  // three without it.
  if (finance)
    actions.push_back(QVariantMap{{"caption", "Abgleichen"},
                                  {"icon", "account_balance"},
                                  {"colors", "plain"},
                                  {"action", "bank"}});
  actions.push_back(QVariantMap{
      {"caption", "Aufgabe"}, {"icon", "add_task"}, {"colors", "plain"}, {"action", "task"}});

  return {{"receivables",
           QVariantMap{{"total", qstr(tileMoney(f.openReceivables))},
                       {"debtors", debtors},
                       {"credits", f.creditsOwed.sign() > 0
                                       ? qstr("Guthaben von Kunden: " + tileMoney(f.creditsOwed))
                                       : QString()}}},
          {"revenue", revenue},
          {"payments", payments},
          {"overdue", QVariantMap{{"count", qstr(std::to_string(f.overdueCount))},
                                  {"sum", qstr(tileMoney(f.overdueSum))},
                                  {"any", f.overdueCount > 0}}},
          {"offers", QVariantMap{{"count", qstr(std::to_string(f.openOfferCount))},
                                 {"sum", qstr(tileMoney(f.openOfferNet))}}},
          {"project", project},
          {"smallA", smallA},
          {"smallB", smallB},
          {"actions", actions}};
}

DashboardModel::DashboardModel(QObject* parent) : QObject(parent) {}

DashboardModel::~DashboardModel() = default;

// The returned reference holds only until the next call that rebuilds the figures, since replacing
// pass_ destroys the previous object. Take it anew for each computation instead of storing it.
const ListFigures& DashboardModel::passFigures() {
  Store* s = store();
  // Static, so that figures taken while there is no store never outlive the empty books they were
  // built from.
  static const Books kNoBooks;
  const Books& books = s ? s->books() : kNoBooks;
  // Rebuilds on a change notice or when the document revision differs, which also catches a change
  // whose notice has not arrived yet. The old figures are moved into the new object, which is
  // complete before pass_ lets go of the old one.
  if (!pass_)
    pass_ = std::make_unique<ListFigures>(books);
  else if (passStale_ || passRevision_ != books.documentsRevision())
    pass_ = std::make_unique<ListFigures>(books, std::move(*pass_));
  passRevision_ = books.documentsRevision();
  passStale_ = false;
  return *pass_;
}

Store* DashboardModel::store() const { return context_ ? context_->store() : nullptr; }

// Both signals of the context lead to schedule. The old context is disconnected first, so that its
// later changes no longer start a computation here. Setting null is allowed and leads to an empty
// dashboard.
void DashboardModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) {
    connect(context_, &StoreContext::changed, this, &DashboardModel::schedule);
    connect(context_, &StoreContext::storeChanged, this, &DashboardModel::schedule);
  }
  emit storeContextChanged();
  schedule();
}

void DashboardModel::start() {
  if (started_) return;
  started_ = true;
  schedule();
}

void DashboardModel::schedule() {
  // Set even before start, because passFigures can be called from outside while the model itself
  // is still idle.
  passStale_ = true;  // a change notice: the documents' figures may have changed
  if (!started_) return;
  // Goes back to the first step even if the to-dos were next, so that they are not computed on
  // figures from before the change. Several notices in one turn share the timer already pending.
  nextStep_ = 1;
  if (scheduled_) return;
  scheduled_ = true;
  QTimer::singleShot(0, this, &DashboardModel::step);
}

// Header and tiles first, then the to-dos; a change notice in between starts again.
void DashboardModel::step() {
  scheduled_ = false;
  // The next step is chosen before any work and before changed is emitted. A notice that arrives
  // during either sets nextStep_ back to 1, and that value must not be overwritten afterwards.
  const int current = nextStep_;
  nextStep_ = current == 1 ? 2 : 0;
  if (current == 1) {
    computeHeader();
    computeFigures();
  } else if (current == 2) {
    computeTodos();
    ready_ = true;
  }
  emit changed();
  // A slot on changed may have called schedule already; the check on scheduled_ prevents a second
  // timer.
  if (nextStep_ != 0 && !scheduled_) {
    scheduled_ = true;
    QTimer::singleShot(0, this, &DashboardModel::step);
  }
}

void DashboardModel::refresh() {
  computeHeader();
  computeFigures();
  computeTodos();
  ready_ = true;
  // Cancels the steps still outstanding. A timer already pending fires once more, finds step 0 and
  // computes nothing.
  nextStep_ = 0;
  emit changed();
}

// Must run before computeFigures and computeTodos, which read now_ and financeRead_. Without a
// store both rights count as granted.
void DashboardModel::computeHeader() {
  now_ = now();
  Store* s = store();
  greeting_ = qstr(greeting(now_));
  dateLine_ = qstr(dateLine(s ? s->company().name : std::string(), localDay(now_)));
  financeRead_ = !s || s->can(Permission::financeRead);
  canWrite_ = !s || s->can(Permission::documentsWrite);
}

void DashboardModel::computeFigures() {
  Store* s = store();
  // Clears everything taken from a previous store, so that its rows do not stay on the page.
  if (!s) {
    tiles_.clear();
    overdueRows_.clear();
    draftRows_.clear();
    hasDocs_ = false;
    setupNeeded_ = false;
    return;
  }
  const DashboardFigures f = dashboardFigures(*s, passFigures(), now_, financeRead_);
  tiles_ = dashboardTiles(f, localDay(now_), financeRead_);
  setupNeeded_ = f.setupNeeded;
  const Books& books = s->books();
  hasDocs_ = !books.documents().empty();
  overdueRows_.clear();
  // The figures hold positions in the document list, not documents, so the rows are built right
  // here, before the list can change.
  for (std::size_t i = 0; i < f.overdueDocs.size() && i < 10; ++i)
    overdueRows_.push_back(docRow(books.documents()[f.overdueDocs[i]], books, now_));
  draftRows_.clear();
  for (std::size_t i = 0; i < f.draftDocs.size() && i < 10; ++i)
    draftRows_.push_back(docRow(books.documents()[f.draftDocs[i]], books, now_));
}

void DashboardModel::computeTodos() {
  Store* s = store();
  todos_ = s ? dashboardTodos(*s, passFigures(), now_) : std::vector<Todo>{};
  todoRows_.clear();
  for (const Todo& t : todos_) {
    if (todoRows_.size() == kShownTodos) break;
    todoRows_.push_back(
        QVariantMap{{"text", qstr(t.text)},
                    {"icon", qstr(todoIcon(t.kind))},
                    {"amount", t.amount ? qstr(fmtDe(*t.amount) + " €") : QString()},
                    {"hasTask", t.task.has_value()}});
  }
}

QVariantMap DashboardModel::openTodo(int index) const {
  QVariantMap out{{"target", "none"}};
  if (index < 0 || index >= todoCount()) return out;
  const Todo& t = todos_[static_cast<std::size_t>(index)];
  const TodoTarget target = openTodoTarget(t);
  static const char* const kNames[] = {"none",    "doc",         "task",
                                       "dunning", "destination", "inspection"};
  out["target"] = kNames[target.kind];
  out["destination"] = target.destination;
  out["docId"] = t.doc ? qstr(t.doc->id) : QString();
  out["taskId"] = t.task ? qstr(t.task->id) : QString();
  out["contactId"] = t.contact ? qstr(t.contact->id) : QString();
  return out;
}

bool DashboardModel::done(int index) {
  Store* s = store();
  if (!s || index < 0 || index >= todoCount()) return false;
  const Todo& t = todos_[static_cast<std::size_t>(index)];
  // The to-do may be older than the store's present state, so the task is looked up by its id; one
  // that is gone, or a to-do without a task, returns false.
  ManualTask* task = t.task ? s->tasks.find(t.task->id) : nullptr;
  if (!task) return false;
  return storeCall(context_, [&] { TaskEditor(*task).complete(storeWriter(*s), now()); });
}

void DashboardModel::openDunning(QQuickItem* page) const {
  if (screenHooks().openDunning) screenHooks().openDunning(page);
}

// Returns false without opening anything when the contact is no longer found or no screen has
// registered the hook.
bool DashboardModel::openInspectionOffer(QQuickItem* page, const QString& contactId) const {
  Store* s = store();
  const ContactRecord* contact = s ? s->contact(contactId.toStdString()) : nullptr;
  if (!contact || !screenHooks().openInspectionOffer) return false;
  screenHooks().openInspectionOffer(page, *contact);
  return true;
}

bool DashboardModel::dunningAvailable() const {
  return static_cast<bool>(screenHooks().openDunning);
}

QString DashboardModel::arrangement(double width) const {
  switch (dashboardArrangement(width)) {
    case DashboardArrangement::wide:
      return "wide";
    case DashboardArrangement::medium:
      return "medium";
    case DashboardArrangement::narrow:
      return "narrow";
  }
  // Reached only by a value outside the enumeration.
  return "wide";
}

}  // namespace korvane::ui
