// The transfers page: rows loaded once from the proposals, edited in place,
// written into one SEPA or CSV file.
#include "ui/finance/transfer_ui.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "data/src/error_log.h"
#include "data/src/store.h"
#include "ui/common/common.h"
#include "ui/common/controls.h"

namespace korvane::ui {

// An order with problems is refused before its date is looked at. The date test has no lower
// bound, so overdue orders are chosen too, and it is strict: with now at 1 March 10:00 the limit
// is 16 March 10:00, so a due time of 16 March 09:59 is chosen and one of exactly 10:00 is not.
bool transferPreselected(const TransferOrder& order, const LocalDateTime& now) {
  if (!order.problems().empty()) return false;
  // 15 days, not the 14 the page's hint names.
  return !order.dueDate ||
         LocalDateTime::compare(*order.dueDate, now.addMicros(15LL * 86'400'000'000LL)) < 0;
}

// The zero fallback means setField replaces the earlier amount even when the new text cannot be
// parsed; the old value is not kept.
Decimal transferAmount(std::string_view text) { return parseDecimal(text).value_or(Decimal()); }

// The date takes ten characters plus the terminator for a four-digit year, and snprintf cuts
// anything longer to the buffer. Both SEPA versions share the .xml ending, so the name does not
// tell them apart.
std::string transferFileName(const Date& d, TransferFormat format) {
  char day[16];
  std::snprintf(day, sizeof day, "%04d-%02d-%02d", d.year, d.month, d.day);
  return "Ueberweisungen_" + std::string(day) + (format == TransferFormat::csv ? ".csv" : ".xml");
}

// The test is for zero, not for a positive amount, so expenses with a negative open amount stay in
// and can be netted.
std::vector<TransferOrder> transferOrders(const Store& store, bool includePrepared) {
  // Only what can be paid or netted: expenses with something open, and their contacts.
  std::vector<Expense> open;
  // A set, so a contact shared by several expenses is passed on once. Its iteration order is
  // unspecified, so nothing may depend on the order of the contacts.
  std::unordered_set<std::string> contactIds;
  for (const Expense& e : store.expenses)
    if (!e.open().isZero()) {
      open.push_back(e);
      if (e.contactId) contactIds.insert(*e.contactId);
    }
  std::vector<ContactRecord> contacts;
  // An id without a contact in the store is skipped here while its expense stays in the list, so
  // the proposals can include expenses whose contact is absent.
  for (const std::string& id : contactIds)
    if (const ContactRecord* c = store.contacts.find(id)) contacts.push_back(*c);
  return transferProposals(open, contacts, includePrepared);
}

// Builds the line from the store at the time of the call, not from the time the order was
// proposed. That is why refreshing a row is enough to show a changed open amount.
std::string transferInfo(const Store& store, const TransferOrder& order, const Date& today) {
  std::vector<std::string> parts;
  std::vector<const Expense*> paid;
  // The order holds only ids, and an expense may have gone since the rows were loaded; such an id
  // is left out of the line.
  for (const std::string& id : order.expenseIds)
    if (const Expense* e = store.expenses.find(id)) paid.push_back(e);
  for (const Expense* e : paid)
    parts.push_back((e->documentNumber.empty() ? std::string("ohne Nr.") : e->documentNumber) +
                    " vom " + dateDe(e->date) + ", offen " + fmtDe(e->open()) + " €");
  // Compared by calendar day: an order due today still reads "fällig", and "überfällig seit"
  // starts on the following day whatever the time of day.
  if (order.dueDate)
    parts.push_back(order.dueDate->date() < today ? "überfällig seit " + dateDe(*order.dueDate)
                                                  : "fällig " + dateDe(*order.dueDate));
  for (const Expense* e : paid)
    if (e->transferPreparedAt)
      parts.push_back("schon vorbereitet am " + dateDe(*e->transferPreparedAt));
  // Looks at the order's ids rather than the expenses found, so a row whose expenses have
  // disappeared is not called a free transfer.
  if (order.expenseIds.empty()) parts.push_back("freie Überweisung");
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : " · ") + p;
  const std::vector<std::string> problems = order.problems();
  // Problems form one last segment, joined by commas, while the other parts are separated by dots:
  // "A · B · problem 1, problem 2".
  if (!problems.empty()) {
    std::string joined;
    for (const std::string& p : problems) joined += (joined.empty() ? "" : ", ") + p;
    out += (out.empty() ? "" : " · ") + joined;
  }
  return out;
}

// ---- TransferPageModel ----

TransferPageModel::TransferPageModel(QObject* parent)
    : QObject(parent), rows_(new KeyedRowsModel(this)) {
  // The row model is handed keys and asks for the content through this callback. A change in
  // lines_ therefore has to be followed by a refresh or a sync.
  rows_->setRowData([this](const std::string& key) { return rowData(key); });
}

// QML calls this once the initial properties are set. Holding the first load back until here
// avoids building the list again for each property assigned during creation.
void TransferPageModel::componentComplete() {
  complete_ = true;
  load();
}

// context_ is a QPointer and turns null when the context is destroyed, so callers must test the
// result on each use.
Store* TransferPageModel::store() const { return context_ ? context_->store() : nullptr; }

void TransferPageModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  // Without this, the former context would go on refreshing or reloading this page.
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) {
    // The two signals differ in what survives: changed redraws the rows and keeps the user's
    // edits, storeChanged builds them anew and drops them.
    connect(context_, &StoreContext::changed, this, &TransferPageModel::notice);
    connect(context_, &StoreContext::storeChanged, this, &TransferPageModel::load);
  }
  emit storeContextChanged();
  load();
}

