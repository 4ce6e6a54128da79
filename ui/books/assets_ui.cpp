/*
 * Turns the store's fixed assets and recurring expenses into ready-made German text rows for a
 * page, and backs two dialogs that each edit one record on a private working copy. The page model
 * rebuilds its lists whenever the store context reports a change. The dialog models write to the
 * store only for saving and deleting, always through storeCall, and emit finished after success.
 * The two open functions at the end keep the order the dialogs need: create the QML dialog with
 * its store context, fill its editor, then open it.
 */
#include "ui/books/assets_ui.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <algorithm>
#include <set>
#include <stdexcept>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "data/src/store.h"
#include "ui/books/books_common.h"
#include "ui/common/common.h"
#include "ui/common/controls.h"
#include "ui/common/qstr.h"
#include "ui/common/screen_hooks.h"
#include "ui/common/store_call.h"
#include "ui/common/suppliers.h"

namespace korvane::ui {
namespace {

// Callers pass newYear(y) and newYear(y + 1) to frame the calendar year y.
LocalDateTime newYear(int year) { return LocalDateTime(Date{year, 1, 1}); }

}  // namespace

std::string methodShort(const FixedAsset& a) {
  if (a.method == DepreciationMethod::linear)
    return "linear, " + counted(a.usefulLifeMonths, "Monat", "Monate");
  // Keeps the label up to its first comma. Without a comma, find yields npos and substr returns
  // the whole label.
  const std::string_view l = label(a.method);
  return std::string(l.substr(0, l.find(',')));
}

std::string intervalText(int months) {
  switch (months) {
    case 1:
      return "monatlich";
    case 3:
      return "vierteljährlich";
    case 6:
      return "halbjährlich";
    case 12:
      return "jährlich";
    default:
      // An interval of 2 reads "alle 2 Monate"; the value is not range-checked.
      return "alle " + std::to_string(months) + " Monate";
  }
}

std::string assetHint(const FixedAsset& a) {
  std::vector<std::string> lines;
  // The hints here are text only: save does not consult them. The message spells out its amount,
  // so a change of gwgLimit must be repeated in it.
  if (a.method == DepreciationMethod::gwg && a.cost > FixedAsset::gwgLimit)
    lines.emplace_back("Achtung: über 800 € netto ist keine Sofortabschreibung als GWG möglich.");
  if (a.method == DepreciationMethod::pool && (a.cost < Decimal(250) || a.cost > Decimal(1000)))
    lines.emplace_back("Sammelposten nur für 250 bis 1.000 € netto (§ 6 Abs. 2a EStG).");
  // The year of acquisition, not the current one as in the page's list: an asset bought in October
  // 2023 shows its 2023 depreciation whenever the dialog is opened.
  const int year = a.acquired.date().year;
  lines.push_back("AfA " + std::to_string(year) + ": " +
                  eur(a.depreciation(newYear(year), newYear(year + 1))) +
                  ". Nutzungsdauer nach AfA-Tabelle; Computerhardware und Software: 1 Jahr "
                  "zulässig (BMF 22.02.2022). Mit dem Steuerberater abstimmen.");
  std::string out;
  for (const std::string& l : lines) out += (out.empty() ? "" : "\n") + l;
  return out;
}

FixedAsset assetFromExpense(const Expense& e, const std::string& number) {
  FixedAsset a;
  a.number = number;
  // Supplier "Muster" and number "R-17" give "Muster R-17", a number alone gives "R-17". If both
  // are empty the name stays empty, and the dialog refuses to save until one is typed.
  for (const std::string* part : {&e.supplierName, &e.documentNumber})
    if (!part->empty()) a.name += (a.name.empty() ? "" : " ") + *part;
  a.acquired = e.date;
  a.cost = e.net();
  a.expenseId = e.id;
  // Needs the cost, so it has to follow the assignment from the expense's net amount.
  a.method = FixedAsset::suggest(a.cost);
  return a;
}

// ---- the page ----

void AssetsPageModel::componentComplete() {
  // QML sets the properties before this call. Until then rebuild returns at once, so the lists are
  // not built from a half-initialised object.
  complete_ = true;
  rebuild();
}

void AssetsPageModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  // Drops every connection from the old context to this model; otherwise a replaced context would
  // keep triggering rebuild.
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) connect(context_, &StoreContext::changed, this, &AssetsPageModel::rebuild);
  emit storeContextChanged();
  rebuild();
}

