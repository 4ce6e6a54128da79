/*
 * Prepares the eight-week cash forecast, a project's post-calculation with its hours, and the
 * entry of new hours by time sheet or by hand. The two page models follow one path: an input
 * setter or a signal of the store context leads to rebuild(), which refills the view's lists and
 * emits `changed`. Writes go through storeCall on a copy of the project, looked up afresh by its
 * id. A time sheet is read on a worker thread; its rows are then taken at once, or wait in
 * pending_ until takeChosen() or cancelChoice() ends the choice.
 */
#include "ui/books/controlling_ui.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QtConcurrent/QtConcurrent>
#include <algorithm>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/base/text_case.h"
#include "data/src/store.h"
#include "ui/books/books_common.h"
#include "ui/common/common.h"
#include "ui/common/controls.h"
#include "ui/common/qstr.h"
#include "ui/common/screen_hooks.h"
#include "ui/common/store_call.h"
#include "ui/projects/projects.h"

namespace korvane::ui {
namespace {

// The reports page's "Liquiditätsvorschau" and the project page's tab are
// there as soon as the library is loaded.
const bool kControllingHooks = [] {
  // Runs during static initialisation, so nobody has to call a setup function. The returned value
  // only gives the constant something to hold.
  screenHooks().openLiquidityPage = [](QQuickItem* page) { openLiquidityPage(page); };
  screenHooks().projectHoursTab = QStringLiteral("qrc:/Korvane/Shell/ProjectHoursTab.qml");
  return true;
}();

std::string controllingAmount(const Decimal& v) { return fmtDe(v) + " €"; }

}  // namespace

// The switch has no default, so a compiler can warn when a kind is added without a label. The
// empty text behind it covers values outside the enumeration.
std::string_view cashFlowLabel(CashFlowKind kind) {
  switch (kind) {
    case CashFlowKind::receivable:
      return "offene Rechnung";
    case CashFlowKind::recurringIncome:
      return "wiederkehrende Rechnung";
    case CashFlowKind::payable:
      return "offene Ausgabe";
    case CashFlowKind::recurringExpense:
      return "wiederkehrende Ausgabe";
    case CashFlowKind::vat:
      return "Umsatzsteuer-Vorauszahlung";
  }
  return "";
}

// ---- the eight weeks ----

void LiquidityPageState::componentComplete() {
  complete_ = true;
  rebuild();
}

void LiquidityPageState::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) connect(context_, &StoreContext::changed, this, &LiquidityPageState::rebuild);
  emit storeContextChanged();
  rebuild();
}

// A text that gives no number removes the override, and the forecast starts from the sum of the
// bank transactions again.
void LiquidityPageState::setBalance(const QString& text) {
  override_ = parseDecimal(ss(text.trimmed()));
  rebuild();
}

// erase() returns how many entries it removed: 0 means the week was closed, so it is opened now.
// Weeks are remembered by position, not by date, so index 0 stays open for whichever week comes
// first after a rebuild.
void LiquidityPageState::toggleWeek(int index) {
  if (!expanded_.erase(index)) expanded_.insert(index);
  rebuild();
}

