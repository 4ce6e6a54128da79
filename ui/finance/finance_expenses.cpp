// The expenses page with the receipt inbox, the expense editor and its
// construction withholding box, and the receipt upload.
#include <QCoro/QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <set>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "core/src/staff/bauabzug.h"
#include "data/src/error_log.h"
#include "data/src/receipt_inbox_io.h"
#include "data/src/receipt_reader.h"
#include "data/src/store.h"
#include "ui/common/controls.h"
#include "ui/common/qstr.h"
#include "ui/common/screen_hooks.h"
#include "ui/common/suppliers.h"
#include "ui/finance/finance.h"

namespace korvane::ui {

// ---- Pure parts ----

bool ExpenseFilter::matches(const Expense& e, const std::string& lowerQuery) const {
  // An open amount of zero or below counts as paid, so an overpaid expense drops out as well.
  if (onlyOpen && e.open().sign() <= 0) return false;
  if (withoutReceipt && e.fileName) return false;
  if (lowerQuery.empty()) return true;
  // The three fields are joined before the search, so a query may run across them: "holz r-17"
  // finds supplier Holz with number R-17. The query must arrive already lowered, because only the
  // expense's text is lowered here.
  return lowerText(e.supplierName + " " + e.documentNumber + " " + e.note).find(lowerQuery) !=
         std::string::npos;
}

// The result points into store.expenses instead of copying, so use it up before the store's
// expenses change.
std::vector<const Expense*> filteredExpenses(const Store& store, const ExpenseFilter& filter) {
  // Lowered once here and handed to matches, which would otherwise repeat the work for each
  // expense.
  const std::string lower = lowerText(filter.query);
  std::vector<const Expense*> out;
  for (const Expense& e : store.expenses)
    if (filter.matches(e, lower)) out.push_back(&e);
  // Newest first; the stable sort keeps expenses of the same date in the store's order, so rows do
  // not swap places between two refreshes.
  std::stable_sort(out.begin(), out.end(), [](const Expense* a, const Expense* b) {
    return LocalDateTime::compare(a->date, b->date) > 0;
  });
  return out;
}

std::string inboxBanner(std::size_t pending) {
  return counted(pending, "neuer Beleg", "neue Belege") + " im Eingangsordner";
}

// An empty result means that there is no file to use; tooLarge lets the caller tell an oversized
// file from one that failed for another reason.
std::optional<ReceiptFile> readReceiptFile(const QUrl& file, bool* tooLarge) {
  return openFile(file, kMaxReceiptBytes, tooLarge);
}

// Looks for a stored expense that the proposal repeats, or for one that still waits for its
// receipt. The duplicate search runs over the whole store first, so a duplicate wins even if a
// waiting expense comes earlier in the list. At most one of the two pointers is set, and it points
// into store.expenses.
UploadMatch uploadMatch(const Store& store, const Expense& proposal) {
  UploadMatch m;
  for (const Expense& e : store.expenses)
    if (!e.documentNumber.empty() && e.documentNumber == proposal.documentNumber &&
        samePartyName(e.supplierName, proposal.supplierName)) {
      m.duplicate = &e;
      return m;
    }
  const Decimal gross = proposal.gross();
  // A gross of zero says nothing about which expense is meant; without this stop it would pair
  // with a stored zero expense of the same supplier.
  if (gross.isZero()) return m;
  constexpr std::int64_t kDay = 86'400'000'000LL;
  for (const Expense& e : store.expenses) {
    if (e.fileName || e.gross() != gross || !samePartyName(e.supplierName, proposal.supplierName))
      continue;
    // The division drops the part of a day, so a distance of 45 days and 23 hours still gives 45
    // and fits, while 46 full days do not. Both signs are allowed: the receipt may be dated before
    // or after the expense.
    const std::int64_t days =
        (e.date.toEpochMicros() - proposal.date.toEpochMicros()) / kDay;  // toward zero
    if (days >= -45 && days <= 45) {
      // The first fit in the store's order is taken, not the one nearest in date.
      m.waiting = &e;
      return m;
    }
  }
  return m;
}

namespace {

// The note a bank rule writes on an expense it made without a receipt.
std::string withoutRuleNote(std::string note) {
  static const std::string open = "Aus Bankregel „", close = "“, Beleg fehlt";
  // After an erase the search goes on at the same position, because the text behind the remark has
  // moved up to it.
  for (std::size_t at = note.find(open); at != std::string::npos; at = note.find(open, at)) {
    const std::size_t name = at + open.size();
    const std::size_t end = note.find("“", name);
    // The closing quote alone is not enough; the words about the missing receipt must follow it
    // directly, otherwise the text is left as it is.
    if (end != std::string::npos && note.compare(end, close.size(), close) == 0) {
      note.erase(at, end + close.size() - at);
    } else {
      // Steps past the opening that had no proper end; staying at the old position would find it
      // again and never finish.
      at = name;
    }
  }
  return std::string(trimSpace(note));
}

}  // namespace

// Starts from a copy of the waiting expense and lays the receipt's data over it. Whatever is not
// assigned below, such as the payments and the supplier name, stays as it was booked.
Expense mergeIntoWaiting(const Expense& waiting, const Expense& proposal) {
  Expense e = Expense::fromJson(waiting.toJson());
  e.date = proposal.date;
  // From here on an empty value in the proposal does not wipe out one that the waiting expense
  // already has; only the date and the lines are replaced in any case.
  if (proposal.dueDate) e.dueDate = proposal.dueDate;
  if (!proposal.documentNumber.empty()) e.documentNumber = proposal.documentNumber;
  e.lines = proposal.lines;
  if (!proposal.iban.empty()) e.iban = proposal.iban;
  if (!proposal.bic.empty()) e.bic = proposal.bic;
  if (!proposal.paymentReference.empty()) e.paymentReference = proposal.paymentReference;
  // The expense is about to get its receipt, so the remark that it is missing must go; other words
  // in the note remain.
  e.note = withoutRuleNote(e.note);
  return e;
}

// i counts from zero. The second of three files that fits a waiting expense gives "Beleg 2 von 3:
// Beleg zur Ausgabe vom ... (Beleg fehlte)"; a single file without such a match gives an empty
// title, and the editor then picks its own.
std::string uploadTitle(std::size_t i, std::size_t n, const Expense* waiting) {
  std::string out = n >= 2 ? "Beleg " + std::to_string(i + 1) + " von " + std::to_string(n) : "";
  if (waiting)
    out += (out.empty() ? "" : ": ") +
           ("Beleg zur Ausgabe vom " + dateDe(waiting->date) + " (Beleg fehlte)");
  return out;
}

std::string uploadNotice(std::size_t saved, std::int64_t assigned) {
  std::string out = counted(saved, "Beleg", "Belege") + " gespeichert";
  // The payments are mentioned only if there are some, so zero assigned leaves just the number of
  // saved receipts.
  if (assigned >= 1) out += ", " + counted(assigned, "Zahlung", "Zahlungen") + " zugeordnet";
  return out;
}

// Gathers the firm's own data as plain copies, since the recognition works on them after the
// caller has returned and must not depend on the store staying as it is.
ReceiptOwnData ownReceiptData(const Store& store) {
  ReceiptOwnData own;
  const CompanySettings& firm = store.company();
  for (const BankAccount& a : firm.bankAccounts) own.ibans.push_back(a.iban);
  own.names.push_back(firm.name);
  if (firm.vatId && !firm.vatId->empty()) own.vatIds.push_back(*firm.vatId);
  return own;
}

// Names are compared exactly, so two spellings of one supplier both appear; the order is that of
// their first expense in the store.
std::vector<std::string> knownSuppliers(const Store& store) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const Expense& e : store.expenses)
    if (!e.supplierName.empty() && seen.insert(e.supplierName).second)
      out.push_back(e.supplierName);
  return out;
}