// Replaces the whole list: edits, ticks and free rows are lost. Without a store the list ends up
// empty. nextKey_ is not reset, so a key from before the load cannot match a new row.
void TransferPageModel::load() {
  if (!complete_) return;
  lines_.clear();
  if (Store* s = store()) {
    // Taken once, so all rows are measured against the same limit.
    const LocalDateTime now = LocalDateTime::now();
    for (TransferOrder& order : transferOrders(*s, includePrepared_)) {
      // Has to be decided before the next statement, which moves the order away.
      const bool chosen = transferPreselected(order, now);
      lines_.push_back({"t" + std::to_string(nextKey_++), std::move(order), chosen});
    }
  }
  syncRows();
}

// Emits changed as well, because accounts and canWrite are computed from the store and their
// bindings must be read again.
void TransferPageModel::notice() {
  rows_->refresh();
  emit changed();
}

// Needed after rows were added or removed; the complete key list goes over in the order of lines_.
// An edit inside one row uses refreshKey instead.
void TransferPageModel::syncRows() {
  std::vector<std::string> keys;
  for (const Row& r : lines_) keys.push_back(r.key);
  rows_->sync(std::move(keys));
  emit changed();
}

// The pointer leads into lines_ and is valid only until that vector is changed, so callers use it
// at once and do not keep it.
TransferPageModel::Row* TransferPageModel::row(const QString& key) {
  const std::string k = key.toStdString();
  for (Row& r : lines_)
    if (r.key == k) return &r;
  return nullptr;
}

// An unknown key yields an empty map. IBAN and amount are formatted for display only; the order
// keeps its own values.
QVariantMap TransferPageModel::rowData(const std::string& key) const {
  const Store* s = store();
  for (const Row& r : lines_) {
    if (r.key != key) continue;
    const TransferOrder& o = r.order;
    return {{"key", qstr(r.key)},
            {"chosen", r.chosen},
            {"name", qstr(o.name)},
            {"iban", qstr(formatIban(o.iban))},
            {"bic", qstr(o.bic)},
            {"amount", qstr(fmtDe(o.amount))},
            {"reference", qstr(o.reference)},
            {"free", o.expenseIds.empty()},
            {"info", s ? qstr(transferInfo(*s, o, Date::today())) : QString()},
            {"problem", !o.problems().empty()}};
  }
  return {};
}

// No emit of its own: load ends in syncRows, which signals the change.
void TransferPageModel::setIncludePrepared(bool on) {
  if (on == includePrepared_) return;
  includePrepared_ = on;
  load();
}

// Same order as the company's bank accounts, because accountIndex selects from both lists.
QVariantList TransferPageModel::accounts() const {
  QVariantList out;
  if (const Store* s = store())
    for (const BankAccount& a : s->company().bankAccounts)
      out << qstr(a.bankName.value_or("Konto") + " " + formatIban(a.iban));
  return out;
}