Store* AssetsPageModel::store() const { return context_ ? context_->store() : nullptr; }

// Combines the right cached by rebuild with a hook looked up on each call. Bindings notice a hook
// installed later only at the next changed signal.
bool AssetsPageModel::canEditRecurring() const {
  return canWrite_ && static_cast<bool>(screenHooks().editRecurringExpense);
}

// Recomputes everything from empty, so that a lost store leaves empty lists and cleared flags
// instead of stale rows. One changed signal at the end covers all the properties.
void AssetsPageModel::rebuild() {
  if (!complete_) return;
  assets_.clear();
  recurring_.clear();
  anyDue_ = false;
  Store* s = store();
  canWrite_ = s && s->can(Permission::financeWrite);
  // The context's clock takes precedence, so the due flag is judged by the same clock that
  // generateDue uses.
  const LocalDateTime now = context_ ? context_->now() : LocalDateTime::now();
  const int year = now.date().year;
  depreciationHeader_ = qstr("AfA " + std::to_string(year));
  if (s) {
    for (const FixedAsset& a : s->assets) {
      // With a current year of 2025 the book value is taken at 1 January 2026, the end of the
      // depreciation span below. Once a disposal is recorded, its date takes the place of the book
      // value, whatever that date is.
      const std::string value = a.disposed ? "Abgang " + dateDe(*a.disposed)
                                           : fmtDe(a.bookValue(newYear(year + 1))) + " €";
      assets_ << QVariantMap{
          {"id", qstr(a.id)},
          {"number", qstr(a.number)},
          {"name", qstr(a.name)},
          {"acquired", qstr(dateDe(a.acquired))},
          {"cost", qstr(fmtDe(a.cost) + " €")},
          {"method", qstr(methodShort(a))},
          {"depreciation", qstr(fmtDe(a.depreciation(newYear(year), newYear(year + 1))) + " €")},
          {"bookValue", qstr(value)}};
    }
    for (const RecurringExpense& r : s->recurringExpenses) {
      // A monthly expense that is inactive, has no end date and has produced three expenses reads
      // "monatlich · beendet · 3 erzeugt".
      std::vector<std::string> parts{intervalText(r.intervalMonths)};
      parts.push_back(r.active ? "nächste: " + dateDe(r.nextDate) : std::string("beendet"));
      if (r.endDate) parts.push_back("bis " + dateDe(*r.endDate));
      parts.push_back(std::to_string(r.createdIds.size()) + " erzeugt");
      std::string subtitle;
      for (const std::string& p : parts) subtitle += (subtitle.empty() ? "" : " · ") + p;
      Decimal gross;
      // Sums all lines of the template, whereas the dialog shows the gross amount of the first
      // line only.
      for (const ExpenseLine& l : r.template_.lines) gross += l.gross();
      recurring_ << QVariantMap{{"id", qstr(r.id)},
                                {"active", r.active},
                                {"title", qstr(r.name + " · " + r.template_.supplierName)},
                                {"subtitle", qstr(subtitle)},
                                {"gross", qstr(fmtDe(gross) + " €")}};
      anyDue_ = anyDue_ || r.isDue(now);
    }
  }
  emit changed();
}

// The count is set inside the callback and reported only if storeCall succeeds, so a run with
// nothing due still announces 0. The rows are not rebuilt here; they follow when the context emits
// changed.
void AssetsPageModel::generateDue() {
  Store* s = store();
  if (!s) return;
  std::size_t made = 0;
  if (storeCall(context_, [&] { made = s->generateDueExpenses(context_->now()).size(); }))
    context_->toast(qstr(std::to_string(made) + " Ausgabe(n) erzeugt"));
}

void AssetsPageModel::editRecurring(QQuickItem* page, const QString& id) {
  Store* s = store();
  if (!s || !screenHooks().editRecurringExpense) return;
  // Stays empty for an empty id, which asks the hook for a new record. An unknown id opens
  // nothing, so a record deleted in the meantime does not turn into a blank one.
  std::optional<RecurringExpense> expense;
  if (!id.isEmpty()) {
    const RecurringExpense* r = s->recurringExpenses.find(ss(id));
    if (!r) return;
    expense = *r;
  }
  screenHooks().editRecurringExpense(page, expense);
}