QVariantMap constructionTaxBox(const Store& store, const Expense& expense) {
  // Only this supplier's construction services of the year can count toward its total.
  std::vector<Expense> others;
  // The stored version of this expense is skipped and the edited one added after the loop.
  // Otherwise an expense under edit would count twice, once with its old amounts.
  for (const Expense& e : store.expenses)
    if (e.id != expense.id && e.date.date().year == expense.date.date().year &&
        e.isConstructionService())
      others.push_back(e);
  others.push_back(expense);
  const ConstructionTaxCheck check =
      Bauabzug::checkExpense(expense, store.contact(expense.contactId), others);
  // Remains empty for a status without a case below, so the box then names no icon.
  const char* icon = "";
  switch (check.status) {
    case ConstructionTaxStatus::required:
      icon = "report";
      break;
    case ConstructionTaxStatus::belowLimit:
      icon = "info";
      break;
    case ConstructionTaxStatus::exempt:
    case ConstructionTaxStatus::withheld:
      icon = "verified";
      break;
    default:
      break;
  }
  // "checked" is the effective answer, while "automatic" says that nobody has decided it by hand:
  // it holds as long as constructionService has no value.
  return {{"checked", expense.isConstructionService()},
          {"automatic", !expense.constructionService.has_value()},
          {"status", qstr(name(check.status))},
          {"text", qstr(check.text())},
          {"icon", icon}};
}

// ---- ExpensesPageModel ----

struct ExpensesPageModel::Batch {
  std::vector<ReceiptFile> files;
  // Called with the index of a file after its expense was saved; may be empty.
  std::function<void(std::size_t)> onSaved;
  // Index of the file in work. It moves on only once that file's editor is answered, whether saved
  // or not.
  std::size_t next = 0;
  std::size_t saved = 0;
  // Set for a run over the inbox folder, which has to be scanned again at the end because saved
  // receipts may have left it.
  bool inbox = false;
};

ExpensesPageModel::ExpensesPageModel(QObject* parent)
    : QObject(parent), rows_(new KeyedRowsModel(this)) {
  // The model holds only the ids of the rows and asks for their contents through this callback, so
  // rowData reads the store as it is at that moment.
  rows_->setRowData([this](const std::string& id) { return rowData(id); });
  // Two minutes between scans. The timer starts only in componentComplete.
  scanTimer_.setInterval(120 * 1000);
  connect(&scanTimer_, &QTimer::timeout, this, &ExpensesPageModel::scanInbox);
}

ExpensesPageModel::~ExpensesPageModel() = default;

// QML calls this after the initial properties are set. rebuild returns early until complete_ is
// true, so the flag has to come first; a context and filter set during creation thus cause one
// build instead of several.
void ExpensesPageModel::componentComplete() {
  complete_ = true;
  rebuild();
  scanInbox();
  scanTimer_.start();
}

// Null without a context or while the context has no store, so callers check the result on each
// use and do not keep it across a question or a wait.
Store* ExpensesPageModel::store() const { return context_ ? context_->store() : nullptr; }

void ExpensesPageModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  // Without this the old context would go on triggering rebuilds of this page.
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) {
    connect(context_, &StoreContext::changed, this, &ExpensesPageModel::rebuild);
    connect(context_, &StoreContext::storeChanged, this, &ExpensesPageModel::rebuild);
  }
  emit storeContextChanged();
  rebuild();
}