void LiquidityPageState::rebuild() {
  if (!complete_) return;
  Store* s = context_ ? context_->store() : nullptr;
  weeks_.clear();
  forecast_.clear();
  if (!s) {
    emit changed();
    return;
  }
  // The sum is needed even with a typed balance, because the hint below names it in either case.
  Decimal bankSum;
  for (const BankTransaction& t : s->bankTx) bankSum += t.amount;
  const Decimal start = override_.value_or(bankSum);
  balance_ = qstr(start.toString());
  defaultHint_ = qstr("Vorbelegt mit der Summe der erfassten Bankumsätze (" + eur(bankSum) +
                      "). Bitte mit dem echten Kontostand überschreiben.");
  const std::vector<Expense> expenses(s->expenses.begin(), s->expenses.end());
  const std::vector<RecurringPlan> plans(s->plans.begin(), s->plans.end());
  const std::vector<RecurringExpense> recurring(s->recurringExpenses.begin(),
                                                s->recurringExpenses.end());
  forecast_ = liquidityForecast(s->books(), s->books().documents(), expenses, start,
                                context_->now(), plans, recurring);
  std::optional<Decimal> low;
  for (std::size_t i = 0; i < forecast_.size(); ++i) {
    const CashWeek& w = forecast_[i];
    const int index = static_cast<int>(i);
    const bool expanded = expanded_.count(index) > 0;
    // The items of a closed week are not converted; its row carries an empty list and only their
    // number in the subtitle.
    QVariantList items;
    if (expanded)
      for (const CashFlowItem& item : w.items)
        items << QVariantMap{{"date", qstr(dateDe(item.date))},
                             {"title", qstr(item.label)},
                             {"subtitle", qstr(cashFlowLabel(item.kind))},
                             {"amount", qstr(controllingAmount(item.amount))},
                             {"negative", item.amount.sign() < 0}};
    weeks_ << QVariantMap{{"index", index},
                          {"title", qstr("Woche ab " + dateDe(w.start))},
                          {"subtitle", qstr("Eingänge " + controllingAmount(w.inflow()) +
                                            " · Ausgänge " + controllingAmount(w.outflow()) +
                                            " · " + std::to_string(w.items.size()) + " Posten")},
                          {"balance", qstr(controllingAmount(w.balance))},
                          {"negative", w.balance.sign() < 0},
                          {"expanded", expanded},
                          {"items", items}};
    // The first week sets the minimum whatever its sign, so balances of 500, -200 and 300 give
    // -200 and mark the line as negative. An empty forecast falls back to the starting balance.
    if (!low || w.balance < *low) low = w.balance;
  }
  lowest_ = qstr("Niedrigster Stand in 8 Wochen: " + eur(low.value_or(start)));
  lowestNegative_ = low.value_or(start).sign() < 0;
  emit changed();
}

void openLiquidityPage(QQuickItem* page) { pushPage(page, "LiquidityPage.qml"); }

// ---- the post-calculation ----

std::string hoursText(const Decimal& hours) { return hours.toString(); }

// The contribution is the invoiced net minus expenses and labour: 10,000 less 3,000 and 2,000
// leaves 5,000, and a negative result is flagged as an error. The order value does not enter into
// it. Figures that may be absent, the margin in percent and the revenue per hour, are left out
// instead of being shown as zero.
QVariantList calcBlocks(const ProjectCalc& c) {
  auto block = [](std::string_view label, const std::string& value, bool error = false) {
    return QVariantMap{{"label", qstr(label)}, {"value", qstr(value)}, {"error", error}};
  };
  std::string hours = hoursText(c.hours) + " h";
  // Hours without a cost are shown bare, since "= 0" would look like a valuation.
  if (c.labourCost.sign() > 0) hours += " = " + eur(c.labourCost);
  const Decimal contribution = c.invoicedNet - (c.expenseTotal() + c.labourCost);
  std::string margin = eur(contribution);
  if (const auto percent = c.marginPercent()) margin += " (" + fmtDe(*percent) + " %)";
  QVariantList out{block("Auftrag / Angebot netto", eur(c.orderNet)),
                   block("Abgerechnet netto", eur(c.invoicedNet)),
                   block("Offene Forderungen brutto", eur(c.openGross)),
                   block("Ausgaben netto", eur(c.expenseTotal())),
                   block("Stunden", hours),
                   block("Deckungsbeitrag", margin, contribution.sign() < 0)};
  if (const auto perHour = c.revenuePerHour()) out << block("Erlös je Stunde", eur(*perHour));
  return out;
}

std::string calcExpenseLine(const ProjectCalc& c) {
  std::string out;
  for (const auto& [category, amount] : c.expensesByCategory) {
    if (!out.empty()) out += " · ";
    out += std::string(label(category)) + ": " + controllingAmount(amount);
  }
  return out;
}

// ---- time sheets ----

std::vector<std::string> sheetProjects(const std::vector<TimeSheetRow>& rows) {
  std::set<std::string> names;
  for (const TimeSheetRow& r : rows)
    if (!r.project.empty()) names.insert(r.project);
  return {names.begin(), names.end()};
}

