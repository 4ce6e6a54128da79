// Bank import and matching, allocations, rounding rests, reversal pairs and
// the expenses the bank rules book.

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/src/base/base64.h"
#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/base/text.h"
#include "core/src/files/extras.h"
#include "core/src/ledger/period_lock.h"
#include "data/src/store.h"

namespace korvane {

namespace {

// The depreciation of the months up to the lock, month by month.
std::map<std::int64_t, Decimal> lockedDepreciation(const CompanySettings& firm,
                                                   const FixedAsset& asset) {
  // The result is empty without a lock date. saveAsset builds this map for the stored and the new
  // state of an asset and compares the two, so equal maps mean that the edit touches no locked
  // month.
  std::map<std::int64_t, Decimal> out;
  if (!firm.lockedUntil) return out;
  const std::int64_t last = monthIndex(firm.lockedUntil->date());
  // Months with a zero amount are left out, so two schedules that differ only in zero months still
  // compare equal.
  for (const auto& [month, amount] : asset.schedule())
    if (month <= last && !amount.isZero()) out.emplace(month, amount);
  return out;
}

std::string financeEur(const Decimal& amount) { return fmtDe(amount) + " €"; }

// The id prefix decides in importBank which stored records a new one is compared with: one of
// these two prefixes marks an online record, and every other id is treated as coming from a file.
bool isOnline(const std::string& id) {
  return id.starts_with("qonto-") || id.starts_with("fints-");
}

// The same booking under another id: day, canonical amount, counterparty IBAN, purpose.
std::string contentKey(const BankTransaction& t) {
  // Only the calendar day goes into the key, so two records that differ just in the time of day
  // share it. Normalizing keeps amounts that are written differently but equal in value, such as
  // 12.5 and 12.50, from giving two keys.
  return t.date.date().toIso() + "|" + t.amount.normalized().toString() + "|" + t.counterpartyIban +
         "|" + t.purpose;
}

std::string referenceText(const BankTransaction& t) {
  return trimBlanks(_dmy(t.date) + " " + financeEur(t.amount) + " " + t.counterparty);
}

}  // namespace

// Working copies of the records an operation changes and its audit entries,
// written in one transaction; the cache takes the copies after the commit.
// A batch inside another sees the outer one's copies and gives its own back
// to it when it succeeds, so that bulk work commits once and a refused item
// leaves nothing behind.
struct Store::BankBatch {
  struct Audit {
    std::string area, id, action, detail;
  };

  Store& store;
  // Null for the outermost batch. commit() goes by this pointer: a nested batch hands its copies
  // over, the outermost one writes them.
  BankBatch* outer = nullptr;
  // Pointers and references into these maps are held while further records are copied in, as with
  // tx in _allocate. std::map keeps its nodes in place on insertion, which a vector or a flat map
  // would not.
  std::map<std::string, SalesDoc> docs;
  std::map<std::string, Expense> expenses;
  std::map<std::string, BankTransaction> bank;
  std::vector<Audit> audit;

  explicit BankBatch(Store& s, BankBatch* outerBatch = nullptr) : store(s), outer(outerBatch) {}

  // The record as this batch sees it: its own copy, the outer one's, the cache.
  const SalesDoc* peekDoc(std::string_view id) const {
    // Peeking makes no copy. Whatever is read this way without calling doc(), expense() or tx() is
    // not written by commit().
    if (auto it = docs.find(std::string(id)); it != docs.end()) return &it->second;
    return outer ? outer->peekDoc(id) : store.docs.find(id);
  }
  const Expense* peekExpense(std::string_view id) const {
    if (auto it = expenses.find(std::string(id)); it != expenses.end()) return &it->second;
    return outer ? outer->peekExpense(id) : store.expenses.find(id);
  }
  const BankTransaction* peekTx(std::string_view id) const {
    if (auto it = bank.find(std::string(id)); it != bank.end()) return &it->second;
    return outer ? outer->peekTx(id) : store.bankTx.find(id);
  }
  // Copy on first use: the first call stores a copy of what the peek method saw, and later calls
  // return that same copy, so several changes to one record in a batch add up. An unknown id gives
  // null and creates no entry.
  template <class T>
  static T* own(std::map<std::string, T>& copies, const std::string& id, const T* seen) {
    if (auto it = copies.find(id); it != copies.end()) return &it->second;
    return seen ? &copies.emplace(id, *seen).first->second : nullptr;
  }
  SalesDoc* doc(const std::string& id) { return own(docs, id, peekDoc(id)); }
  Expense* expense(const std::string& id) { return own(expenses, id, peekExpense(id)); }
  // Unlike doc() and expense(), which return null for an unknown id, this throws, because no bank
  // operation can go on without its transaction.
  BankTransaction& tx(const std::string& id) {
    BankTransaction* t = own(bank, id, peekTx(id));
    if (!t) throw StateError("Der Bankumsatz ist nicht gespeichert.");
    return *t;
  }
  // For an expense that the cache does not hold yet. Once it is in the batch, peekExpense() and
  // expense() find it, so it can be allocated before anything has been written.
  void addExpense(Expense e) { expenses.insert_or_assign(e.id, std::move(e)); }
  void log(std::string area, std::string id, std::string action, std::string detail) {
    audit.push_back({std::move(area), std::move(id), std::move(action), std::move(detail)});
  }
  bool empty() const { return docs.empty() && expenses.empty() && bank.empty() && audit.empty(); }