// Refreshes what depends on the whole store, the write permission and the number of expenses
// without receipt, and then the list. A mere filter change goes straight to refilter.
void ExpensesPageModel::rebuild() {
  if (!complete_) return;
  Store* s = store();
  canWrite_ = s && s->can(Permission::financeWrite);
  // Counts over all expenses, not over the filtered ones, so the label does not change with the
  // search text.
  std::size_t without = 0;
  if (s)
    for (const Expense& e : s->expenses)
      if (!e.fileName) ++without;
  withoutReceiptLabel_ = qstr("ohne Beleg (" + std::to_string(without) + ")");
  refilter();
}

void ExpensesPageModel::refilter() {
  Store* s = store();
  std::vector<std::string> keys;
  if (s)
    for (const Expense* e : filteredExpenses(*s, filter_)) keys.push_back(e->id);
  // Without a store the keys are empty, which clears the list.
  rows_->sync(std::move(keys));
  emit changed();
}

QVariantMap ExpensesPageModel::rowData(const std::string& id) const {
  Store* s = store();
  const Expense* e = s ? s->expenses.find(id) : nullptr;
  // An id may be asked for after its expense has gone from the store; the row is then empty.
  if (!e) return {};
  std::string subtitle = dateDe(e->date);
  if (!e->documentNumber.empty()) subtitle += " · " + e->documentNumber;
  // Only the first line's category is shown, even if the expense has several lines.
  if (!e->lines.empty()) subtitle += " · " + std::string(label(e->lines.front().category));
  const Decimal open = e->open();
  return {{"id", qstr(e->id)},
          {"attached", e->fileName.has_value()},
          {"title", qstr(e->supplierName.empty() ? "(ohne Lieferant)" : e->supplierName)},
          {"subtitle", qstr(subtitle)},
          {"gross", qstr(eur(e->gross()))},
          {"open", qstr(open.sign() > 0 ? "offen " + eur(open) : std::string("bezahlt"))}};
}

void ExpensesPageModel::setQuery(const QString& query) {
  // Stopping on an equal value keeps a two-way binding from running in circles and spares a
  // needless refilter. The other setters below do the same.
  if (query.toStdString() == filter_.query) return;
  filter_.query = query.toStdString();
  emit filterChanged();
  refilter();
}

void ExpensesPageModel::setOnlyOpen(bool on) {
  if (on == filter_.onlyOpen) return;
  filter_.onlyOpen = on;
  emit filterChanged();
  refilter();
}

void ExpensesPageModel::setWithoutReceipt(bool on) {
  if (on == filter_.withoutReceipt) return;
  filter_.withoutReceipt = on;
  emit filterChanged();
  refilter();
}

void ExpensesPageModel::setDragging(bool on) {
  if (on == dragging_) return;
  dragging_ = on;
  emit draggingChanged();
}

void ExpensesPageModel::setBusy(bool on) {
  if (on == busy_) return;
  busy_ = on;
  emit busyChanged();
}

QString ExpensesPageModel::inboxTooltip() const {
  Store* s = store();
  if (s && !s->ui.inboxDir.empty()) return qstr("Eingangsordner: " + s->ui.inboxDir);
  return "Eingangsordner für Belege wählen";
}

// Shows an editor as a question to the page and takes over its lifetime. done gets true only if
// the editor has saved; the answer's own confirmed flag is ignored.
void ExpensesPageModel::edit(ExpenseEditorModel* editor, std::function<void(bool)> done) {
  Question q = asker_.ask("expense", {{"editor", QVariant::fromValue<QObject*>(editor)}},
                          [editor, done = std::move(done)](bool, const QVariantMap&) {
                            // deleteLater frees the editor when control is back in the event loop,
                            // so reading saved() on the next line is still valid.
                            editor->deleteLater();
                            if (done) done(editor->saved());
                          });
  emit ask(q.id, q.kind, q.content);
}

void ExpensesPageModel::newExpense() {
  if (!store()) return;
  // A default Expense is not in the store, which is how the editor recognises a new entry.
  edit(new ExpenseEditorModel(context_, Expense{}, {}, this), {});
}

void ExpensesPageModel::openExpense(const QString& id) {
  Store* s = store();
  const Expense* e = s ? s->expenses.find(id.toStdString()) : nullptr;
  if (e) edit(new ExpenseEditorModel(context_, *e, {}, this), {});
}

void ExpensesPageModel::uploadFiles(const QList<QUrl>& files) {
  // One batch at a time: a second one would put its own editors between those of the first.
  if (busy_ || !canWrite_) return;
  std::vector<ReceiptFile> batch;
  for (const QUrl& url : files) {
    // Reset for each file, so the message about one oversized file is not repeated for the next.
    // The files that can be read still go into the batch.
    bool tooLarge = false;
    if (auto f = readReceiptFile(url, &tooLarge))
      batch.push_back(std::move(*f));
    else if (tooLarge && context_)
      context_->toast("Beleg zu groß (über 50 MB): " + QFileInfo(url.toLocalFile()).fileName(),
                      true);
  }
  if (!batch.empty()) upload(std::move(batch));
}

void ExpensesPageModel::dropFiles(const QList<QUrl>& files) {
  // Ends the drag state even if uploadFiles then refuses the files.
  setDragging(false);
  uploadFiles(files);
}

// Starts a batch that handles its files one after another: nextFile reads one, recognised opens
// its editor, and the editor's answer calls nextFile again. endBatch closes the run.
void ExpensesPageModel::upload(std::vector<ReceiptFile> files,
                               std::function<void(std::size_t)> onSaved) {
  if (busy_ || files.empty() || !store()) return;
  // busy_ stays set over the whole chain, including the time an editor is open. Each way out of
  // the chain has to clear it, or no further upload could start.
  setBusy(true);
  auto batch = std::make_shared<Batch>();
  batch->files = std::move(files);
  batch->onSaved = std::move(onSaved);
  nextFile(batch);
}