// No choice is needed when the sheet names no project, or just this one in any letter case. For
// the project "Neubau", a sheet with "neubau" is taken directly, while "Altbau" alone, or both
// names together, lead to the question.
bool sheetNeedsChoice(const std::vector<std::string>& names, std::string_view projectName) {
  if (names.empty()) return false;
  return names.size() > 1 || lowerText(names[0]) != lowerText(projectName);
}

// Preselects a name when either one contains the other, ignoring case: "Neubau Köln" is ticked for
// the project "neubau", and so is the reverse. It is only a suggestion that setChoice() can alter.
bool sheetProjectTicked(std::string_view name, std::string_view projectName) {
  const std::string a = lowerText(name), b = lowerText(projectName);
  return a.find(b) != std::string::npos || b.find(a) != std::string::npos;
}

// ---- the tab ----

void ProjectHoursModel::componentComplete() {
  complete_ = true;
  rebuild();
}

void ProjectHoursModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  // Two signals lead to the same rebuild: `changed`, and `storeChanged` on top of it, because the
  // project is looked up in whatever store the context gives at that time.
  if (context_) {
    connect(context_, &StoreContext::changed, this, &ProjectHoursModel::rebuild);
    connect(context_, &StoreContext::storeChanged, this, &ProjectHoursModel::rebuild);
  }
  emit inputChanged();
  rebuild();
}

void ProjectHoursModel::setProjectId(const QString& id) {
  if (id.toStdString() == projectId_) return;
  projectId_ = id.toStdString();
  emit inputChanged();
  rebuild();
}

// Looked up on each call instead of being kept, since the pointer belongs to the store and a kept
// one could outlive what it points to. Null means no context, no store or an unknown id.
const Project* ProjectHoursModel::project() const {
  Store* s = context_ ? context_->store() : nullptr;
  return s ? s->project(projectId_) : nullptr;
}