// ---- the dialog ----

void AssetDialogModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  // Unlike the page model, the dialog does not listen for store changes, so a change elsewhere
  // cannot overwrite what is being typed.
  context_ = context;
  emit storeContextChanged();
}

QString AssetDialogModel::title() const {
  return isNew_ ? QString("Anlage erfassen") : qstr("Anlage " + work_.number);
}

void AssetDialogModel::start(const QString& assetId) {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return;
  // Drops a question left open from an earlier asset. The callback in remove reads work_.id only
  // when it is answered, and would otherwise act on the asset loaded here.
  asker_.clear();
  const FixedAsset* stored = assetId.isEmpty() ? nullptr : s->assets.find(ss(assetId));
  // An id that the store does not know is treated like an empty one and starts a new asset.
  isNew_ = stored == nullptr;
  if (stored) {
    // The copy goes through JSON, so a field that toJson leaves out would not reach the dialog and
    // could be lost on saving.
    work_ = FixedAsset::fromJson(stored->toJson());
  } else {
    work_ = FixedAsset{};
    // The number is a proposal worked out from the assets stored now. Nothing here reserves it,
    // and the user can overwrite it.
    work_.number = nextAssetNumber(std::vector<FixedAsset>(s->assets.begin(), s->assets.end()));
    work_.acquired = LocalDateTime(context_->now().date());
  }
  emit changed();
}

void AssetDialogModel::startFromExpense(const Expense& expense) {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return;
  asker_.clear();
  isNew_ = true;
  work_ = assetFromExpense(
      expense, nextAssetNumber(std::vector<FixedAsset>(s->assets.begin(), s->assets.end())));
  emit changed();
}

void AssetDialogModel::startWith(const FixedAsset& asset) {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return;
  asker_.clear();
  // Decided by the id and not by the caller: an asset handed over before it was ever stored counts
  // as new, which also makes remove do nothing.
  isNew_ = s->assets.find(asset.id) == nullptr;
  work_ = FixedAsset::fromJson(asset.toJson());
  emit changed();
}

// A zero cost goes out as empty text, so a new asset's field starts blank. A missing disposal goes
// out as an invalid date, with hasDisposed as the explicit flag.
QVariantMap AssetDialogModel::form() const {
  return {{"number", qstr(work_.number)},
          {"name", qstr(work_.name)},
          {"acquired", toQDate(work_.acquired.date())},
          {"cost", work_.cost.isZero() ? QString() : qstr(work_.cost.toString())},
          {"method", qstr(name(work_.method))},
          {"usefulLife", QString::number(work_.usefulLifeMonths)},
          {"account", qstr(work_.account)},
          {"disposed", work_.disposed ? toQDate(work_.disposed->date()) : QDate()},
          {"hasDisposed", work_.disposed.has_value()},
          {"note", qstr(work_.note)},
          {"linear", work_.method == DepreciationMethod::linear}};
}

QString AssetDialogModel::hint() const { return qstr(assetHint(work_)); }

QVariantList AssetDialogModel::methods() const {
  QVariantList out;
  for (const auto& m : kDepreciationMethods)
    out << QVariantMap{{"value", qstr(m.name)}, {"label", qstr(m.label)}};
  return out;
}

// Stores the text untrimmed. Each change makes the view read the form again, so trimming here
// would swallow a space while the user is still typing. An unknown key changes nothing and emits
// nothing.
void AssetDialogModel::set(const QString& key, const QString& text) {
  if (key == "number")
    work_.number = ss(text);
  else if (key == "name")
    work_.name = ss(text);
  else if (key == "account")
    work_.account = ss(text);
  else if (key == "note")
    work_.note = ss(text);
  else
    return;
  emit changed();
}

void AssetDialogModel::setAcquired(const QDate& date) {
  // A date that fromQDate rejects leaves the old one in place. The signal is sent all the same, so
  // the view reads the value in force again.
  if (auto d = fromQDate(date)) work_.acquired = LocalDateTime(*d);
  emit changed();
}