// The stored index is limited on reading, since the company's accounts can change underneath. A
// stored 2 with two accounts left gives 1, and without accounts the result is 0, which is then no
// usable index.
int TransferPageModel::accountIndex() const {
  const Store* s = store();
  const int n = s ? static_cast<int>(s->company().bankAccounts.size()) : 0;
  return n == 0 ? 0 : std::clamp(accountIndex_, 0, n - 1);
}

void TransferPageModel::setAccountIndex(int index) {
  if (index == accountIndex_) return;
  accountIndex_ = index;
  emit changed();
}

QDate TransferPageModel::executionDate() const { return toQDate(execution_.date()); }

// The validity test comes first because the converted date is dereferenced without a further
// check.
void TransferPageModel::setExecutionDate(const QDate& date) {
  // Cleared: the current moment.
  execution_ = date.isValid() ? LocalDateTime(*fromQDate(date)) : LocalDateTime::now();
  emit changed();
}

// The position in this list is the number setFormat casts to TransferFormat, so the order must
// match the enum: 0 xml09, 1 xml03, 2 csv.
QVariantList TransferPageModel::formats() const {
  return {"SEPA-XML (pain.001.001.09, Standard)", "SEPA-XML (pain.001.001.03, ältere Banken)",
          "CSV (beneficiary_name, iban, amount, currency, reference)"};
}

// The range is checked before the cast, so an index of -1, as a combo box without a selection
// reports, changes nothing. The upper bound has to follow the enum.
void TransferPageModel::setFormat(int format) {
  if (format < 0 || format > 2 || format == this->format()) return;
  format_ = static_cast<TransferFormat>(format);
  emit changed();
}

void TransferPageModel::setBatchBooking(bool on) {
  if (on == batchBooking_) return;
  batchBooking_ = on;
  emit changed();
}

std::vector<TransferOrder> TransferPageModel::chosen() const {
  std::vector<TransferOrder> out;
  for (const Row& r : lines_)
    if (r.chosen) out.push_back(r.order);
  return out;
}

int TransferPageModel::chosenCount() const {
  return static_cast<int>(
      std::count_if(lines_.begin(), lines_.end(), [](const Row& r) { return r.chosen; }));
}

QString TransferPageModel::sumText() const {
  Decimal sum;
  for (const Row& r : lines_)
    if (r.chosen) sum += r.order.amount;
  return qstr(counted(chosenCount(), "Überweisung", "Überweisungen") + ", zusammen " + eur(sum));
}

bool TransferPageModel::canWrite() const {
  const Store* s = store();
  return s && s->can(Permission::financeWrite);
}

// Rows with problems can be ticked as well; prepareFile checks the file as a whole. The early
// return for an unchanged value keeps a two-way binding from signalling in circles.
void TransferPageModel::setChosen(const QString& key, bool on) {
  Row* r = row(key);
  if (!r || r->chosen == on) return;
  r->chosen = on;
  rows_->refreshKey(r->key);
  emit changed();
}

// An unknown field name leaves without a signal. The row is refreshed after each edit, so the page
// shows the formatted value, for example a typed amount as fmtDe writes it.
void TransferPageModel::setField(const QString& key, const QString& field, const QString& text) {
  Row* r = row(key);
  if (!r) return;
  TransferOrder& o = r->order;
  const std::string t = text.toStdString();
  if (field == "name")
    o.name = t;
  else if (field == "iban")
    o.iban = t;
  else if (field == "bic")
    o.bic = text.trimmed().toStdString();
  else if (field == "reference")
    o.reference = t;
  else if (field == "amount")
    o.setAmount(transferAmount(t));
  else
    return;
  rows_->refreshKey(r->key);
  emit changed();
}

// An order without expense ids is what marks a free transfer; it makes the row removable. It
// starts chosen, although a blank one may still have problems.
void TransferPageModel::addFree() {
  lines_.push_back({"t" + std::to_string(nextKey_++), TransferOrder{}, true});
  syncRows();
}