void ProjectHoursModel::rebuild() {
  if (!complete_) return;
  Store* s = context_ ? context_->store() : nullptr;
  const Project* p = project();
  found_ = p != nullptr;
  // Cleared before the check, so that a project that has gone leaves none of its figures, rates or
  // rights on the tab.
  calc_.clear();
  entries_.clear();
  expenseLine_.clear();
  rateHint_.clear();
  hoursTitle_.clear();
  hourlyCost_.clear();
  hourlyRate_.clear();
  canWrite_ = canInvoice_ = false;
  if (!s || !p) {
    emit changed();
    return;
  }
  // Only this project's expenses: the calculation groups by project anyway.
  std::vector<Expense> expenses;
  for (const Expense& e : s->expenses)
    if (e.projectId == p->id) expenses.push_back(e);
  // Without the right to read personnel data the list stays empty. The calculation and the rows
  // below both use it, so the staff's work times are missing from both and the total still matches
  // the list.
  std::vector<Employee> employees;
  if (s->can(Permission::personnelRead)) employees.assign(s->employees.begin(), s->employees.end());
  // One project goes in, so front() is its calculation.
  const std::vector<Project> one{*p};
  const ProjectCalc c =
      projectCalcs(s->books(), one, s->books().documents(), expenses, employees).front();
  calc_ = calcBlocks(c);
  expenseLine_ = qstr(calcExpenseLine(c));
  // Hours without any cost usually mean that the internal rate is missing, and the contribution
  // would then look too high.
  if (c.hours.sign() > 0 && c.labourCost.isZero())
    rateHint_ = "Für die Bewertung der Stunden den internen Stundensatz eintragen.";
  hoursTitle_ = qstr("Stunden (" + hoursText(c.hours) + " h, davon " + hoursText(c.unbilledHours) +
                     " h nicht berechnet)");
  // No rate and a rate of zero are different: the first leaves the field empty.
  hourlyCost_ = p->hourlyCost ? qstr(p->hourlyCost->toString()) : QString();
  hourlyRate_ = p->hourlyRate ? qstr(p->hourlyRate->toString()) : QString();
  canWrite_ = s->can(Permission::projectsWrite);
  canInvoice_ = c.unbilledHours.sign() > 0 && canWrite_ && s->can(Permission::documentsWrite);
  // The list holds every hour the figures above count: the project's own
  // entries and the staff's work times on it, latest first. Work times are
  // kept in the staff screens, so they cannot be removed here.
  std::vector<std::pair<Date, QVariantMap>> rows;
  // Builds one row for both sources. The title joins activity and person and falls back to
  // "Stunden" when both are empty. An entry with a document id shows the document's number,
  // "Entwurf" while it has none, or "(Beleg fehlt)" when the document is not found. Only the
  // project's own entries can be deleted, and of these only the ones not tied to an existing
  // document.
  auto add = [&](const std::string& id, const Date& date, const std::string& activity,
                 const std::string& person, const std::optional<std::string>& docId,
                 std::vector<std::string> notes, const Decimal& hours, bool own) {
    std::string title = activity;
    if (!person.empty()) title += (title.empty() ? "" : " · ") + person;
    if (title.empty()) title = "Stunden";
    std::vector<std::string> parts;
    const SalesDoc* billed = docId ? s->doc(docId) : nullptr;
    if (docId)
      parts.push_back("berechnet " + (!billed                       ? std::string("(Beleg fehlt)")
                                      : !billed->number.has_value() ? std::string("Entwurf")
                                                                    : *billed->number));
    // Empty notes are skipped, so that no separator stands alone. `notes` is a copy of the
    // argument, which is why its strings can be moved out.
    for (std::string& n : notes)
      if (!n.empty()) parts.push_back(std::move(n));
    std::string subtitle;
    for (const std::string& part : parts) subtitle += (subtitle.empty() ? "" : " · ") + part;
    rows.emplace_back(date, QVariantMap{{"id", qstr(id)},
                                        {"date", qstr(dateDe(date))},
                                        {"title", qstr(title)},
                                        {"subtitle", qstr(subtitle)},
                                        {"hours", qstr(hoursText(hours) + " h")},
                                        {"canDelete", own && (!docId || !billed)}});
  };
  // Read backwards so that, together with the stable sort below, the entry added last comes first
  // among those of the same day.
  for (auto it = p->timeEntries.rbegin(); it != p->timeEntries.rend(); ++it)
    add(it->id, it->date, it->activity, it->person, it->docId, {it->note, it->source}, it->hours,
        true);
  for (const Employee& e : employees)
    for (const WorkTime& w : e.times)
      if (w.projectId == p->id)
        add(w.id, w.date, w.activity, e.name, w.docId, {w.note, "Zeiterfassung"}, w.workedHours(),
            false);
  // Swapped arguments sort the latest date first. Being stable, the sort keeps the order of
  // insertion within a day: own entries before the staff's work times.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return b.first < a.first; });
  for (auto& [date, row] : rows) entries_ << std::move(row);
  emit changed();
}

// Serves both rates, chosen by `cost`. A text that gives no number clears the rate, a negative one
// is ignored, and an unchanged one is not saved, so leaving the field untouched writes nothing.
void ProjectHoursModel::setRate(const QString& text, bool cost) {
  Store* s = context_ ? context_->store() : nullptr;
  const Project* p = project();
  if (!s || !p) return;
  const std::optional<Decimal> value = parseDecimal(ss(text.trimmed()));
  if (value && value->sign() < 0) return;
  if ((cost ? p->hourlyCost : p->hourlyRate) == value) return;
  // A copy: a refused rate must not ride along with the project's next save.
  Project copy = *p;
  (cost ? copy.hourlyCost : copy.hourlyRate) = value;
  if (!storeCall(context_, [&] {
        s->saveProject(copy, cost ? "Stundensatz Kosten geändert" : "Verrechnungssatz geändert");
      }))
    rebuild();  // the field shows the stored rate again
}

void ProjectHoursModel::setHourlyCost(const QString& text) { setRate(text, true); }
void ProjectHoursModel::setHourlyRate(const QString& text) { setRate(text, false); }