void AssetDialogModel::setCost(const QString& value) {
  // Text that cannot be parsed becomes zero. A negative cost is kept as typed; save refuses both.
  work_.cost = parseDecimal(ss(value)).value_or(Decimal());
  emit changed();
}

void AssetDialogModel::setMethod(const QString& method) {
  // Expects one of the names handed out by methods(); an unknown name keeps the current method.
  for (const auto& m : kDepreciationMethods)
    if (m.name == ss(method)) work_.method = m.value;
  emit changed();
}

void AssetDialogModel::setUsefulLife(const QString& text) {
  bool ok = false;
  // " 36 " gives 36. Blank text, "36 Monate" or a number too large for int fails to convert and
  // keeps the previous value.
  const int months = text.trimmed().toInt(&ok);
  if (ok) work_.usefulLifeMonths = months;
  emit changed();
}

void AssetDialogModel::setDisposed(const QDate& date) {
  if (auto d = fromQDate(date)) work_.disposed = LocalDateTime(*d);
  emit changed();
}

// A separate call is needed because setDisposed ignores an invalid date and so cannot remove a
// disposal.
void AssetDialogModel::clearDisposed() {
  work_.disposed.reset();
  emit changed();
}

bool AssetDialogModel::save() {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return false;
  // Checked before anything closes, so that nothing typed is lost.
  if (QString::fromStdString(work_.name).trimmed().isEmpty() || work_.cost.sign() <= 0) {
    context_->toast("Bezeichnung und Kosten angeben", true);
    return false;
  }
  // Number and account are trimmed on a copy, so after a failed save the dialog still holds
  // exactly what was typed.
  FixedAsset next = work_;
  next.number = ss(qstr(next.number).trimmed());
  next.account = ss(qstr(next.account).trimmed());
  if (!storeCall(context_, [&] { s->saveAsset(next); })) return false;
  context_->toast(qstr("Anlage " + next.number + " gespeichert"));
  emit finished();
  return true;
}

void AssetDialogModel::remove() {
  // A new asset is not in the store yet, so there is nothing to delete.
  if (isNew_) return;
  const QVariantMap question{
      {"title", "Anlage löschen?"},
      {"message", "Nur für Fehleingaben. Verkauf oder Verschrottung bitte als Abgang erfassen."},
      {"ok", "Löschen"},
      {"danger", true}};
  // Only registers the callback; the deletion runs later, when the view calls answer with this
  // question's id.
  const Question q = asker_.ask("confirm", question, [this](bool yes, const QVariantMap&) {
    Store* s = context_ ? context_->store() : nullptr;
    if (!yes || !s) return;
    // Looked up again at the time of the answer, because the asset may have left the store while
    // the question was open.
    const FixedAsset* stored = s->assets.find(work_.id);
    if (!stored) return;
    if (storeCall(context_, [&] { s->deleteAsset(*stored); })) emit finished();
  });
  // Sent after the callback is registered, so a view that answers immediately already finds it.
  emit ask(q.id, q.kind, q.content);
}

void AssetDialogModel::answer(int id, bool confirmed) {
  // An id without a waiting question yields an empty Resume, and the answer is ignored.
  if (Asker::Resume resume = asker_.take(id)) resume(confirmed, {});
}

// ---- the recurring expense ----

void RecurringExpenseModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  context_ = context;
  emit storeContextChanged();
}

QString RecurringExpenseModel::title() const {
  return isNew_ ? QString("Wiederkehrende Ausgabe") : qstr(work_.name);
}

// The editor works on the first template line only. Further lines stay in work_ untouched and are
// saved with it. The reference is valid only until the lines are changed.
ExpenseLine& RecurringExpenseModel::line() {
  if (work_.template_.lines.empty()) work_.template_.lines.push_back(ExpenseLine{.net = Decimal()});
  return work_.template_.lines.front();
}

void RecurringExpenseModel::start(const std::optional<RecurringExpense>& expense) {
  isNew_ = !expense;
  if (expense) {
    work_ = RecurringExpense::fromJson(expense->toJson());
  } else {
    // Unlike the asset dialog, this one can start without a context and then falls back to the
    // system clock.
    const LocalDateTime now = context_ ? context_->now() : LocalDateTime::now();
    work_ = RecurringExpense{};
    work_.nextDate = now;
    // The template's date equals the next date from the start, and setNextDate keeps the two in
    // step.
    work_.template_.date = now;
    work_.template_.lines = {
        ExpenseLine{.net = Decimal(), .taxRate = 19, .category = ExpenseCategory::rent}};
  }
  // Called for its side effect: a copied template without lines gets one.
  line();
  emit changed();
}