// The condition on expenseIds restricts removal to free rows; for a row that pays expenses the
// call has no effect, and those are left out by unticking them.
void TransferPageModel::removeRow(const QString& key) {
  const std::string k = key.toStdString();
  const auto before = lines_.size();
  std::erase_if(lines_, [&](const Row& r) { return r.key == k && r.order.expenseIds.empty(); });
  if (lines_.size() != before) syncRows();
}

// The check for an empty account list must precede the indexing, because accountIndex returns 0 in
// that case too. The chosen orders are copied, so later edits do not reach the file.
std::optional<SepaTransferFile> TransferPageModel::file() const {
  const Store* s = store();
  if (!s || s->company().bankAccounts.empty()) return std::nullopt;
  const BankAccount& account = s->company().bankAccounts[static_cast<std::size_t>(accountIndex())];
  SepaTransferFile f;
  f.debtorName = s->company().name;
  f.debtorIban = account.iban;
  f.debtorBic = account.bic.value_or("");
  f.executionDate = execution_.date();
  f.orders = chosen();
  f.batchBooking = batchBooking_;
  f.version = format_ == TransferFormat::xml03 ? SepaVersion::v03 : SepaVersion::v09;
  return f;
}

// First half of the export: builds the bytes and remembers the orders in written_ for fileSaved.
// Clearing it first means a failed attempt leaves no earlier file's orders to be marked.
QVariantMap TransferPageModel::prepareFile() {
  written_.reset();
  // Without the right the file would pay expenses that stay unmarked.
  if (!canWrite()) return {};
  std::optional<SepaTransferFile> f = file();
  if (!f) {
    if (context_)
      context_->toast("Unter Einstellungen > Firma zuerst die eigene Bankverbindung eintragen.",
                      true);
    return {};
  }
  const std::vector<std::string> problems = f->problems();
  if (!problems.empty()) {
    QStringList lines;
    for (const std::string& p : problems) lines << qstr(p);
    // The dialog only informs, so its answer handler does nothing; the user corrects the rows and
    // starts again.
    Question q = asker_.ask("problems", {{"title", "Bitte prüfen"}, {"lines", lines}},
                            [](bool, const QVariantMap&) {});
    emit ask(q.id, q.kind, q.content);
    return {};
  }
  std::string content;
  // Runs before written_ is set, so an exception here leaves nothing for fileSaved to mark.
  try {
    content = format_ == TransferFormat::csv ? f->toCsv() : f->toXml();
  } catch (const std::exception& e) {
    reportFinanceError(context_, e);
    return {};
  }
  // Reads the date before the next line moves the file out of f.
  const std::string name = transferFileName(f->executionDate, format_);
  // Keeps exactly what was written, since the rows can still change before the save is reported.
  written_ = std::move(*f);
  return {{"fileName", qstr(name)},
          {"bytes", QByteArray(content.data(), static_cast<qsizetype>(content.size()))}};
}

// Second half of the export. A cancelled dialog, or a call without a prepared file, marks nothing.
void TransferPageModel::fileSaved(bool saved) {
  std::optional<SepaTransferFile> f = std::move(written_);
  // A moved-from optional still counts as filled; without the reset a second call would go on with
  // an emptied file.
  written_.reset();
  Store* s = store();
  if (!saved || !f || !s) return;
  try {
    s->markTransfersPrepared(f->orders);
  } catch (const std::exception& e) {
    // The file is already saved at this point, so the notice says that only the marking failed.
    // Returning before load keeps the rows as the user left them.
    ErrorLog::record("Oberfläche", e.what());
    if (context_) context_->toast(qstr(std::string(kUnmarkedNotice) + e.what()), true);
    return;
  }
  if (context_)
    context_->toast(qstr(counted(f->orders.size(), "Überweisung", "Überweisungen") + " über " +
                         eur(f->total()) +
                         " gespeichert. Datei im Onlinebanking hochladen und dort freigeben."));
  // The marking changes which expenses are proposed, so the list is built again; free rows and
  // edits go with it.
  load();
}

// An id for which the asker holds no handler is ignored.
void TransferPageModel::answer(int id, bool confirmed, const QVariantMap& values) {
  if (auto resume = asker_.take(id)) resume(confirmed, values);
}

}  // namespace korvane::ui