namespace {

// Waits for the recognition on its worker; a page that went meanwhile ends
// the batch, unseen.
QCoro::Task<> recognise(QPointer<ExpensesPageModel> page, std::string bytes, std::string name,
                        ReceiptOwnData own,
                        std::function<void(std::optional<RecognizedReceipt>, std::string)> then) {
  std::optional<RecognizedReceipt> read;
  std::string failure;
  try {
    read = co_await recognizeReceipt(std::move(bytes), std::move(name), std::move(own));
  } catch (const std::exception& e) {
    // The error is kept as text and handed to the callback, since no caller waits for this task
    // and could catch it.
    failure = e.what();
  }
  // The callback uses the page through a plain pointer, so it may run only while the page still
  // exists.
  if (page) then(std::move(read), failure);
}

}  // namespace

void ExpensesPageModel::nextFile(std::shared_ptr<Batch> batch) {
  Store* s = store();
  // A store that went away ends the run the same way as the last file does, so busy_ is cleared in
  // both cases.
  if (!s || batch->next >= batch->files.size()) return endBatch(batch);
  const ReceiptFile& f = batch->files[batch->next];
  // The file is copied into the recognition and stays in the batch, where recognised needs its
  // bytes again for the editor.
  recognise(QPointer<ExpensesPageModel>(this), f.bytes, f.name, ownReceiptData(*s),
            [this, batch](std::optional<RecognizedReceipt> read, std::string failure) {
              if (!read) {
                // The batch ends: nothing more is read, nothing summed up.
                setBusy(false);
                // The failure arrives as text and is wrapped in an exception again to suit the
                // common error report.
                reportFinanceError(context_, std::runtime_error(failure));
                // Receipts saved earlier in this run may already have left the folder, so the list
                // of pending ones is read anew.
                if (batch->inbox) scanInbox();
                return;
              }
              recognised(batch, *read);
            });
}

// Turns what was read into an expense, compares it with the store and opens the editor for it. The
// batch goes on only when that editor is answered.
void ExpensesPageModel::recognised(std::shared_ptr<Batch> batch, const RecognizedReceipt& receipt) {
  Store* s = store();
  if (!s) return endBatch(batch);
  const std::vector<ContactRecord> contacts(s->contacts.begin(), s->contacts.end());
  const Expense proposal = receipt.toExpense(contacts, knownSuppliers(*s));
  const UploadMatch match = uploadMatch(*s, proposal);
  const std::size_t i = batch->next;
  const ReceiptFile& file = batch->files[i];
  ExpenseEditorModel::Options options{.recognized = receipt,
                                      .file = file.bytes,
                                      .fileName = file.name,
                                      .title = uploadTitle(i, batch->files.size(), match.waiting)};
  // Stored as a copy: the match points into the store, which may change while the editor is open.
  if (match.duplicate) options.duplicate = *match.duplicate;
  // With a waiting expense the editor works on that entry filled up from the receipt; otherwise it
  // gets the proposal as a new one, even if a duplicate was found.
  const Expense edited = match.waiting ? mergeIntoWaiting(*match.waiting, proposal) : proposal;
  edit(new ExpenseEditorModel(context_, edited, std::move(options), this),
       [this, batch, i](bool saved) {
         if (saved) {
           ++batch->saved;
           // A receipt that cannot leave the inbox still counts as saved.
           if (batch->onSaved) try {
               // i was captured when the editor opened and is the index of the file just saved. An
               // error here is only logged, because the expense itself is already stored.
               batch->onSaved(i);
             } catch (const std::exception& e) {
               ErrorLog::record("Oberfläche", e.what());
             }
         }
         // Runs after a cancel too: a receipt that was not saved is skipped and the next one
         // follows.
         ++batch->next;
         nextFile(batch);
       });
}

void ExpensesPageModel::endBatch(const std::shared_ptr<Batch>& batch) {
  Store* s = store();
  // Payments are matched once for the whole run, and only if something was saved; a run in which
  // each editor was cancelled ends without a notice.
  if (s && batch->saved > 0) {
    // Keeps zero if the matching fails, and the notice then speaks only of the saved receipts.
    std::int64_t assigned = 0;
    financeCall(context_, [&] { assigned = s->autoMatchBank(); });
    if (context_) context_->toast(qstr(uploadNotice(batch->saved, assigned)));
  }
  setBusy(false);
  if (batch->inbox) scanInbox();
}

void ExpensesPageModel::chooseInbox(const QUrl& folder) {
  Store* s = store();
  if (!s || folder.isEmpty()) return;
  const std::string path =
      folder.isLocalFile() ? folder.toLocalFile().toStdString() : folder.toString().toStdString();
  const std::string before = s->ui.inboxDir;
  s->ui.inboxDir = path;
  if (!financeCall(context_, [&] { s->saveUi(); })) {
    // Puts the old folder back when saving fails, so the settings in memory do not differ from the
    // stored ones.
    s->ui.inboxDir = before;
    return;
  }
  scanInbox();
  emit changed();
  if (context_)
    context_->toast(qstr("Eingangsordner: " + path +
                         ". Gespeicherte Belege wandern in den Unterordner „Verarbeitet“."));
}

void ExpensesPageModel::scanInbox() {
  Store* s = store();
  if (!s) return;
  try {
    pending_ = ReceiptInbox::pending(s->ui.inboxDir);
  } catch (const std::exception&) {
    return;  // the banner stays as it was
  }
  // Sent after each successful scan, even if the list is the same as before.
  emit pendingChanged();
}

