// The cash book page and the cash entry dialog.
#include "ui/finance/cash.h"

#include <algorithm>

#include "core/src/base/csv_text.h"
#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "data/src/store.h"
#include "ui/common/controls.h"

namespace korvane::ui {

// Shows one cash book with its running balance and handles manual entries, cash counts and
// reversals. The page model picks the book, caches its journal by entry id in rebuild and builds
// the rows from that cache; the dialog model collects a draft, shows its warnings and books it
// itself. Questions go out through ask and resume in answer, so the callbacks fetch the book again
// instead of keeping a pointer. The dialog holds amounts without a sign, and its draft makes
// spending negative. Helpers turn a book into CSV bytes and a plain file name.
std::string cashCsvFileName(std::string_view bookName) {
  std::string base;
  bool run = false;
  for (char c : bookName) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
    // A run of other characters becomes one underscore. The test works on bytes, so an umlaut of
    // two UTF-8 bytes also gives just one: "Büro / 2" leads to "Kassenbuch_B_ro_2.csv". An
    // underscore in the name itself is kept and ends the run; an empty name gives
    // "Kassenbuch_.csv".
    if (kept) {
      base += c;
      run = false;
    } else if (!run) {
      base += '_';
      run = true;
    }
  }
  return "Kassenbuch_" + base + ".csv";
}

// The result is ANSI text, not UTF-8, so it has to travel as bytes; reading it as a UTF-8 string
// would spoil the umlauts.
std::string cashCsvBytes(const CashBook& book) { return encodeAnsi(book.csv()); }

std::vector<CashKind> cashKindsFor(bool taking) {
  std::vector<CashKind> out;
  // The sign picks the side: 1 for takings, -1 for spending. A kind with another sign would be
  // offered on neither.
  for (CashKind k : kManualCashKinds)
    if (sign(k) == (taking ? 1 : -1)) out.push_back(k);
  return out;
}

namespace {

// Empty and unreadable text both give no value, and the callers treat that differently: openBook
// takes it as 0, count books nothing, and the entry dialog clears its amount.
std::optional<Decimal> readAmount(const QString& value) {
  Decimal d;
  if (value.trimmed().isEmpty() || !Decimal::tryParse(value.trimmed().toStdString(), d))
    return std::nullopt;
  return d;
}

}  // namespace

// ---- CashPageModel ----

CashPageModel::CashPageModel(QObject* parent)
    : QObject(parent), entries_(new KeyedRowsModel(this)) {
  entries_->setRowData([this](const std::string& id) { return rowData(id); });
}

void CashPageModel::componentComplete() {
  complete_ = true;
  rebuild();
}

Store* CashPageModel::store() const { return context_ ? context_->store() : nullptr; }

void CashPageModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) {
    connect(context_, &StoreContext::changed, this, &CashPageModel::rebuild);
    connect(context_, &StoreContext::storeChanged, this, &CashPageModel::rebuild);
  }
  emit storeContextChanged();
  rebuild();
}

CashBook* CashPageModel::bookById(const std::string& id) const {
  Store* s = store();
  return s ? s->cashBooks.find(id) : nullptr;
}

// Falls back to the first book while chosen_ names none that exists; null only without a store or
// without books.
const CashBook* CashPageModel::book() const {
  Store* s = store();
  if (!s || s->cashBooks.empty()) return nullptr;
  if (CashBook* b = bookById(chosen_)) return b;
  return &s->cashBooks[0];
}

void CashPageModel::rebuild() {
  if (!complete_) return;
  journal_.clear();
  std::vector<std::string> keys;
  if (const CashBook* b = book()) {
    auto journal = b->journal();
    // The rows run from the last journal entry back to the first. The keys are gathered before the
    // loop below moves the entries out, since a moved entry may have lost its id; that loop copies
    // the id first for the same reason.
    for (auto it = journal.rbegin(); it != journal.rend(); ++it) keys.push_back(it->first.id);
    for (auto& [entry, balance] : journal) {
      const std::string id = entry.id;
      journal_.emplace(id, std::pair{std::move(entry), std::move(balance)});
    }
  }
  entries_->sync(std::move(keys));
  emit changed();
}