QVariantMap RecurringExpenseModel::form() const {
  const ExpenseLine first =
      work_.template_.lines.empty() ? ExpenseLine{} : work_.template_.lines.front();
  // The form knows fixed choices: an interval of 2 is shown as 1, and a rate other than 0 or 7 as
  // 19. Only the display is affected; work_ keeps its values until setInterval or setRate is
  // called.
  const int interval =
      std::set<int>{1, 3, 6, 12}.count(work_.intervalMonths) ? work_.intervalMonths : 1;
  return {{"name", qstr(work_.name)},
          {"supplier", qstr(work_.template_.supplierName)},
          {"category", qstr(name(first.category))},
          {"net", first.net.isZero() ? QString() : qstr(first.net.toString())},
          {"rate", first.taxRate.isZero()        ? 0
                   : first.taxRate == Decimal(7) ? 7
                                                 : 19},
          {"interval", interval},
          {"nextDate", toQDate(work_.nextDate.date())},
          {"endDate", work_.endDate ? toQDate(work_.endDate->date()) : QDate()},
          {"hasEnd", work_.endDate.has_value()},
          {"active", work_.active},
          {"gross", qstr("Brutto je Termin: " + eur(first.gross()))}};
}

QVariantList RecurringExpenseModel::categories() const {
  QVariantList out;
  for (const auto& c : kExpenseCategories)
    out << QVariantMap{{"value", qstr(c.name)}, {"label", qstr(c.label)}};
  return out;
}

// Emits no changed signal, so typing does not refresh the form. The title of an existing record
// picks up the new name with the next signal.
void RecurringExpenseModel::setName(const QString& text) { work_.name = ss(text); }

void RecurringExpenseModel::setSupplier(const QString& text) {
  work_.template_.supplierName = ss(text);
  // A typed name may no longer match the contact chosen before, so the link is dropped rather than
  // left pointing at someone else.
  work_.template_.contactId.reset();
}

void RecurringExpenseModel::chooseSupplier(const QString& contactId) {
  Store* s = context_ ? context_->store() : nullptr;
  const ContactRecord* c = s ? s->contact(ss(contactId)) : nullptr;
  // An unknown contact leaves the supplier as it was. Otherwise name and id are set together, and
  // the signal brings the name into the field.
  if (!c) return;
  work_.template_.supplierName = c->name;
  work_.template_.contactId = c->id;
  emit changed();
}

QVariantList RecurringExpenseModel::supplierSuggestions(const QString& text) const {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return {};
  // The qualifier is required: inside this class the plain name finds the member function, which
  // hides the free function of the same name.
  return ui::supplierSuggestions(*s, text.trimmed(), 10);
}

void RecurringExpenseModel::setCategory(const QString& category) {
  for (const auto& c : kExpenseCategories)
    if (qstr(c.name) == category) line().category = c.value;
  emit changed();
}

void RecurringExpenseModel::setNet(const QString& value) {
  const Decimal net = parseDecimal(ss(value.trimmed())).value_or(Decimal());
  // "-5" and unreadable text both become zero, which the form shows as blank and save refuses.
  line().net = net.sign() < 0 ? Decimal() : net;
  emit changed();
}

void RecurringExpenseModel::setRate(int rate) {
  // 0 and 7 pass, anything else becomes 19.
  line().taxRate = Decimal(rate == 7 || rate == 0 ? rate : 19);
  emit changed();
}

void RecurringExpenseModel::setInterval(int months) {
  work_.intervalMonths = std::set<int>{1, 3, 6, 12}.count(months) ? months : 1;
  emit changed();
}

void RecurringExpenseModel::setNextDate(const QDate& date) {
  // Moves both dates together, so the template's date does not lag behind the schedule.
  if (const auto d = fromQDate(date)) work_.nextDate = work_.template_.date = LocalDateTime(*d);
  emit changed();
}

void RecurringExpenseModel::setEndDate(const QDate& date) {
  if (const auto d = fromQDate(date)) work_.endDate = LocalDateTime(*d);
  emit changed();
}