void ExpensesPageModel::processInbox() {
  if (busy_ || pending_.empty() || !canWrite_) return;
  // Runs parallel to files: entry k is the path of file k. The callback below shares the vector,
  // as it is called long after this method has returned.
  auto paths = std::make_shared<std::vector<std::string>>();
  std::vector<ReceiptFile> files;
  // Goes over a copy, so the loop does not depend on pending_ staying unchanged.
  for (const std::string& path : std::vector<std::string>(pending_)) {
    bool tooLarge = false;
    auto f = readReceiptFile(QUrl::fromLocalFile(qstr(path)), &tooLarge);
    if (tooLarge && context_)
      context_->toast(qstr("Beleg zu groß (über 50 MB): " + ReceiptInbox::nameOf(path)), true);
    // A file that cannot be read is left out of both lists, which keeps the indexes equal. If the
    // second of three paths fails, file 1 and path 1 both belong to the third.
    if (!f) continue;
    files.push_back(std::move(*f));
    paths->push_back(path);
  }
  // Nothing could be read, so the folder is scanned again to bring the banner up to date; busy_ is
  // not set yet.
  if (files.empty()) return scanInbox();
  setBusy(true);
  auto batch = std::make_shared<Batch>();
  batch->files = std::move(files);
  batch->inbox = true;
  // k is an index into the files that were read, not into pending_, hence the separate list of
  // paths.
  batch->onSaved = [paths](std::size_t k) { ReceiptInbox::markDone((*paths)[k]); };
  nextFile(batch);
}

void ExpensesPageModel::answer(int id, bool confirmed, const QVariantMap& values) {
  // An id without a waiting question gives no callback, and the answer is ignored.
  if (auto resume = asker_.take(id)) resume(confirmed, values);
}

// ---- ExpenseEditorModel ----