void ProjectHoursModel::removeEntry(const QString& id) {
  Store* s = context_ ? context_->store() : nullptr;
  const Project* p = project();
  if (!s || !p) return;
  // Searches the project's own entries only; the id of a staff work time finds nothing and the
  // call ends.
  const auto entry = std::find_if(p->timeEntries.begin(), p->timeEntries.end(),
                                  [&](const TimeEntry& t) { return t.id == ss(id); });
  if (entry == p->timeEntries.end()) return;
  Project copy = *p;
  // `entry` points into the store's own project, which the removal may change, so the call gets a
  // copy of the entry.
  const TimeEntry gone = *entry;
  storeCall(context_, [&] { s->removeTimeEntry(copy, gone); });
}

void ProjectHoursModel::createInvoice() {
  Store* s = context_ ? context_->store() : nullptr;
  const Project* p = project();
  if (!s || !p) return;
  Project copy = *p;
  // The id is carried out of the call so that the draft opens only after storeCall has succeeded.
  // Without a page the draft is created but not opened.
  std::string draftId;
  if (!storeCall(context_, [&] { draftId = s->createHoursInvoice(copy).id; })) return;
  if (page_) openDocPage(page_, draftId);
}

// A running import is checked before the file is read. readChosenFile has already shown its notice
// when it returns nothing, so no second message follows.
void ProjectHoursModel::importFile(const QUrl& file) {
  if (importing_) return;
  std::optional<QByteArray> bytes = readChosenFile(context_, file);
  if (!bytes) return;
  importBytes(std::move(*bytes), ss(file.fileName()));
}

// The parameters are taken by value: the coroutine goes on after its caller has returned, and
// references would dangle after the co_await.
QCoro::Task<> ProjectHoursModel::importBytes(QByteArray bytes, std::string fileName) {
  if (importing_) co_return;
  importing_ = true;
  emit importingChanged();
  // The object can be destroyed while the worker is reading. After the wait, no member may be
  // touched before this pointer has been checked.
  QPointer<ProjectHoursModel> self = this;
  struct Read {
    std::vector<TimeSheetRow> rows{};
    std::optional<std::string> refused{};     // the reader's German message
    std::optional<std::string> unexpected{};  // for the error log
  };
  // The future first: g++ 12 destroys temporaries of a co_await expression twice.
  QFuture<Read> reading = QtConcurrent::run([bytes = std::move(bytes), fileName] {
    try {
      return Read{.rows = TimeSheetReader::read(
                      std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                      fileName)};
    } catch (const FormatError& e) {
      return Read{.refused = e.what()};
    } catch (const std::exception& e) {
      return Read{.unexpected = e.what()};
    }
  });
  Read read = co_await reading;
  if (!self) co_return;  // the tab was closed meanwhile
  // Reset before any of the returns below, otherwise a failed import would block the next one.
  importing_ = false;
  emit importingChanged();
  if (read.unexpected) ErrorLog::record("Oberfläche", *read.unexpected);
  if (read.refused && context_) context_->toast(qstr(*read.refused), true);
  // Looked up only now, because the project may have changed or gone during the wait; without one
  // the rows are dropped.
  const Project* p = project();
  if (read.refused || read.unexpected || !p) co_return;
  const std::vector<std::string> names = sheetProjects(read.rows);
  if (!sheetNeedsChoice(names, p->name)) {
    take(read.rows, fileName);
    co_return;
  }
  pending_ = std::move(read.rows);
  pendingFile_ = fileName;
  choices_.clear();
  for (const std::string& name : names) {
    // The hours per name help the user decide: two rows of 2.5 and 1.5 hours for one name are
    // offered as 4. The comparison is exact, as in sheetProjects().
    Decimal sum;
    for (const TimeSheetRow& r : pending_)
      if (r.project == name) sum += r.hours;
    choices_ << QVariantMap{{"name", qstr(name)},
                            {"label", qstr(name + " (" + hoursText(sum) + " h)")},
                            {"ticked", sheetProjectTicked(name, p->name)}};
  }
  // The list is announced before the question, so that the dialog finds its entries when it opens.
  emit choicesChanged();
  emit chooseProjects();
}

void ProjectHoursModel::setChoice(int index, bool ticked) {
  if (index < 0 || index >= choices_.size()) return;
  // toMap() returns a copy, so the altered map has to be written back into the list.
  QVariantMap c = choices_[index].toMap();
  c["ticked"] = ticked;
  choices_[index] = c;
  emit choicesChanged();
}