void RecurringExpenseModel::clearEndDate() {
  work_.endDate.reset();
  emit changed();
}

void RecurringExpenseModel::setActive(bool on) {
  work_.active = on;
  emit changed();
}

bool RecurringExpenseModel::save() {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return false;
  // Checked before the dialog closes, so that nothing typed is lost.
  if (qstr(work_.name).trimmed().isEmpty() ||
      qstr(work_.template_.supplierName).trimmed().isEmpty() || line().net.sign() <= 0) {
    context_->toast("Bezeichnung, Lieferant und Betrag angeben", true);
    return false;
  }
  // The trimming above serves the check alone; name and supplier are passed on as typed.
  RecurringExpense next = RecurringExpense::fromJson(work_.toJson());
  if (!storeCall(context_, [&] { s->saveRecurringExpense(next); })) return false;
  context_->toast(qstr("Gespeichert, nächster Termin " + dateDe(next.nextDate)));
  emit finished();
  return true;
}

void RecurringExpenseModel::remove() {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s || isNew_) return;
  // If the record has already gone from the store, nothing is deleted and finished is not emitted.
  const RecurringExpense* stored = s->recurringExpenses.find(work_.id);
  if (!stored) return;
  if (storeCall(context_, [&] { s->deleteRecurringExpense(*stored); })) emit finished();
}

void openRecurringExpenseDialog(QQuickItem* page, const std::optional<RecurringExpense>& expense) {
  if (!page || !page->window()) return;
  auto* context = storeContextOf(page);
  QQmlEngine* engine = engineOf(page);
  if (!context || !context->store() || !engine) return;
  QQmlComponent component(engine, QUrl("qrc:/Korvane/Shell/RecurringExpenseDialog.qml"));
  QQuickItem* host = page->window()->contentItem();
  // Initial properties are set before creation completes, so the dialog's bindings have the store
  // context from the beginning. The "parent" property is the visual parent only; ownership is
  // settled separately below.
  QObject* dialog = component.createWithInitialProperties(
      {{"parent", QVariant::fromValue(host)}, {"storeContext", QVariant::fromValue(context)}});
  if (!dialog) {
    reportUnexpected(std::runtime_error(component.errorString().toStdString()));
    return;
  }
  // The caller owns a created object, so without a parent it would leak if the window went away
  // before the dialog closed.
  dialog->setParent(host);
  // The string form is used because the dialog is known here only as a QObject. Deletion is
  // deferred since the dialog itself is emitting closed.
  QObject::connect(dialog, SIGNAL(closed()), dialog, SLOT(deleteLater()));
  // The QML file must expose its model as "editor". It is filled before the dialog opens, so no
  // empty form is shown first.
  dialog->property("editor").value<RecurringExpenseModel*>()->start(expense);
  QMetaObject::invokeMethod(dialog, "open");
}

// ---- the hook ----

void openAssetDialog(QQuickItem* page, const std::optional<FixedAsset>& asset,
                     const std::optional<Expense>& fromExpense) {
  if (!page || !page->window()) return;
  auto* context = storeContextOf(page);
  QQmlEngine* engine = engineOf(page);
  if (!context || !context->store() || !engine) return;
  QQmlComponent component(engine, QUrl("qrc:/Korvane/Shell/AssetDialog.qml"));
  QQuickItem* host = page->window()->contentItem();
  QObject* dialog = component.createWithInitialProperties(
      {{"parent", QVariant::fromValue(host)}, {"storeContext", QVariant::fromValue(context)}});
  if (!dialog) {
    reportUnexpected(std::runtime_error(component.errorString().toStdString()));
    return;
  }
  // Owned by the window; gone once it closes.
  dialog->setParent(host);
  QObject::connect(dialog, SIGNAL(closed()), dialog, SLOT(deleteLater()));
  auto* model = dialog->property("editor").value<AssetDialogModel*>();
  // A given asset wins over an expense; with neither, the empty id starts a blank one.
  if (asset)
    model->startWith(*asset);
  else if (fromExpense)
    model->startFromExpense(*fromExpense);
  else
    model->start(QString());
  QMetaObject::invokeMethod(dialog, "open");
}

}  // namespace korvane::ui