QVariantList CashPageModel::books() const {
  QVariantList out;
  if (Store* s = store())
    for (const CashBook& b : s->cashBooks)
      out << QVariantMap{{"id", qstr(b.id)}, {"name", qstr(b.name)}};
  return out;
}

int CashPageModel::bookIndex() const {
  Store* s = store();
  const CashBook* b = book();
  if (!s || !b) return -1;
  for (std::size_t i = 0; i < s->cashBooks.size(); ++i)
    if (&s->cashBooks[i] == b) return static_cast<int>(i);
  return -1;
}

QString CashPageModel::title() const {
  const CashBook* b = book();
  return b ? qstr(b->name) : QString("Kasse");
}

QString CashPageModel::balanceText() const {
  const CashBook* b = book();
  return b ? qstr("Bestand " + eur(b->balance())) : QString();
}

QString CashPageModel::openedText() const {
  const CashBook* b = book();
  return b ? qstr("eröffnet " + dateDe(b->openingDate) + " mit " + eur(b->openingBalance))
           : QString();
}

bool CashPageModel::canWrite() const {
  Store* s = store();
  return s && s->can(Permission::financeWrite);
}

QVariantMap CashPageModel::rowData(const std::string& id) const {
  auto it = journal_.find(id);
  const CashBook* b = book();
  if (it == journal_.end() || !b) return {};
  const CashEntry& e = it->second.first;
  const bool reversal = e.kind == CashKind::reversal;
  std::vector<std::string> parts{dateDe(e.date), std::string(label(e.kind))};
  if (!e.receiptNumber.empty()) parts.push_back("Beleg " + e.receiptNumber);
  if (e.docId) {
    const SalesDoc* d = store()->doc(e.docId);
    parts.push_back("→ " + (d ? d->number.value_or("") : std::string()));
  }
  if (e.taxRate) parts.push_back("USt " + fmtQtyDe(*e.taxRate, 0) + " %");
  if (e.reversedById) {
    auto by = journal_.find(*e.reversedById);
    parts.push_back("storniert durch Nr. " + (by != journal_.end()
                                                  ? std::to_string(by->second.first.number)
                                                  : std::string()));
  }
  std::string subtitle;
  for (const std::string& p : parts) subtitle += (subtitle.empty() ? "" : " · ") + p;
  // grey and canReverse are exact opposites: a reversal and an entry already reversed are both
  // greyed and offer no further reversal.
  return {{"id", qstr(e.id)},
          {"number", static_cast<int>(e.number)},
          {"title", qstr(e.text)},
          {"grey", reversal || e.reversedById.has_value()},
          {"subtitle", qstr(subtitle)},
          {"amount", qstr(eur(e.amount))},
          {"negative", e.amount.isNegative()},
          {"balance", qstr("Bestand " + eur(it->second.second))},
          {"canReverse", !reversal && !e.reversedById}};
}

void CashPageModel::choose(const QString& bookId) {
  if (!bookById(bookId.toStdString())) return;
  chosen_ = bookId.toStdString();
  rebuild();
}

void CashPageModel::openBook() {
  Question q = asker_.ask(
      "openBook", {{"name", "Kasse"}, {"date", QDate::currentDate()}, {"balance", "0"}},
      [this](bool ok, const QVariantMap& values) {
        Store* s = store();
        if (!ok || !s) return;
        // Gaps in the dialog are filled here: a blank name becomes Kasse, an invalid date the
        // present moment, and an empty or unreadable balance 0.
        std::string name = values.value("name").toString().trimmed().toStdString();
        if (name.empty()) name = "Kasse";
        const auto date = fromQDate(values.value("date").toDate());
        const Decimal balance = readAmount(values.value("balance").toString()).value_or(Decimal());
        financeCall(context_, [&] {
          CashBook& made =
              s->openCashBook(name, date ? LocalDateTime(*date) : LocalDateTime::now(), balance);
          // Set only after openCashBook has returned, so an exception from it keeps the former
          // choice. A rebuild during that call would still see the old choice; the one after
          // financeCall brings the new book into view.
          chosen_ = made.id;
        });
        rebuild();
      });
  emit ask(q.id, q.kind, q.content);
}