  void commit() {
    // A nested commit writes nothing to the store. Its copies replace the outer batch's copies of
    // the same ids, which is correct because they were made from them, and its audit entries are
    // appended in their order.
    if (outer) {
      for (auto& [id, d] : docs) outer->docs.insert_or_assign(id, std::move(d));
      for (auto& [id, e] : expenses) outer->expenses.insert_or_assign(id, std::move(e));
      for (auto& [id, b] : bank) outer->bank.insert_or_assign(id, std::move(b));
      for (auto& a : audit) outer->audit.push_back(std::move(a));
      return;
    }
    // All records and audit entries go through the one client t. If this throws, the loops below
    // do not run and the cache keeps its old state.
    store._write([&](Client t) {
      for (const auto& [id, d] : docs) store._put("documents", id, d.toJson(), t);
      for (const auto& [id, e] : expenses) store._put("expenses", id, e.toJson(), t);
      for (const auto& [id, b] : bank) store._put("bank", id, b.toJson(), t);
      for (const Audit& a : audit) store._log(a.area, a.id, a.action, a.detail, t);
    });
    // The cached document is assigned in place, so pointers to it stay valid. The books are called
    // before the old content is overwritten and again with the new content; _writeCash keeps the
    // same order.
    for (auto& [id, d] : docs)
      if (SalesDoc* cached = store.docs.find(id)) {
        store.booksUnshare(*cached);
        *cached = std::move(d);
        store.booksKeep(*cached);
      }
    // An expense without a cached record was created in this batch through addExpense() and is
    // added here. Documents and transactions need no such branch, since their copies start from a
    // record that already exists.
    for (auto& [id, e] : expenses) {
      if (Expense* cached = store.expenses.find(id))
        *cached = std::move(e);
      else
        store.expenses.add(std::move(e));
    }
    for (auto& [id, b] : bank)
      if (BankTransaction* cached = store.bankTx.find(id)) *cached = std::move(b);
  }
};

void Store::_requireFinanceOpen(const LocalDateTime& date, std::string_view subject) const {
  _require(Permission::financeWrite);
  _requireOpen(date, subject);
}

bool Store::_locked(const LocalDateTime& date) const {
  return PeriodLock::isLocked(company(), date);
}

// ---- Allocations ----

void Store::_allocate(BankBatch& b, const std::string& txId,
                      const std::vector<BankAllocation>& allocations,
                      const std::optional<std::string>& how,
                      const std::map<std::string, Decimal>& rounding,
                      const std::optional<Payment>& discount) {
  // The steps run in a fixed order: rounding payments, validation, allocations with their
  // payments, then the discount. The batch's copies are changed before validation can refuse them,
  // so a caller must drop the batch when this throws and must not commit it.
  BankTransaction& tx = b.tx(txId);
  _requireFinanceOpen(tx.date, "Eine Bankzuordnung");
  Books& bk = books();
  // Each payment carries the id of the bank transaction. unallocateBank finds the payments to
  // remove by that id alone, so a payment without it would stay on the record.
  auto payment = [&](const Decimal& amount, std::string method, std::string note) {
    return Payment{.date = tx.date,
                   .amount = amount,
                   .method = std::move(method),
                   .note = std::move(note),
                   .bankTxId = tx.id};
  };
  std::vector<std::pair<std::string, Decimal>> rounded;
  // Rounding comes before validation so that validateSplit sees the open amount it leaves. With
  // 100.00 open, 99.99 received and a rounding of 0.01, the document has 99.99 open when the
  // allocation of 99.99 is checked. Unknown documents and zero amounts are skipped.
  for (const auto& [docId, amount] : rounding) {
    SalesDoc* d = b.doc(docId);
    if (!d || amount.isZero()) continue;
    d->payments.push_back(payment(amount, "Rundung", "Rundungsdifferenz zu Bankumsatz"));
    bk.updatePaymentStatus(*d);
    rounded.emplace_back(docId, amount);
  }
  // The lookups go through the batch, so validation also sees rounding payments, records changed
  // by earlier items and expenses that are not in the cache yet.
  std::vector<std::string> problems = validateSplit(
      tx, allocations, bk, [&](std::string_view id) { return b.peekDoc(id); },
      [&](std::string_view id) { return b.peekExpense(id); });
  if (!problems.empty()) {
    std::string message;
    for (const auto& p : problems) message += (message.empty() ? "" : "\n") + p;
    throw StateError(message);
  }
  for (const auto& [docId, amount] : rounded)
    b.log("document", docId, "Rundungsdifferenz ausgebucht", financeEur(amount));
  std::string detail;
  for (const BankAllocation& a : allocations) {
    if (a.docId)
      if (SalesDoc* d = b.doc(*a.docId)) {
        d->payments.push_back(payment(a.amount, "Überweisung", tx.purpose));
        bk.updatePaymentStatus(*d);
        b.log("document", d->id, "Zahlung aus Bankumsatz", financeEur(a.amount));
      }
    // Money going out has a negative amount on the bank side, while an expense counts its payments
    // as positive. An allocation of -119.00 therefore becomes a payment of 119.00.
    if (a.expenseId)
      if (Expense* e = b.expense(*a.expenseId)) {
        e->payments.push_back(payment(-a.amount, "Überweisung", tx.purpose));
        b.log("expense", e->id, "Zahlung aus Bankumsatz", financeEur(-a.amount));
      }
    tx.allocations.push_back(a);
    detail += (detail.empty() ? "" : ", ") + std::string(label(a.kind)) + " " + financeEur(a.amount);
  }
  // The discount goes to the record of the first allocation only, and after validation, so
  // validateSplit does not take it into account. It gets the transaction's id, whatever the caller
  // set, so that undoing the allocation removes it too. If the first allocation names neither a
  // known document nor a known expense, no discount is booked.
  if (discount && !allocations.empty()) {
    Payment p = *discount;
    p.bankTxId = tx.id;
    const BankAllocation& first = allocations.front();
    if (SalesDoc* d = first.docId ? b.doc(*first.docId) : nullptr) {
      d->payments.push_back(p);
      bk.updatePaymentStatus(*d);
      b.log("document", d->id, p.method, financeEur(p.amount));
    } else if (Expense* e = first.expenseId ? b.expense(*first.expenseId) : nullptr) {
      e->payments.push_back(p);
      b.log("expense", e->id, p.method, financeEur(p.amount));
    }
  }
  // Without a text from the caller, the number of allocations picks the action: two or more are
  // logged as a split, a single one as a plain allocation.
  b.log("bank", tx.id, how ? *how : (allocations.size() > 1 ? "Splitbuchung" : "zugeordnet"),
        detail);
}

// Frame for operations a user starts on given transactions: work fills a batch, which is committed
// once. If either step throws, the batch is dropped, restore is called for each given transaction
// and the error goes on to the caller. Listeners are notified only after success.
void Store::_bankOperation(std::initializer_list<BankTransaction*> given,
                           const std::function<void(BankBatch&)>& work) {
  std::vector<std::string> ids;
  for (BankTransaction* t : given) ids.push_back(t->id);
  try {
    BankBatch b(*this);
    work(b);
    b.commit();
  } catch (...) {
    for (const std::string& id : ids) restore(bankTx, "bank", id);
    throw;
  }
  // The caller may hold its own copy and not the cached object. Such a copy takes over the new
  // state here, so that it does not go on with outdated allocations; the cached object itself has
  // already been updated by the commit.
  std::size_t i = 0;
  for (BankTransaction* t : given)
    if (BankTransaction* cached = bankTx.find(ids[i++]); cached && cached != t) *t = *cached;
  _notify();
}

void Store::allocateBank(BankTransaction& transaction,
                         const std::vector<BankAllocation>& allocations,
                         const std::optional<std::string>& how,
                         const std::map<std::string, Decimal>& rounding,
                         const std::optional<Payment>& discount) {
  _bankOperation({&transaction}, [&](BankBatch& b) {
    _allocate(b, transaction.id, allocations, how, rounding, discount);
  });
}

// Removes payments by their bankTxId and does not go through the transaction's allocations.
// Rounding and discount payments have no allocation entry that describes them, so this search is
// what finds them.
void Store::unallocateBank(BankTransaction& transaction) {
  _bankOperation({&transaction}, [&](BankBatch& b) {
    const std::string id = transaction.id;
    _requireFinanceOpen(transaction.date, "Das Aufheben einer Bankzuordnung");
    auto fromThis = [&](const Payment& p) { return p.bankTxId == id; };
    // The loops read the cache and change only the batch's copies, so the lists being walked stay
    // as they are until the commit.
    for (const SalesDoc& d : docs) {
      if (std::none_of(d.payments.begin(), d.payments.end(), fromThis)) continue;
      SalesDoc* copy = b.doc(d.id);
      std::erase_if(copy->payments, fromThis);
      books().updatePaymentStatus(*copy);
      b.log("document", d.id, "Zahlung entfernt", "Zuordnung Bankumsatz aufgehoben");
    }
    for (const Expense& e : expenses) {
      if (std::none_of(e.payments.begin(), e.payments.end(), fromThis)) continue;
      std::erase_if(b.expense(e.id)->payments, fromThis);
      b.log("expense", e.id, "Zahlung entfernt", "Zuordnung Bankumsatz aufgehoben");
    }
    BankTransaction& tx = b.tx(id);
    tx.allocations.clear();
    // Undoing also lifts the ignored mark, which otherwise would keep roundingRest from
    // considering the transaction again.
    tx.ignored = false;
    b.log("bank", id, "Zuordnung aufgehoben", financeEur(tx.amount));
  });
}

void Store::matchBank(BankTransaction& transaction, SalesDoc& doc) {
  // The smaller of the two open amounts is allocated, so neither side is overdrawn. A transaction
  // of 100.00 on a document with 80.00 open allocates 80.00 and keeps 20.00 for another
  // allocation.
  const Decimal amount = std::min(books().openOf(doc), transaction.openAmount());
  allocateBank(
      transaction,
      {BankAllocation{.kind = AllocationKind::document, .amount = amount, .docId = doc.id}});
}

void Store::matchBankExpense(BankTransaction& transaction, Expense& expense) {
  // The amounts are negative here, so the cap compares the negated value. With -100.00 on the bank
  // side and 80.00 open on the expense, 100.00 exceeds 80.00 and the allocation becomes -80.00.
  Decimal amount = transaction.openAmount();
  if (-amount > expense.open()) amount = -expense.open();
  allocateBank(
      transaction,
      {BankAllocation{.kind = AllocationKind::expense, .amount = amount, .expenseId = expense.id}});
}

void Store::saveBank(BankTransaction& transaction) {
  _saveRecord<BankTransaction>(
      bankTx, "bank", transaction,
      [&](BankTransaction& next) { _requireFinanceOpen(next.date, "Eine Änderung am Bankumsatz"); },
      {});
}

// ---- Rounding rests and reversal pairs ----

std::optional<std::pair<SalesDoc*, Decimal>> Store::roundingRest(const BankTransaction& t) {
  // Returns the document and the signed rounding payment it needs, or nothing. A limit of zero or
  // less turns rounding off, and a transaction without allocations has no document to which a rest
  // could belong.
  const Decimal limit = company().roundingLimitValue();
  if (limit.sign() <= 0 || t.ignored || t.allocations.empty()) return std::nullopt;
  std::set<std::string> ids;
  for (const BankAllocation& a : t.allocations) {
    if (a.kind != AllocationKind::document) return std::nullopt;
    if (a.docId) ids.insert(*a.docId);
  }
  // The set counts documents, not allocations: two allocations to the same document still qualify,
  // while two different documents leave it unclear which one should take the rest.
  if (ids.size() != 1) return std::nullopt;
  SalesDoc* d = docs.find(*ids.begin());
  if (!d) return std::nullopt;
  const Decimal rest = t.openAmount(), open = books().openOf(*d);
  // Slightly too much was received. With a limit of 0.05, a transaction of 100.02 on a document of
  // 100.00 leaves a rest of 0.02 with nothing open on the document, and the result is -0.02.
  if (rest.sign() > 0 && open.isZero() && rest <= limit) return std::pair{d, -rest};
  // Slightly too little was received: 99.98 on the same document uses up the transaction and
  // leaves 0.02 open, so the result is 0.02. The document must have been paid from exactly one
  // bank transaction; with several, the difference could not be assigned to one of them.
  if (rest.isZero() && open.sign() > 0 && open <= limit) {
    std::set<std::string> sources;
    for (const Payment& p : d->payments)
      if (p.bankTxId) sources.insert(*p.bankTxId);
    if (sources.size() == 1) return std::pair{d, open};
  }
  return std::nullopt;
}

std::vector<BankTransaction*> Store::roundingRestCandidates() {
  std::vector<BankTransaction*> out;
  if (company().roundingLimitValue().sign() <= 0 || !can(Permission::financeWrite)) return out;
  // Only incoming amounts are offered, and none from a locked period, since _bookRoundingRest
  // would refuse those.
  for (BankTransaction& t : bankTx)
    if (!t.ignored && t.amount.sign() > 0 && !_locked(t.date) && roundingRest(t)) out.push_back(&t);
  return out;
}

void Store::_bookRoundingRest(BankBatch& b, const BankTransaction& transaction) {
  _requireFinanceOpen(transaction.date, "Eine Rundungsdifferenz");
  // The rest is worked out again from the cache and not taken from the caller, so a transaction
  // that no longer qualifies is refused. It also guarantees that the document exists, which the
  // dereference below relies on.
  auto rest = roundingRest(transaction);
  if (!rest) throw StateError("Kein Rest bis zur Rundungsgrenze offen.");
  const std::string id = transaction.id;
  SalesDoc& d = *b.doc(rest->first->id);
  const Decimal amount = rest->second;
  books().addPayment(d, Payment{.date = transaction.date,
                                .amount = amount,
                                .method = "Rundung",
                                .note = "Rundungsdifferenz zu Bankumsatz",
                                .bankTxId = id});
  // An overpayment needs a second payment. For a rest of 0.02 the document gets -0.02 as rounding
  // and 0.02 as transfer, which cancel out and leave it settled, while the new allocation of 0.02
  // uses up the transaction. For an underpayment the transaction is already used up, so the single
  // rounding payment is enough.
  if (amount.sign() < 0) {
    books().addPayment(d, Payment{.date = transaction.date,
                                  .amount = -amount,
                                  .method = "Überweisung",
                                  .note = transaction.purpose,
                                  .bankTxId = id});
    b.tx(id).allocations.push_back(
        BankAllocation{.kind = AllocationKind::document, .amount = -amount, .docId = d.id});
  }
  b.log("document", d.id, "Rundungsdifferenz ausgebucht", financeEur(amount));
}

void Store::bookRoundingRest(BankTransaction& transaction) {
  _bankOperation({&transaction}, [&](BankBatch& b) { _bookRoundingRest(b, transaction); });
}

std::vector<std::pair<BankTransaction*, BankTransaction*>> Store::reversalCandidates() {
  std::vector<std::pair<BankTransaction*, BankTransaction*>> out;
  if (!can(Permission::financeWrite)) return out;
  // The pairs point to read-only records, so each side is looked up by id to return the cached
  // objects. A pair is left out as soon as one of its sides lies in a locked period.
  for (auto [debit, credit] : reversalPairs(refsOf(bankTx))) {
    if (_locked(debit->date) || _locked(credit->date)) continue;
    out.emplace_back(bankTx.find(debit->id), bankTx.find(credit->id));
  }
  return out;
}

void Store::_bookReversal(BankBatch& b, const BankTransaction& first,
                          const BankTransaction& second) {
  // The amounts must cancel exactly, such as -50.00 and 50.00, and neither side may have an
  // allocation, because each one is then allocated in full as transit.
  if (first.amount != -second.amount || !first.allocations.empty() || !second.allocations.empty())
    throw StateError("Die Umsätze gleichen sich nicht aus oder sind schon zugeordnet.");
  const std::string how = "Hin- und Rückbuchung ausgeglichen";
  auto transit = [](const BankTransaction& t, const BankTransaction& other) {
    return std::vector<BankAllocation>{
        BankAllocation{.kind = AllocationKind::transit,
                       .amount = t.amount,
                       .note = "Rückbuchung: ausgeglichen mit " + referenceText(other)}};
  };
  // Both sides go into the same batch. If the second is refused, the first is dropped with it, so
  // one half of a pair is never booked alone.
  _allocate(b, first.id, transit(first, second), how, {});
  _allocate(b, second.id, transit(second, first), how, {});
}

void Store::bookReversalPair(BankTransaction& first, BankTransaction& second) {
  _bankOperation({&first, &second}, [&](BankBatch& b) { _bookReversal(b, first, second); });
}

// ---- Import, rules and automatic matching ----

std::int64_t Store::importBank(const std::vector<BankTransaction>& transactions) {
  _require(Permission::financeWrite);
  std::unordered_set<std::string> ids;
  // Counts per content key: allCounts over the stored records, fileCounts over those that are not
  // online, seen over the records of this import that have an unknown id.
  std::unordered_map<std::string, std::int64_t> allCounts, fileCounts, seen;
  ids.reserve(bankTx.size() + transactions.size());
  for (const BankTransaction& t : bankTx) {
    ids.insert(t.id);
    const std::string key = contentKey(t);
    ++allCounts[key];
    if (!isOnline(t.id)) ++fileCounts[key];
  }
  std::vector<BankTransaction> fresh;
  for (const BankTransaction& t : transactions) {
    if (ids.count(t.id)) continue;
    const std::string key = contentKey(t);
    const std::int64_t n = ++seen[key];
    // An online record is compared only with stored file records, so two online records with equal
    // content but different ids both count as real bookings. A file record is compared with
    // everything stored.
    const auto& stored = isOnline(t.id) ? fileCounts : allCounts;
    auto it = stored.find(key);
    // Counting, unlike a plain lookup, keeps real repeats. If one matching record is stored and
    // the import brings two with new ids, the first is taken as the stored one and the second is
    // imported.
    if (n <= (it == stored.end() ? 0 : it->second)) continue;
    // The id is noted at once, so a second record with the same id in this import is skipped.
    ids.insert(t.id);
    fresh.push_back(t);
  }
  // The log entry is written even when nothing is new. The cache follows only after this
  // transaction has succeeded.
  _write([&](Client c) {
    for (const BankTransaction& t : fresh) _put("bank", t.id, t.toJson(), c);
    _log("bank", "import", "Umsätze importiert", std::to_string(fresh.size()) + " neu", c);
  });
  bankTx.reserve(bankTx.size() + fresh.size());
  for (BankTransaction& t : fresh) bankTx.add(std::move(t));
  // Newest first.
  bankTx.sort([](const BankTransaction& x, const BankTransaction& y) {
    return LocalDateTime::compare(x.date, y.date) > 0;
  });
  // The rules run before the automatic matching, whose candidates are then collected with the rule
  // bookings in place. The import is already written at this point, so an error in either step
  // does not undo it.
  applyBankRules();
  autoMatchBank();
  _notify();
  return static_cast<std::int64_t>(fresh.size());
}

std::vector<AutoMatch> Store::autoMatchCandidates() {
  PaymentMatcher matcher(books(), company().roundingLimitValue());
  const TxRefs txs = refsOf(bankTx);
  const ExpenseRefs exp = refsOf(expenses);
  // Transfer matches come first, and their transactions are taken out of the list before documents
  // and plain expenses are tried, so that a later pass does not propose them again.
  std::vector<AutoMatch> out = matcher.autoMatchesTransfers(txs, exp);
  std::unordered_set<std::string> taken;
  for (const AutoMatch& m : out) taken.insert(m.transaction.id);
  TxRefs rest;
  for (const BankTransaction* t : txs)
    if (!taken.count(t->id)) rest.push_back(t);
  // The books' own copies: their open amounts come from the books' index.
  for (auto& m : matcher.autoMatches(rest, refsOf(books().documents())))
    out.push_back(std::move(m));
  for (auto& m : matcher.autoMatchesExpenses(rest, exp)) out.push_back(std::move(m));
  return out;
}

std::int64_t Store::autoMatchBank() {
  if (!can(Permission::financeWrite)) return 0;
  std::int64_t count = 0;
  // Each step commits once; the next step's candidates see what it booked.
  // An item refused with a state error is skipped and leaves nothing behind.
  auto step = [&](auto&& items, auto&& book, int weight) {
    // Two levels of batches: each item works in its own, which reaches the step's batch only if
    // the item succeeds. An exception other than StateError leaves the step without committing it,
    // while earlier steps stay written.
    BankBatch all(*this);
    for (auto& item : items) {
      BankBatch one(*this, &all);
      try {
        book(one, item);
        one.commit();
        count += weight;
      } catch (const StateError&) {
      }
    }
    if (!all.empty()) all.commit();
  };
  step(
      autoMatchCandidates(),
      [&](BankBatch& b, const AutoMatch& m) {
        const BankTransaction* t = bankTx.find(m.transaction.id);
        // This error reaches no user: step catches it and goes on with the next item.
        if (!t || _locked(t->date)) throw StateError("gesperrt");
        _allocate(b, t->id, m.allocations, std::string("automatisch zugeordnet"), m.rounding);
      },
      1);
  // The weight is 2 because the count is in transactions and each pair settles two of them.
  step(
      reversalCandidates(),
      [&](BankBatch& b, const auto& pair) { _bookReversal(b, *pair.first, *pair.second); }, 2);
  step(
      roundingRestCandidates(),
      [&](BankBatch& b, const BankTransaction* t) { _bookRoundingRest(b, *t); }, 1);
  if (count > 0) {
    _log("bank", "auto", "Automatische Zuordnung", counted(count, "Umsatz", "Umsätze"));
    _notify();
  }
  return count;
}

std::int64_t Store::applyBankRules() {
  if (!can(Permission::financeWrite) || company().bankRules.empty()) return 0;
  const std::vector<BankRule> rules = company().bankRules;
  std::int64_t count = 0;
  BankBatch all(*this);
  // What was booked before an error stays booked.
  auto finish = [&] {
    // Each committed item raises the count, so a count of zero means that the batch holds nothing
    // to write.
    if (count == 0) return;
    all.log("bank", "rules", "Bankregeln angewendet", counted(count, "Umsatz", "Umsätze"));
    all.commit();
    _notify();
  };
  try {
    // The bookings gather in the outer batch until finish() commits them after the loop, so the
    // cached list is not changed while it is being walked.
    for (const BankTransaction& t : bankTx) {
      const BankRule* rule = ruleFor(t, rules);
      if (!rule || _locked(t.date)) continue;
      BankBatch one(*this, &all);
      if (rule->kind == AllocationKind::expense && rule->expenseCategory) {
        // A rule that creates expenses applies only to outgoing money; incoming or zero amounts
        // are left unallocated.
        if (t.amount.sign() >= 0) continue;
        // The expense and its allocation are written together or not at all.
        const Expense e = rule->expenseFor(t);
        _checkExpense(e);
        // The expense has to be in the batch before _allocate runs, because the validation and the
        // payment booking look it up there. The allocation uses the transaction's open amount,
        // which is negative, so the expense receives a positive payment.
        one.addExpense(e);
        one.log("expense", e.id, "erfasst", e.supplierName + " " + financeEur(e.gross()));
        _allocate(one, t.id,
                  {BankAllocation{.kind = AllocationKind::expense,
                                  .amount = t.openAmount(),
                                  .expenseId = e.id,
                                  .note = "Regel: " + rule->name}},
                  std::string("per Regel als Ausgabe gebucht"), {});
      } else {
        _allocate(one, t.id, {rule->allocationFor(t)}, std::nullopt, {});
      }
      one.commit();
      ++count;
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return count;
}

std::vector<BankRuleSuggestion> Store::ruleSuggestions() {
  if (!can(Permission::financeWrite)) return {};
  const std::set<std::string> dismissed(ui.dismissedRuleSuggestions.begin(),
                                        ui.dismissedRuleSuggestions.end());
  return suggestBankRules(refsOf(bankTx), refsOf(expenses), company().bankRules, dismissed);
}

void Store::dismissRuleSuggestion(const std::string& key) {
  // If saving fails, the old list comes back, so the dismissal does not seem to hold in memory
  // while it is missing from the store.
  const std::vector<std::string> before = ui.dismissedRuleSuggestions;
  ui.dismissedRuleSuggestions.push_back(key);
  try {
    saveUi();
  } catch (...) {
    ui.dismissedRuleSuggestions = before;
    throw;
  }
}

// ---- Expenses ----

void Store::_checkExpense(const Expense& e) const {
  _requireFinanceOpen(e.date, "Eine Ausgabe");
  // The previous state is read from the store, since the cached object may be the very one the
  // caller has edited. Both dates must be open: otherwise an expense could leave a locked period
  // simply by getting a new date.
  const std::optional<Json> stored = _read("expenses", e.id);
  if (stored) _requireOpen(Expense::fromJson(*stored).date, "Das Ändern einer Ausgabe");
  // A stored payment of the locked period stays as it is, as on documents,
  // so that the records never drift from the journal.
  checkPaymentsOpen(stored ? &*stored : nullptr, e.payments);
}

Expense& Store::saveExpense(Expense& expense, const std::function<void(Client)>& more) {
  // Its bookings go to the supplier's own account from the first one on.
  std::optional<ContactRecord> personal;
  // The first callback checks and prepares before anything is written. The second runs with the
  // write's client, so the expense, its log entry, the supplier's account and whatever the caller
  // passes as more belong to one transaction.
  Expense& kept = _saveRecord<Expense>(
      expenses, "expenses", expense,
      [&](Expense& next) {
        _checkExpense(next);
        personal = _withPersonalAccount(next.contactId, false);
      },
      [&](Client t, const Expense& e, bool isNew) {
        _log("expense", e.id, isNew ? "erfasst" : "geändert",
             e.supplierName + " " + financeEur(e.gross()), t);
        if (personal) _writePersonalAccount(*personal, t);
        if (more) more(t);
      });
  // The contact in the cache changes only after the write has succeeded.
  if (personal)
    if (ContactRecord* cached = contacts.find(personal->id)) *cached = std::move(*personal);
  return kept;
}

void Store::saveExpenseFile(const std::string& id, const std::string& name, std::string_view bytes,
                            std::optional<Client> txn) {
  // The content is stored as base64 because a JSON string cannot hold arbitrary bytes. expenseFile
  // and deleteExpense use the same key, the expense id with its prefix.
  _put("files", "expense-" + id, Json{{"name", name}, {"data", base64Encode(bytes)}}, txn);
}

std::optional<std::pair<std::string, std::string>> Store::expenseFile(const std::string& id) const {
  const auto stored = _read("files", "expense-" + id);
  if (!stored) return std::nullopt;
  const Bytes bytes = base64Decode(readText(*stored, "data"));
  return std::pair{readText(*stored, "name"), std::string(bytes.begin(), bytes.end())};
}

std::optional<std::pair<std::string, std::string>> Store::expenseFileSum(
    const std::string& id) const {
  // A checksum that has been computed is returned without reading and decoding the file again. A
  // missing file is not remembered, so one that is stored later is found by the next call.
  if (auto kept = receiptSums_.find(id); kept != receiptSums_.end()) return kept->second;
  auto file = expenseFile(id);
  if (!file) return std::nullopt;
  return receiptSums_[id] = {file->first, fileSha256Hex(file->second)};
}

void Store::deleteExpense(const Expense& expense) {
  // Copied because the argument may be the cached object itself, which the removal at the end
  // destroys.
  const std::string id = expense.id;
  _requireFinanceOpen(expense.date, "Das Löschen einer Ausgabe");
  // Deleting would leave the bank's payment or the till's entry without its expense.
  for (const BankTransaction& t : bankTx)
    for (const BankAllocation& a : t.allocations)
      if (a.expenseId == id)
        throw StateError("Die Ausgabe ist dem Bankumsatz vom " + _dmy(t.date) + " über " +
                         financeEur(t.amount) + " zugeordnet. Bitte zuerst die Zuordnung aufheben.");
  for (const CashBook& book : cashBooks)
    for (const CashEntry& c : book.entries)
      if (c.expenseId == id)
        throw StateError("Die Ausgabe ist im Kassenbuch „" + book.name + "“ unter Nr. " +
                         std::to_string(c.number) + " gebucht und kann nicht gelöscht werden.");
  const std::string supplier = expense.supplierName;
  // The expense and its stored file go in the same transaction, so no file is left without its
  // record.
  _write([&](Client t) {
    _del("expenses", id, t);
    _del("files", "expense-" + id, t);
    _log("expense", id, "gelöscht", supplier, t);
  });
  expenses.remove(id);
  _notify();
}

// ---- recurring expenses ----

std::vector<Expense> Store::generateDueExpenses(const LocalDateTime& now) {
  std::vector<Expense> created;
  if (!can(Permission::financeWrite)) return created;
  bool problem = false;
  // Ids are collected, not pointers, and each round looks the record up again, so nothing depends
  // on the list staying unchanged between writes.
  std::vector<std::string> ids;
  for (const RecurringExpense& r : recurringExpenses) ids.push_back(r.id);
  for (const std::string& id : ids) {
    // Each round creates one occurrence, so an entry that is five occurrences behind takes five
    // rounds. The limit ends the loop after 60 per entry and call; what is still due then is
    // picked up by the next call.
    for (int round = 0; round < 60; ++round) {
      RecurringExpense* cached = recurringExpenses.find(id);
      if (!cached || !cached->isDue(now)) break;
      // The recurring expense advances on a copy and reaches the store and
      // the cache only together with its expense: a failed write or a crash
      // between them cannot create the same occurrence twice.
      RecurringExpense next = *cached;
      Expense e = next.generate();
      std::optional<ContactRecord> personal;
      try {
        _checkExpense(e);
        personal = _withPersonalAccount(e.contactId, false);
        _write([&](Client t) {
          _put("expenses", e.id, e.toJson(), t);
          _put("recurringExpenses", id, next.toJson(), t);
          _log("expense", e.id, "erfasst", e.supplierName + " " + financeEur(e.gross()), t);
          if (personal) _writePersonalAccount(*personal, t);
        });
      } catch (const std::exception& error) {
        // A failure stops only this recurring expense, and the others still run. Its cached record
        // has not advanced, so the same occurrence is tried again next time; the search keeps an
        // identical note from piling up with each attempt.
        std::string note =
            "Wiederkehrende Ausgabe „" + next.name + "“ nicht angelegt: " + error.what();
        if (std::find(syncNotes.begin(), syncNotes.end(), note) == syncNotes.end())
          syncNotes.push_back(std::move(note));
        problem = true;
        break;
      }
      if (personal)
        if (ContactRecord* c = contacts.find(personal->id)) *c = std::move(*personal);
      created.push_back(e);
      expenses.add(std::move(e));
      if (RecurringExpense* kept = recurringExpenses.find(id)) *kept = std::move(next);
    }
  }
  if (!created.empty() || problem) _notify();
  return created;
}

RecurringExpense& Store::saveRecurringExpense(RecurringExpense& recurring) {
  _require(Permission::financeWrite);
  return _saveRecord<RecurringExpense>(recurringExpenses, "recurringExpenses", recurring,
                                       [](RecurringExpense&) {}, {});
}

void Store::deleteRecurringExpense(const RecurringExpense& recurring) {
  _require(Permission::financeWrite);
  _deleteRecord(recurringExpenses, "recurringExpenses", "", recurring.id, "");
}

// ---- fixed assets ----

FixedAsset& Store::saveAsset(FixedAsset& asset) {
  _require(Permission::financeWrite);
  FixedAsset& kept = _saveRecord<FixedAsset>(
      assets, "assets", asset,
      [&](FixedAsset& next) {
        // A locked month's depreciation must not change; a later disposal,
        // the name, note or account may.
        std::optional<FixedAsset> stored;
        if (auto map = _read("assets", next.id)) stored = FixedAsset::fromJson(*map);
        // If the locked months keep their amounts, no lock check follows. A new asset is compared
        // with an empty map, so it passes when it has no depreciation up to the lock.
        if (lockedDepreciation(company(), next) ==
            (stored ? lockedDepreciation(company(), *stored) : std::map<std::int64_t, Decimal>{}))
          return;
        // Old and new dates are both collected, so moving an acquisition or disposal out of the
        // locked period is checked as well as moving it in.
        std::vector<LocalDateTime> dates{next.acquired};
        if (stored) dates.push_back(stored->acquired);
        for (const FixedAsset* a : {&next, stored ? &*stored : nullptr})
          if (a && a->disposed) dates.push_back(*a->disposed);
        for (const LocalDateTime& d : dates) _requireOpen(d, "Eine Anlage");
        // The lock date itself is checked as well, so the outcome does not rest on the asset's own
        // dates alone. lockedUntil has a value here: without a lock both maps are empty and the
        // function has already returned.
        _requireOpen(LocalDateTime(company().lockedUntil->date()), "Eine Anlage");
      },
      [&](Client t, const FixedAsset& a, bool isNew) {
        _log("asset", a.id, isNew ? "angelegt" : "geändert", a.number + " " + a.name, t);
      });
  // Sorting can move the records, so the reference kept might then show a different asset. The id
  // is saved first and looked up again afterwards.
  const std::string id = kept.id;
  assets.sort([](const FixedAsset& a, const FixedAsset& b) { return a.number < b.number; });
  return *assets.find(id);
}

void Store::deleteAsset(const FixedAsset& asset) {
  _requireFinanceOpen(asset.acquired, "Eine Anlage");
  const std::string name = asset.number + " " + asset.name;
  _deleteRecord(assets, "assets", "asset", asset.id, name);
}

// ---- cash books ----

CashBook& Store::openCashBook(const std::string& name, const LocalDateTime& openingDate,
                              const Decimal& openingBalance) {
  _require(Permission::financeWrite);
  CashBook book(openingBalance, openingDate, {.name = name});
  _write([&](Client t) {
    _put("cashbooks", book.id, book.toJson(), t);
    _log("cashbook", book.id, "eröffnet", name + ", Anfangsbestand " + financeEur(openingBalance), t);
  });
  CashBook& kept = cashBooks.add(std::move(book));
  _notify();
  return kept;
}

// Fills doc and expense with changed copies and leaves the cache alone, so that _writeCash can
// write them together with the cash book. They stay empty if the entry has no link or the linked
// record is not in the cache.
void Store::_applyCashPayment(const CashEntry& entry, std::optional<SalesDoc>& doc,
                              std::optional<Expense>& expense) {
  std::string note = "Kasse Nr. " + std::to_string(entry.number);
  if (!entry.text.empty()) note += " " + entry.text;
  auto payment = [&](const Decimal& amount) {
    return Payment{.date = entry.date,
                   .amount = amount,
                   .method = "Bar",
                   .note = note,
                   .cashEntryId = entry.id};
  };
  if (entry.docId)
    if (const SalesDoc* d = docs.find(*entry.docId)) {
      doc = *d;
      books().addPayment(*doc, payment(entry.amount));
    }
  // As with bank payments, money leaving the till is negative in the entry and positive on the
  // expense.
  if (entry.expenseId)
    if (const Expense* e = expenses.find(*entry.expenseId)) {
      expense = *e;
      expense->payments.push_back(payment(-entry.amount));
    }
}

// The caller passes next with entry already in it; the lookup at the end relies on that. The cash
// book, linked records and log entries are written in one transaction, and the caches follow only
// after it.
CashEntry Store::_writeCash(CashBook& given, CashBook next, const CashEntry& entry,
                            const std::string& action, const std::string& detail) {
  std::optional<SalesDoc> doc;
  std::optional<Expense> expense;
  _applyCashPayment(entry, doc, expense);
  const std::string id = next.id;
  _write([&](Client t) {
    _put("cashbooks", id, next.toJson(), t);
    _log("cashbook", id, action, detail, t);
    if (doc) {
      _put("documents", doc->id, doc->toJson(), t);
      _log("document", doc->id, "Barzahlung", financeEur(entry.amount), t);
    }
    if (expense) {
      _put("expenses", expense->id, expense->toJson(), t);
      _log("expense", expense->id, "Barzahlung", financeEur(-entry.amount), t);
    }
  });
  if (doc)
    if (SalesDoc* cached = docs.find(doc->id)) {
      booksUnshare(*cached);
      *cached = std::move(*doc);
      booksKeep(*cached);
    }
  if (expense)
    if (Expense* cached = expenses.find(expense->id)) *cached = std::move(*expense);
  CashBook& kept = keep(cashBooks, given, std::move(next));
  _notify();
  auto it = std::find_if(kept.entries.begin(), kept.entries.end(),
                         [&](const CashEntry& e) { return e.id == entry.id; });
  return *it;
}

CashEntry Store::bookCash(CashBook& book, const CashEntry& entry) {
  _requireFinanceOpen(entry.date, "Eine Kassenbuchung");
  // The entry is added to a copy, so the caller's book stays unchanged if the write fails. What
  // goes on from here is the entry as add() returns it, whose number appears in the log.
  CashBook next = book;
  const CashEntry added = next.add(entry);
  return _writeCash(
      book, std::move(next), added, "Buchung " + std::to_string(added.number),
      std::string(label(added.kind)) + " " + financeEur(added.amount) + " " + added.text);
}

CashEntry Store::reverseCash(CashBook& book, const CashEntry& entry, const LocalDateTime& now) {
  _require(Permission::financeWrite);
  // A reversal is a further entry in the copied book. It takes the same path as a normal booking,
  // so a document or expense it refers to gets a payment derived from the reversal's own amount.
  CashBook next = book;
  const CashEntry reversal = next.reverse(entry, now);
  return _writeCash(book, std::move(next), reversal, "Storno " + std::to_string(reversal.number),
                    "zu Buchung " + std::to_string(entry.number) + " " + financeEur(reversal.amount));
}

}  // namespace korvane