namespace {

// The order of the checks matters: structured data comes first, so a receipt that reaches the
// second check is an e-invoice whose data could not be taken as binding.
QString firstLineOf(const RecognizedReceipt& r) {
  if (r.structured())
    return qstr("Aus der E-Rechnung (" + r.source + ") übernommen, Werte sind verbindlich.");
  if (r.fromEInvoice())
    return qstr("E-Rechnung fehlerhaft: " + r.eInvoiceDefect + " (Werte prüfen)");
  if (r.source == kSourcePdfText) return "Aus dem PDF-Text erkannt: bitte prüfen.";
  if (r.source == kSourceOcr) return "Per Texterkennung aus dem Scan gelesen: bitte genau prüfen.";
  return "Nichts erkannt: bitte ausfüllen.";
}

// Drops spaces and tabs and raises only a to z, independent of the locale: "de12 3456" becomes
// "DE123456". Other characters pass unchanged.
std::string compactUpper(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

}  // namespace

ExpenseEditorModel::ExpenseEditorModel(StoreContext* context, const Expense& expense,
                                       Options options, QObject* parent)
    : QObject(parent),
      context_(context),
      given_(expense),
      copy_(Expense::fromJson(expense.toJson())),
      file_(std::move(options.file)),
      fileName_(std::move(options.fileName)),
      title_(std::move(options.title)),
      lines_(new KeyedRowsModel(this)) {
  // The form needs at least one line to type into, and removeLine keeps to the same minimum.
  if (copy_.lines.empty()) copy_.lines.push_back(ExpenseLine{});
  // lineKeys_ runs parallel to copy_.lines. Keys come from a counter and are not used twice, so a
  // row keeps its identity when one above it is removed.
  for (std::size_t i = 0; i < copy_.lines.size(); ++i)
    lineKeys_.push_back("l" + std::to_string(nextKey_++));
  if (options.recognized) {
    QStringList notes;
    for (const std::string& h : options.recognized->hints) notes << qstr("• " + h);
    banner_ = {{"structured", options.recognized->structured()},
               {"firstLine", firstLineOf(*options.recognized)},
               {"fileName", qstr(fileName_)},
               {"notes", notes}};
    // A snapshot of the values as opened, taken after the empty line was added so that this line
    // does not show up as a difference. eInvoiceDifference compares against it.
    if (options.recognized->fromEInvoice()) eInvoice_ = Expense::fromJson(copy_.toJson());
  }
  if (options.duplicate) {
    const Expense& d = *options.duplicate;
    duplicateText_ = qstr("Schon erfasst: " + d.supplierName + " " + d.documentNumber + " vom " +
                          dateDe(d.date) + " (" + eur(d.gross()) +
                          "). Speichern legt den Beleg ein zweites Mal an.");
  }
  lines_->setRowData([this](const std::string& key) {
    // The index is looked up by key on each call, since it shifts when lines are removed. An
    // unknown key gives an empty row.
    auto it = std::find(lineKeys_.begin(), lineKeys_.end(), key);
    return it == lineKeys_.end() ? QVariantMap()
                                 : lineData(static_cast<std::size_t>(it - lineKeys_.begin()));
  });
  lines_->sync(lineKeys_);
}

Store* ExpenseEditorModel::store() const { return context_ ? context_->store() : nullptr; }

// Lists the fields in which the form departs from the e-invoice, and is empty if none does or the
// receipt was no e-invoice. Category, reverse charge, cost center and note are not compared.
QString ExpenseEditorModel::eInvoiceDifference() const {
  if (!eInvoice_) return {};
  const Expense& e = *eInvoice_;
  // Reduces a due date to its day, so a different time of day is no difference; a date set on one
  // side only still is.
  auto day = [](const std::optional<LocalDateTime>& t) {
    return t ? std::optional<Date>(t->date()) : std::nullopt;
  };
  std::vector<std::string> changed;
  auto compare = [&](bool differs, const char* label) {
    if (differs) changed.emplace_back(label);
  };
  compare(copy_.supplierName != e.supplierName, "Lieferant");
  compare(copy_.documentNumber != e.documentNumber, "Belegnummer");
  compare(copy_.date.date() != e.date.date(), "Belegdatum");
  compare(day(copy_.dueDate) != day(e.dueDate), "Fällig am");
  // With a different number of lines their positions no longer correspond, so one general word
  // replaces the comparison line by line.
  if (copy_.lines.size() != e.lines.size()) {
    changed.emplace_back("Zeilen");
  } else {
    for (std::size_t i = 0; i < e.lines.size(); ++i) {
      // Lines count from one for the reader: a changed net in the first line gives "Netto (Zeile
      // 1)".
      const std::string n = " (Zeile " + std::to_string(i + 1) + ")";
      if (copy_.lines[i].net != e.lines[i].net) changed.push_back("Netto" + n);
      if (copy_.lines[i].taxRate != e.lines[i].taxRate) changed.push_back("USt" + n);
    }
  }
  compare(copy_.iban != e.iban, "IBAN Lieferant");
  compare(copy_.bic != e.bic, "BIC");
  compare(copy_.paymentReference != e.paymentReference, "Verwendungszweck");
  if (changed.empty()) return {};
  std::string text = "Abweichend von der E-Rechnung: ";
  for (std::size_t i = 0; i < changed.size(); ++i) text += (i ? ", " : "") + changed[i];
  return qstr(text);
}

bool ExpenseEditorModel::isNew() const {
  Store* s = store();
  // Without a store the entry counts as new, which also keeps deletion unavailable.
  return !s || !s->expenses.find(copy_.id);
}

QString ExpenseEditorModel::title() const {
  if (!title_.empty()) return qstr(title_);
  return isNew() ? QString("Ausgabe erfassen") : QString("Ausgabe");
}

bool ExpenseEditorModel::canWrite() const {
  Store* s = store();
  return s && s->can(Permission::financeWrite);
}

// An asset refers to the expense by its id, so the expense must be stored first. It is offered
// only while no asset refers to it yet and a screen for assets is registered.
bool ExpenseEditorModel::canAsset() const {
  Store* s = store();
  if (!s || isNew() || !canWrite() || !screenHooks().editAsset) return false;
  return std::none_of(s->assets.begin(), s->assets.end(),
                      [&](const FixedAsset& a) { return a.expenseId == copy_.id; });
}

QVariantMap ExpenseEditorModel::form() const {
  Store* s = store();
  QString costCenter;
  if (s)
    for (const CostCenter& c : s->company().costCenters)
      if (c.number == copy_.costCenter2) costCenter = qstr(c.number);
  // A newly attached file hides the name of the stored one.
  const std::string attached = file_ ? fileName_ : copy_.fileName.value_or("");
  const Decimal open = copy_.open();
  return {{"supplierName", qstr(copy_.supplierName)},
          {"contactId", qstr(copy_.contactId.value_or(""))},
          {"documentNumber", qstr(copy_.documentNumber)},
          {"date", toQDate(copy_.date.date())},
          {"hasDueDate", copy_.dueDate.has_value()},
          {"dueDate", copy_.dueDate ? toQDate(copy_.dueDate->date()) : QDate()},
          {"costCenter", costCenter},
          {"receiptLabel",
           qstr(attached.empty() ? "Beleg anhängen (PDF, Bild, E-Rechnung XML)" : attached)},
          {"canDownload", copy_.fileName.has_value() && !file_},
          {"openText", qstr(open.sign() > 0 ? "offen: " + eur(open) : std::string("bezahlt"))},
          {"canMarkPaid", open.sign() > 0},
          {"iban", qstr(copy_.iban)},
          {"bic", qstr(copy_.bic)},
          {"paymentReference", qstr(copy_.paymentReference)},
          {"note", qstr(copy_.note)},
          {"canDelete", !isNew() && canWrite()},
          {"cancelText", canWrite() ? QString("Abbrechen") : QString("Schließen")}};
}

QVariantMap ExpenseEditorModel::totals() const {
  return {{"net", qstr("Netto " + eur(copy_.net()))},
          {"tax", qstr("Vorsteuer " + eur(copy_.tax()))},
          {"gross", qstr("Brutto " + eur(copy_.gross()))}};
}

QVariantList ExpenseEditorModel::costCenters() const {
  QVariantList out;
  Store* s = store();
  // Without cost centers even the entry for none is left out, so the caller can tell from the
  // empty list that there is nothing to choose.
  if (!s || s->company().costCenters.empty()) return out;
  out << QVariantMap{{"number", ""}, {"label", "– keine –"}};
  for (const CostCenter& c : s->company().costCenters)
    out << QVariantMap{{"number", qstr(c.number)}, {"label", qstr(c.number + " " + c.name)}};
  return out;
}

QVariantList ExpenseEditorModel::categories() const {
  QVariantList out;
  for (const auto& c : kExpenseCategoryInfos)
    out << QVariantMap{{"name", qstr(c.name)}, {"label", qstr(c.label)}};
  return out;
}

QVariantMap ExpenseEditorModel::taxBox() const {
  Store* s = store();
  return s ? constructionTaxBox(*s, copy_) : QVariantMap();
}

// i must be a valid index; the row callback finds it through lineKeys_, which has the same length
// as the lines.
QVariantMap ExpenseEditorModel::lineData(std::size_t i) const {
  const ExpenseLine& l = copy_.lines[i];
  return {{"net", qstr(l.net.toString())},
          {"taxRate", qstr(l.taxRate.normalized().toString())},
          {"category", qstr(name(l.category))},
          {"reverseCharge", l.reverseCharge},
          {"grossText", qstr("brutto " + fmtDe(l.gross()) + " €")},
          {"canDelete", copy_.lines.size() > 1}};
}

// Called after each change to the lines. It brings the rows in step with the keys and lets the
// totals be read again.
void ExpenseEditorModel::touched() {
  lines_->sync(lineKeys_);
  emit changed();
}

QVariantList ExpenseEditorModel::supplierSuggestions(const QString& text) const {
  Store* s = store();
  if (!s) return {};
  return ui::supplierSuggestions(*s, text, 50);  // a list one can still read
}

void ExpenseEditorModel::setSupplier(const QString& text) {
  copy_.supplierName = text.toStdString();
  // Typed text no longer stands for a certain contact, so the link is dropped; chooseSupplier sets
  // name and link together.
  copy_.contactId.reset();
  emit changed();
}

void ExpenseEditorModel::chooseSupplier(const QString& contactId) {
  Store* s = store();
  const ContactRecord* c = s ? s->contact(contactId.toStdString()) : nullptr;
  if (!c) return;
  copy_.supplierName = c->name;
  copy_.contactId = c->id;
  emit changed();
}

void ExpenseEditorModel::setText(const QString& field, const QString& text) {
  const std::string t = text.toStdString();
  if (field == "documentNumber")
    copy_.documentNumber = t;
  else if (field == "iban")
    copy_.iban = compactUpper(t);
  else if (field == "bic")
    copy_.bic = compactUpper(trimSpace(t));
  else if (field == "paymentReference")
    copy_.paymentReference = t;
  else if (field == "note")
    copy_.note = t;
  else
    return;
  emit changed();
}

void ExpenseEditorModel::setDate(const QDate& date) {
  // A date that cannot be converted leaves the old one in place; clearing the due date has its own
  // method.
  if (auto d = fromQDate(date)) {
    copy_.date = LocalDateTime(*d);
    emit changed();
  }
}

void ExpenseEditorModel::setDueDate(const QDate& date) {
  if (auto d = fromQDate(date)) {
    copy_.dueDate = LocalDateTime(*d);
    emit changed();
  }
}

void ExpenseEditorModel::clearDueDate() {
  copy_.dueDate.reset();
  emit changed();
}

void ExpenseEditorModel::setCostCenter(const QString& number) {
  copy_.costCenter2 = number.toStdString();
  emit changed();
}

void ExpenseEditorModel::setLineNet(int line, const QString& value) {
  if (!validLine(line)) return;
  // Input that cannot be read as a number counts as zero and does not keep the previous amount.
  copy_.lines[static_cast<std::size_t>(line)].net = readDecimal(value).value_or(Decimal());
  touched();
}

void ExpenseEditorModel::setLineRate(int line, const QString& rate) {
  // Only these three texts are accepted, so parse below never meets free input.
  if (!validLine(line) || (rate != "19" && rate != "7" && rate != "0")) return;
  copy_.lines[static_cast<std::size_t>(line)].taxRate = Decimal::parse(rate.toStdString());
  touched();
}

void ExpenseEditorModel::setLineCategory(int line, const QString& category) {
  if (!validLine(line)) return;
  try {
    copy_.lines[static_cast<std::size_t>(line)].category =
        expenseCategoryFromName(category.toStdString());
  } catch (const std::exception&) {
    return;
  }
  touched();
}

void ExpenseEditorModel::setLineReverseCharge(int line, bool on) {
  if (!validLine(line)) return;
  copy_.lines[static_cast<std::size_t>(line)].reverseCharge = on;
  touched();
}

void ExpenseEditorModel::addLine() {
  copy_.lines.push_back(ExpenseLine{});
  // Line and key are added together, or the rows would no longer match the lines.
  lineKeys_.push_back("l" + std::to_string(nextKey_++));
  touched();
}

void ExpenseEditorModel::removeLine(int line) {
  // The last line cannot be removed; lineData tells the view the same through canDelete.
  if (!validLine(line) || copy_.lines.size() < 2) return;
  copy_.lines.erase(copy_.lines.begin() + line);
  lineKeys_.erase(lineKeys_.begin() + line);
  touched();
}

void ExpenseEditorModel::markPaid() {
  const Decimal open = copy_.open();
  if (open.sign() <= 0) return;
  // Pays exactly what is open: with 100 gross and 40 paid, it adds 60. The payment is stored only
  // with the next save.
  copy_.payments.push_back(Payment{.date = LocalDateTime::now(), .amount = open});
  emit changed();
}

void ExpenseEditorModel::setConstructionService(bool on) {
  // A decision by hand, also a no, ends the automatic one, and no setter here returns to it.
  copy_.constructionService = on;
  emit changed();
}

void ExpenseEditorModel::withhold() {
  Store* s = store();
  if (!s) return;
  std::vector<Expense> others;
  for (const Expense& e : s->expenses)
    if (e.id != copy_.id && e.isConstructionService()) others.push_back(e);
  // The edited copy stands in for the stored version that the loop skipped, so amounts not yet
  // saved count and nothing counts twice.
  others.push_back(copy_);
  const ConstructionTaxCheck check =
      Bauabzug::checkExpense(copy_, s->contact(copy_.contactId), others);
  // A payment is added only while withholding is still due and an amount is known.
  if (check.status != ConstructionTaxStatus::required || !check.amount) return;
  copy_.payments.push_back(
      Payment{.id = newId(),
              .date = LocalDateTime::now(),
              .amount = *check.amount,
              .method = std::string(kWithholdingMethod),
              .note = "an das Finanzamt abzuführen bis " +
                      (check.dueDate ? dateDe(*check.dueDate) : std::string())});
  emit changed();
}

void ExpenseEditorModel::attach(const QUrl& file) {
  bool tooLarge = false;
  const std::optional<ReceiptFile> f = readReceiptFile(file, &tooLarge);
  // Without a file the form keeps whatever receipt it had and only reports the reason.
  if (!f) {
    if (context_)
      context_->toast(
          tooLarge ? "Beleg zu groß (über 50 MB): " + QFileInfo(file.toLocalFile()).fileName()
                   : "Datei kann nicht gelesen werden: " + file.toLocalFile(),
          true);
    return;
  }
  attachBytes(f->name, f->bytes);
}

void ExpenseEditorModel::attachBytes(const std::string& name, const std::string& bytes) {
  Store* s = store();
  if (!s) return;
  // Name and bytes are taken before the recognition starts, so the receipt can be saved without
  // waiting for it or even if it fails.
  file_ = bytes;
  fileName_ = name;
  emit changed();
  // The lambda captures nothing and gets all it needs as parameters: a coroutine keeps its
  // parameters, while captures would go with the temporary lambda at the first wait.
  [](QPointer<ExpenseEditorModel> self, std::string bytes, std::string name,
     ReceiptOwnData own) -> QCoro::Task<> {
    std::optional<RecognizedReceipt> read;
    try {
      read = co_await recognizeReceipt(std::move(bytes), std::move(name), std::move(own));
    } catch (const std::exception& e) {
      ErrorLog::record("Oberfläche", e.what());
    }
    // The editor may have been deleted or finished during the wait, and then the result is
    // dropped.
    if (!self || !read || self->done_) co_return;
    Store* s = self->store();
    if (!s) co_return;
    const std::vector<ContactRecord> contacts(s->contacts.begin(), s->contacts.end());
    const Expense proposal = read->toExpense(contacts, knownSuppliers(*s));
    // The proposal's lines and date count only if the receipt really yielded them; default values
    // must not reach the form.
    self->mergeProposal(proposal, !read->taxes.empty(), read->date.has_value());
  }(QPointer<ExpenseEditorModel>(this), bytes, name, ownReceiptData(*s));
}

void ExpenseEditorModel::mergeProposal(const Expense& p, bool foundLines, bool foundDate) {
  // Only what is still empty: what the user entered stays.
  if (copy_.supplierName.empty()) {
    copy_.supplierName = p.supplierName;
    // Goes along with the name, so the link never belongs to a supplier other than the one shown.
    copy_.contactId = p.contactId;
  }
  if (copy_.documentNumber.empty()) copy_.documentNumber = p.documentNumber;
  // The date has no empty state to test. A date that was found therefore goes into a new expense,
  // while a stored one keeps its own.
  if (foundDate && isNew()) copy_.date = p.date;
  if (!copy_.dueDate) copy_.dueDate = p.dueDate;
  // Lines are replaced only while they add up to zero, so amounts already entered stay.
  if (copy_.gross().isZero() && foundLines) {
    copy_.lines = p.lines;
    // The lines are other ones now, so they get fresh keys and the view does not take them for the
    // old rows.
    lineKeys_.clear();
    for (std::size_t i = 0; i < copy_.lines.size(); ++i)
      lineKeys_.push_back("l" + std::to_string(nextKey_++));
  }
  if (copy_.iban.empty()) copy_.iban = p.iban;
  if (copy_.bic.empty()) copy_.bic = p.bic;
  if (copy_.paymentReference.empty()) copy_.paymentReference = p.paymentReference;
  touched();
}

// Gives the receipt from the store, not one just attached. QByteArray copies the bytes, so the
// result outlives the local file.
QVariantMap ExpenseEditorModel::storedReceipt() const {
  Store* s = store();
  const auto file = s ? s->expenseFile(copy_.id) : std::nullopt;
  if (!file) return {};
  return {{"fileName", qstr(file->first)},
          {"bytes", QByteArray(file->second.data(), static_cast<qsizetype>(file->second.size()))}};
}

bool ExpenseEditorModel::save() {
  Store* s = store();
  if (!s || !canWrite()) return false;
  // Works on a separate copy, so a refused save leaves the form as it was and the user can try
  // again.
  Expense next = copy_;
  if (file_) next.fileName = fileName_;
  // The receipt goes into the expense's own transaction: a refused save stores neither.
  std::function<void(Store::Client)> withFile;
  // Holds references to local variables, so it may only be called during saveExpense. Without a
  // new file it stays empty, and the stored receipt is not written again.
  if (file_) withFile = [&](Store::Client t) { s->saveExpenseFile(next.id, fileName_, *file_, t); };
  if (!financeCall(context_, [&] { s->saveExpense(next, withFile); })) return false;
  copy_ = next;
  // Set before finished is sent, because whoever reacts to the signal may ask for saved() at once.
  saved_ = true;
  done_ = true;
  emit finished();
  return true;
}

void ExpenseEditorModel::remove() {
  if (isNew() || !canWrite()) return;
  Question q = asker_.ask("confirm",
                          {{"title", "Ausgabe löschen?"},
                           {"message", "Die Ausgabe und der angehängte Beleg werden gelöscht."},
                           {"ok", "Löschen"},
                           {"danger", true}},
                          [this](bool ok, const QVariantMap&) {
                            // The store is fetched again, since it may have gone while the
                            // question was open.
                            Store* s = store();
                            if (!ok || !s) return;
                            // Deletes by the expense as it was opened, not by the edited copy.
                            // saved_ stays false, so a batch does not count a deletion as a saved
                            // receipt.
                            if (!financeCall(context_, [&] { s->deleteExpense(given_); })) return;
                            done_ = true;
                            emit finished();
                          });
  emit ask(q.id, q.kind, q.content);
}

void ExpenseEditorModel::asAsset(QQuickItem* page) {
  if (!canAsset()) return;
  // Copied before finished is sent, since the signal may lead to this editor being released.
  const Expense from = copy_;
  done_ = true;
  emit finished();
  screenHooks().editAsset(page, from);
}

void ExpenseEditorModel::close() {
  // finished is sent once: after a save, a deletion or the step to an asset, closing does nothing
  // more.
  if (done_) return;
  done_ = true;
  emit finished();
}

void ExpenseEditorModel::answer(int id, bool confirmed, const QVariantMap& values) {
  if (auto resume = asker_.take(id)) resume(confirmed, values);
}

}  // namespace korvane::ui