// Rows without a project are taken along whatever is ticked, because no choice stands for them.
// With "Altbau" unticked and "Neubau" ticked, the rows of "Neubau" and those without a name go in.
void ProjectHoursModel::takeChosen() {
  std::set<std::string> ticked;
  for (const QVariant& v : choices_)
    if (v.toMap()["ticked"].toBool()) ticked.insert(ss(v.toMap()["name"].toString()));
  std::vector<TimeSheetRow> rows;
  for (const TimeSheetRow& r : pending_)
    if (r.project.empty() || ticked.count(r.project)) rows.push_back(r);
  // Copied before cancelChoice(), which empties the pending rows and the file name. The choice is
  // therefore over even if the store then refuses the rows.
  const std::string fileName = pendingFile_;
  cancelChoice();
  take(rows, fileName);
}

void ProjectHoursModel::cancelChoice() {
  pending_.clear();
  pendingFile_.clear();
  choices_.clear();
  emit choicesChanged();
}

// The pair counts the rows added and the rows already there. A result of 3 and 2 reads "3 Zeilen
// übernommen, 2 schon vorhanden"; the second part is left out at zero.
void ProjectHoursModel::take(const std::vector<TimeSheetRow>& rows, const std::string& fileName) {
  Store* s = context_ ? context_->store() : nullptr;
  const Project* p = project();
  if (!s || !p) return;
  Project copy = *p;
  std::pair<int, int> result;
  if (!storeCall(context_, [&] { result = s->addTimeEntries(copy, rows, fileName); })) return;
  std::string text = counted(result.first, "Zeile", "Zeilen") + " übernommen";
  if (result.second > 0) text += ", " + std::to_string(result.second) + " schon vorhanden";
  if (context_) context_->toast(qstr(text));
}

// ---- "Stunden erfassen" ----

void TimeEntryModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  context_ = context;
  emit inputChanged();
}

void TimeEntryModel::setProjectId(const QString& id) {
  projectId_ = id.toStdString();
  emit inputChanged();
}

QDate TimeEntryModel::date() const { return toQDate(date_); }

// Resets the form for a new entry but keeps the project. The day comes from the context's clock
// and only without a context from the system's.
void TimeEntryModel::start() {
  date_ = context_ ? context_->now().date() : LocalDateTime::now().date();
  hours_.clear();
  hoursError_.clear();
  person_.clear();
  activity_.clear();
  emit changed();
}

void TimeEntryModel::setDate(const QDate& date) {
  // Not clearable: an invalid date keeps the one before.
  if (const auto d = fromQDate(date)) date_ = *d;
  // Emitted even when the date was not accepted, so that the field goes back to the date still
  // held.
  emit changed();
}

// Keeps the raw text and does not judge it yet, as half-typed numbers are normal; save() checks
// it. An old error goes away with the next keystroke.
void TimeEntryModel::setHours(const QString& text) {
  hours_ = text;
  hoursError_.clear();
  emit changed();
}

void TimeEntryModel::setPerson(const QString& text) { person_ = ss(text); }
void TimeEntryModel::setActivity(const QString& text) { activity_ = ss(text); }

bool TimeEntryModel::save() {
  Store* s = context_ ? context_->store() : nullptr;
  const Project* p = s ? s->project(projectId_) : nullptr;
  if (!s || !p) return false;
  // An empty text, an unreadable one, zero and a negative number all end in the same message, and
  // the form stays open with its entries.
  const std::optional<Decimal> hours = parseDecimal(ss(hours_.trimmed()));
  if (!hours || hours->sign() <= 0) {
    hoursError_ = "Stunden müssen größer als 0 sein.";
    emit changed();
    return false;
  }
  Project copy = *p;
  // A single row takes the same way into the store as an imported sheet, only without a file name.
  const TimeSheetRow row{.date = date_, .hours = *hours, .activity = activity_, .person = person_};
  if (!storeCall(context_, [&] { s->addTimeEntries(copy, {row}); })) return false;
  emit finished();
  return true;
}

}  // namespace korvane::ui