void CashPageModel::enter(bool taking) {
  const CashBook* b = book();
  if (!b) return;
  auto* editor = new CashEntryModel(context_, b->id, taking, this);
  // The answer only frees the editor, whether confirmed or not. The booking itself is done by
  // CashEntryModel::book, which keeps its errors in the editor for the dialog to show.
  Question q = asker_.ask("entry", {{"editor", QVariant::fromValue<QObject*>(editor)}},
                          [editor](bool, const QVariantMap&) { editor->deleteLater(); });
  emit ask(q.id, q.kind, q.content);
}

QVariantMap CashPageModel::countPreview(const QDate& date, const QString& counted) const {
  const CashBook* b = book();
  const auto day = fromQDate(date);
  if (!b || !day) return {};
  // The difference is counted less expected: with 120.00 expected and 118.50 counted it is -1.50,
  // a shortage. Unreadable input drops only the difference line, while an invalid date empties the
  // whole preview.
  const Decimal expected = b->balanceAt(LocalDateTime(*day));
  QVariantMap out{{"expected", qstr("Sollbestand am " + dateDe(*day) + ": " + eur(expected))}};
  if (auto c = readAmount(counted)) out["difference"] = qstr("Differenz: " + eur(*c - expected));
  return out;
}

void CashPageModel::count() {
  if (!book()) return;
  Question q = asker_.ask(
      "count", {{"date", QDate::currentDate()}}, [this](bool ok, const QVariantMap& values) {
        Store* s = store();
        CashBook* b = s ? bookById(book() ? book()->id : "") : nullptr;
        const auto day = fromQDate(values.value("date").toDate());
        const auto counted = readAmount(values.value("counted").toString());
        if (!ok || !b || !day || !counted) return;
        try {
          // count gives an entry only when there is a difference to book, and nothing when the
          // cash tallies. The notice takes its amount from the entry bookCash returned. An
          // exception from either call ends in the catch below.
          const std::optional<CashEntry> difference = b->count(LocalDateTime(*day), *counted);
          if (!difference) {
            context_->toast("Kasse stimmt.");
            return;
          }
          const CashEntry booked = s->bookCash(*b, *difference);
          context_->toast(qstr("Differenz " + eur(booked.amount) + " gebucht."));
        } catch (const std::exception& e) {
          reportFinanceError(context_, e);
        }
      });
  emit ask(q.id, q.kind, q.content);
}

void CashPageModel::reverse(const QString& entryId) {
  auto it = journal_.find(entryId.toStdString());
  if (it == journal_.end()) return;
  const std::string number = std::to_string(it->second.first.number);
  Question q = asker_.ask(
      "confirm",
      {{"title", qstr("Buchung " + number + " stornieren?")},
       {"message",
        "Es wird eine Gegenbuchung mit heutigem Datum erzeugt. Die ursprüngliche Buchung bleibt "
        "sichtbar (GoBD)."},
       {"ok", "Stornieren"}},
      [this, entryId](bool ok, const QVariantMap&) {
        Store* s = store();
        const CashBook* shown = book();
        CashBook* b = shown ? bookById(shown->id) : nullptr;
        if (!ok || !b) return;
        auto entry = std::find_if(b->entries.begin(), b->entries.end(), [&](const CashEntry& e) {
          return e.id == entryId.toStdString();
        });
        if (entry == b->entries.end()) return;
        // A copy, because booking the reversal may change b->entries and so invalidate the
        // iterator while the call still needs the entry.
        const CashEntry reversed = *entry;
        financeCall(context_, [&] { s->reverseCash(*b, reversed); });
      });
  emit ask(q.id, q.kind, q.content);
}

QVariantMap CashPageModel::csv() const {
  const CashBook* b = book();
  if (!b) return {};
  const std::string bytes = cashCsvBytes(*b);
  // QByteArray copies the data with an explicit size, so the result outlives the local string.
  return {{"fileName", qstr(cashCsvFileName(b->name))},
          {"bytes", QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))}};
}

void CashPageModel::answer(int id, bool confirmed, const QVariantMap& values) {
  if (auto resume = asker_.take(id)) resume(confirmed, values);
}

// ---- CashEntryModel ----

CashEntryModel::CashEntryModel(StoreContext* context, const std::string& bookId, bool taking,
                               QObject* parent)
    : QObject(parent),
      context_(context),
      bookId_(bookId),
      taking_(taking),
      kind_(taking ? CashKind::income : CashKind::expense) {
  Store* s = store();
  if (!s) return;
  Books& books = s->books();
  for (const SalesDoc* open_ : openDocuments(*s)) {
    const SalesDoc& d = *open_;
    // Only finalized, invoice-like documents are offered. The lists are built once, when the
    // dialog opens; docs_ keeps the open amount from that moment for chooseInvoice.
    if (!d.finalizedAt || !isInvoiceLike(d.type)) continue;
    const Decimal open = books.openOf(d);
    docs_[d.id] = {open, d.number.value_or("") + " " + d.buyerName};
    invoices_ << QVariantMap{{"id", qstr(d.id)},
                             {"text", qstr(d.number.value_or("") + " · " + d.buyerName +
                                           " · offen " + fmtDe(open) + " €")}};
  }
  for (const Expense& e : s->expenses)
    if (e.open().sign() > 0)
      expenses_ << QVariantMap{{"id", qstr(e.id)},
                               {"text", qstr(e.supplierName + " " + e.documentNumber + " · offen " +
                                             fmtDe(e.open()) + " €")}};
}

Store* CashEntryModel::store() const { return context_ ? context_->store() : nullptr; }

CashBook* CashEntryModel::cashBook() const {
  Store* s = store();
  return s ? s->cashBooks.find(bookId_) : nullptr;
}

QString CashEntryModel::title() const {
  return taking_ ? QString("Bareinnahme buchen") : QString("Barausgabe buchen");
}

QVariantList CashEntryModel::kinds() const {
  QVariantList out;
  for (CashKind k : cashKindsFor(taking_))
    out << QVariantMap{{"name", qstr(name(k))}, {"label", qstr(label(k))}};
  return out;
}

QVariantList CashEntryModel::categories() const {
  QVariantList out;
  for (const auto& c : kExpenseCategoryInfos)
    out << QVariantMap{{"name", qstr(c.name)}, {"label", qstr(c.label)}};
  return out;
}

QVariantMap CashEntryModel::form() const {
  // The show flags follow from the kind alone: sale brings the invoice list, purchase the expense
  // list, income and expense the tax rate, and expense the category too. draft() has to keep to
  // the same split, or values of hidden fields would be booked.
  return {{"kind", qstr(name(kind_))},
          {"showInvoice", kind_ == CashKind::sale},
          {"showExpense", kind_ == CashKind::purchase},
          {"invoiceId", qstr(docId_.value_or(""))},
          {"expenseId", qstr(expenseId_.value_or(""))},
          {"date", toQDate(date_.date())},
          {"amount", amount_ ? qstr(amount_->toString()) : QString()},
          {"receipt", qstr(receipt_)},
          {"text", qstr(text_)},
          {"showTax", kind_ == CashKind::income || kind_ == CashKind::expense},
          {"taxRate", qstr(taxRate_.toString())},
          {"showCategory", kind_ == CashKind::expense},
          {"category", qstr(name(category_))},
          {"gmbhNote", kind_ == CashKind::privateIn || kind_ == CashKind::privateOut}};
}

std::optional<CashEntry> CashEntryModel::draft() const {
  const CashBook* b = cashBook();
  if (!b) return std::nullopt;
  const Decimal gross = amount_.value_or(Decimal());
  const bool taxed = kind_ == CashKind::income || kind_ == CashKind::expense;
  // Values chosen under another kind stay in the model but are withheld here, so switching from
  // sale to income leaves no invoice on the entry. The amount gets its sign here: 50 is passed as
  // 50 for a taking and as -50 for spending. A missing amount counts as 0.
  return b->draft(
      CashDraft{.amount = taking_ ? gross : -gross,
                .category = kind_ == CashKind::expense ? std::optional(category_) : std::nullopt,
                .date = date_,
                .docId = kind_ == CashKind::sale ? docId_ : std::nullopt,
                .expenseId = kind_ == CashKind::purchase ? expenseId_ : std::nullopt,
                .kind = kind_,
                .receiptNumber = receipt_,
                .taxRate = taxed ? std::optional(taxRate_) : std::nullopt,
                .text = text_});
}

QStringList CashEntryModel::hints() const {
  QStringList out;
  const CashBook* b = cashBook();
  // Warnings are only advice and do not stop book(); the checks that do come from validate.
  if (auto e = draft())
    for (const std::string& w : b->warnings(*e)) out << qstr("Hinweis: " + w);
  return out;
}

void CashEntryModel::setKind(const QString& kind) {
  // Only kinds of this dialog's direction are accepted, so a taking cannot turn into spending;
  // other names change nothing.
  for (CashKind k : cashKindsFor(taking_))
    if (qstr(name(k)) == kind) {
      kind_ = k;
      emit changed();
    }
}

void CashEntryModel::chooseInvoice(const QString& docId) {
  auto it = docs_.find(docId.toStdString());
  Store* s = store();
  const SalesDoc* d = s ? s->doc(docId.toStdString()) : nullptr;
  if (it == docs_.end() || !d) return;
  docId_ = d->id;
  // This is the open sum from when the dialog was opened. Choosing an invoice replaces the amount,
  // text and receipt typed before.
  amount_ = it->second.first;
  text_ = "Barzahlung " + d->number.value_or("") + " " + d->buyerName;
  receipt_ = d->number.value_or("");
  emit changed();
}

void CashEntryModel::chooseExpense(const QString& expenseId) {
  Store* s = store();
  const Expense* e = s ? s->expenses.find(expenseId.toStdString()) : nullptr;
  // Unlike the invoice amount, the expense is read from the store now, and one settled in the
  // meantime is refused.
  if (!e || e->open().sign() <= 0) return;
  expenseId_ = e->id;
  amount_ = e->open();
  text_ = "Barzahlung " + e->supplierName;
  receipt_ = e->documentNumber;
  emit changed();
}

void CashEntryModel::setDate(const QDate& date) {
  if (auto d = fromQDate(date)) {
    date_ = LocalDateTime(*d);
    emit changed();
  }
}

void CashEntryModel::setAmount(const QString& value) {
  // Unreadable text clears the amount instead of keeping the last good one. The sign comes later
  // from taking_: "-20" in a spending dialog is held as 20 and drafted as -20.
  amount_ = readAmount(value);
  if (amount_) *amount_ = amount_->abs();  // the field takes no minus sign
  emit changed();
}

void CashEntryModel::setReceipt(const QString& text) { receipt_ = text.toStdString(); }

void CashEntryModel::setText(const QString& text) {
  text_ = text.toStdString();
  emit changed();
}

void CashEntryModel::setTaxRate(const QString& rate) {
  if (rate != "19" && rate != "7" && rate != "0") return;
  taxRate_ = Decimal::parse(rate.toStdString());
  emit changed();
}

void CashEntryModel::setCategory(const QString& category) {
  try {
    category_ = expenseCategoryFromName(category.toStdString());
  } catch (const std::exception&) {
    return;
  }
  emit changed();
}

bool CashEntryModel::book() {
  Store* s = store();
  CashBook* b = cashBook();
  std::optional<CashEntry> entry = draft();
  if (!s || !b || !entry) return false;
  // Errors of the last attempt are dropped first. Booking is tried only when validate finds
  // nothing, and errors_ is handed on to financeCall for that step.
  errors_.clear();
  for (const std::string& m : b->validate(*entry)) errors_ << qstr(m);
  bool ok = false;
  if (errors_.isEmpty())
    ok = financeCall(
        context_, [&] { s->bookCash(*b, *entry); }, &errors_);
  // Sent after success and refusal alike, so the screen picks up the new error list.
  emit changed();
  return ok;
}

}  // namespace korvane::ui
