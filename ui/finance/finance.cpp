// The bank page: rows kept in place over the repository's transactions, the
// proposals of the rows on screen, the row menu's actions, the statement
// import, and the split dialog.
#include "ui/finance/finance.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrent>
#include <algorithm>
#include <unordered_set>

#include "bank/src/fints_mapping.h"
#include "core/src/bank/bank_rules.h"
#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "data/src/error_log.h"
#include "data/src/store.h"
#include "ui/common/screen_hooks.h"
#include "ui/finance/bank_rules_ui.h"

namespace korvane::ui {

// Logs the error first, whichever way it is shown. With `lines` the message is split into its
// non-empty lines for a dialog and no toast appears; without it, the text goes out as a toast, and
// a null context leaves just the log entry.
void reportFinanceError(StoreContext* context, const std::exception& error, QStringList* lines) {
  ErrorLog::record("Oberfläche", error.what());
  const QString text = QString::fromUtf8(error.what());
  if (lines) {
    *lines = text.split('\n', Qt::SkipEmptyParts);
    return;
  }
  if (context) context->toast(text, true);
}

// ---- KeyedRowsModel ----

KeyedRowsModel::KeyedRowsModel(QObject* parent) : QAbstractListModel(parent) {}

int KeyedRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

// Builds a row's map the first time a view asks for it, so rows that are not asked for cost
// nothing. The reference points into cache_, so don't hold it across sync, refresh or refreshKey,
// which drop entries.
const QVariantMap& KeyedRowsModel::rowOf(std::size_t i) const {
  const std::string& key = keys_[i];
  auto it = cache_.find(key);
  if (it == cache_.end()) it = cache_.emplace(key, rowData_ ? rowData_(key) : QVariantMap()).first;
  return it->second;
}

QVariant KeyedRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count()) return {};
  const auto i = static_cast<std::size_t>(index.row());
  if (role == KeyRole) return qstr(keys_[i]);
  if (role == RowRole) return rowOf(i);
  return {};
}

QHash<int, QByteArray> KeyedRowsModel::roleNames() const {
  return {{KeyRole, "key"}, {RowRole, "row"}};
}

// Turns keys_ into `next` by removals, insertions and moves instead of a reset, so rows that stay
// keep their identity in the views. For example, [a, b, c, d] to [c, x, a] removes d, removes b,
// moves c before a and inserts x between them.
void KeyedRowsModel::sync(std::vector<std::string> next) {
  const int before = count();
  // Cleared before the first signal, because a view may ask for rows while the signals below run
  // and would otherwise get a map built from the old data.
  cache_.clear();
  {
    // A key shows once, at its first place.
    std::unordered_set<std::string> seen;
    std::erase_if(next, [&](const std::string& k) { return !seen.insert(k).second; });
  }
  // The usual case after a change in the data: same keys in the same order. No row comes or goes,
  // so the contents are announced as changed and nothing else.
  if (next == keys_) {
    refresh();
    return;
  }
  // Rows whose key goes, back to front, a run at a time.
  std::unordered_set<std::string_view> wanted(next.begin(), next.end());
  // Going from the back keeps the lower indexes valid after each erase. With [a, b, c, d] and a
  // and d wanted, i stops at 2, first runs down to 1, rows 1 to 2 go in one signal and the loop
  // continues at 0.
  for (int i = count() - 1; i >= 0;) {
    if (wanted.count(keys_[static_cast<std::size_t>(i)])) {
      --i;
      continue;
    }
    int first = i;
    while (first > 0 && !wanted.count(keys_[static_cast<std::size_t>(first - 1)])) --first;
    // Qt wants the begin call before the data changes and the end call after it, with `first` and
    // `i` both inclusive; erase takes an exclusive end, hence the + 1.
    beginRemoveRows(QModelIndex(), first, i);
    keys_.erase(keys_.begin() + first, keys_.begin() + i + 1);
    endRemoveRows();
    i = first - 1;
  }
  // Then, front to back, the rows that stay move into place and new ones
  // come in, a run at a time.
  // Views into `next`, which stays as it is; keys_ grows below.
  std::unordered_set<std::string_view> kept;
  {
    // `present` holds views into keys_ and must be gone before the loop below changes keys_, so it
    // lives in this block. `kept` takes its views from `next` and can outlast it.
    const std::unordered_set<std::string_view> present(keys_.begin(), keys_.end());
    for (const std::string& k : next)
      if (present.count(k)) kept.insert(k);
  }
  // Throughout the loop the first i keys already equal the first i of `next`. After the removals
  // keys_ holds nothing that `next` lacks, so both lists are equal when i reaches the end.
  std::size_t i = 0;
  while (i < next.size()) {
    if (i < keys_.size() && keys_[i] == next[i]) {
      ++i;
      continue;
    }
    // A key that was not there before starts a run of new ones. next[i] itself is not in `kept`,
    // so `end` moves at least one past i and the inclusive last row `end` - 1 is never before i.
    if (!kept.count(next[i])) {
      std::size_t end = i;
      while (end < next.size() && !kept.count(next[end])) ++end;
      beginInsertRows(QModelIndex(), static_cast<int>(i), static_cast<int>(end) - 1);
      keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(i), next.begin() + i,
                   next.begin() + end);
      endInsertRows();
      i = end;
      continue;
    }
    // The search can't fail: the key was kept, and since `next` has no duplicates it is not among
    // the i keys already placed. It also lies beyond i, because keys_[i] was just found to differ,
    // so source and target of the move are never the same row.
    auto found = std::find(keys_.begin() + static_cast<std::ptrdiff_t>(i), keys_.end(), next[i]);
    const int from = static_cast<int>(found - keys_.begin());
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), static_cast<int>(i));
    // Brings the found key to position i and shifts those between one place back, which is what
    // the announced move means. With i = 0, [a, b, c] and c found, the result is [c, a, b].
    std::rotate(keys_.begin() + static_cast<std::ptrdiff_t>(i), found, found + 1);
    endMoveRows();
    ++i;
  }
  // Rows that stayed may have new contents under the same key, and views may have filled the cache
  // during the signals, so the rows are announced again as a whole.
  refresh();
  if (count() != before) emit countChanged();
}

// Announces RowRole alone, since a refresh leaves the keys as they are. An empty model stays
// silent, because there would be no valid last index to name.
void KeyedRowsModel::refresh() {
  cache_.clear();
  if (!keys_.empty()) emit dataChanged(index(0), index(count() - 1), {RowRole});
}

void KeyedRowsModel::refreshKey(const std::string& key) {
  cache_.erase(key);
  for (std::size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i] == key) emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
}

QVariantMap KeyedRowsModel::rowAt(int i) const {
  return i >= 0 && i < count() ? rowOf(static_cast<std::size_t>(i)) : QVariantMap();
}

QString KeyedRowsModel::keyAt(int i) const {
  return i >= 0 && i < count() ? qstr(keys_[static_cast<std::size_t>(i)]) : QString();
}

int KeyedRowsModel::indexOf(const QString& key) const {
  const std::string k = key.toStdString();
  for (std::size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i] == k) return static_cast<int>(i);
  return -1;
}

// ---- Bank rows ----

std::string allocationLabel(const Store& store, const BankAllocation& a) {
  // The label is built from what the repository still finds: a document that is missing or has no
  // number becomes "Rechnung", and a missing expense leaves the supplier name blank. The amount
  // follows in all cases.
  const std::string amount = " " + eur(a.amount);
  switch (a.kind) {
    case AllocationKind::document: {
      const SalesDoc* d = store.doc(a.docId);
      return (d && d->number && !d->number->empty() ? *d->number : std::string("Rechnung")) +
             amount;
    }
    case AllocationKind::expense: {
      const Expense* e = a.expenseId ? store.expenses.find(*a.expenseId) : nullptr;
      return "Ausgabe " + (e ? e->supplierName : std::string()) + amount;
    }
    case AllocationKind::account:
      return "Konto " + a.account + amount;
    default:
      return std::string(label(a.kind)) + amount;
  }
}

// The first of each pair is the key that BankPageModel::rowAction compares, so a new entry needs a
// branch there too. The sign decides what is offered: money in can pay an invoice, money out an
// expense, and a zero amount gets neither.
std::vector<std::pair<std::string, std::string>> bankRowMenu(const BankTransaction& t) {
  std::vector<std::pair<std::string, std::string>> out;
  if (t.amount.sign() > 0) out.emplace_back("doc", "Rechnung zuordnen …");
  if (t.amount.sign() < 0) {
    out.emplace_back("exp", "Ausgabe zuordnen …");
    out.emplace_back("new", "Neue Ausgabe daraus erfassen");
  }
  out.emplace_back("split", "Aufteilen (mehrere Belege/Konten) …");
  out.emplace_back("ignore", "Ohne Beleg (privat, Umbuchung, Steuer)");
  out.emplace_back("rule", "Regel daraus anlegen …");
  return out;
}

BankRowView bankRowView(const Store& store, const BankTransaction& t,
                        const std::vector<MatchSuggestion>& suggestions,
                        const std::vector<BankAllocation>& split) {
  BankRowView v;
  v.title = t.counterparty.empty() ? "(ohne Name)" : t.counterparty;
  v.amount = eur(t.amount);
  v.incoming = t.amount.sign() > 0;
  v.matched = t.isMatched();
  std::vector<std::string> parts{dateDe(t.date)};
  if (!t.purpose.empty()) parts.push_back(t.purpose);
  for (const BankAllocation& a : t.allocations) parts.push_back("→ " + allocationLabel(store, a));
  if (t.isPartlyMatched()) parts.push_back("offen " + eur(t.openAmount()));
  if (t.ignored) parts.push_back("→ ohne Beleg");
  // The first suggestion is taken as the best one. Its document pointer is dereferenced here and
  // below without a check, so the list must not hold a null one.
  if (!suggestions.empty()) {
    const MatchSuggestion& best = suggestions.front();
    parts.push_back("Vorschlag: " + best.doc->number.value_or("") + " (" + best.reason + ")");
  }
  if (!split.empty()) {
    std::string numbers;
    for (const BankAllocation& a : split) {
      const SalesDoc* d = store.doc(a.docId);
      numbers += (numbers.empty() ? "" : ", ") + (d ? d->number.value_or("") : std::string());
    }
    parts.push_back("Vorschlag Sammelzahlung: " + numbers);
  }
  for (const std::string& p : parts) v.subtitle += (v.subtitle.empty() ? "" : " · ") + p;
  // A fully matched row ends here with neither menu nor quick buttons, which fits rowAction and
  // quick, as both refuse such a row.
  if (v.matched) return v;
  v.menu = bankRowMenu(t);
  // The one-click button needs a sure score and a payment with nothing allocated yet. A weaker
  // suggestion still shows in the subtitle, but has to be chosen through the picker.
  if (!suggestions.empty() && suggestions.front().score >= kSureScore && t.allocations.empty()) {
    v.quick.emplace_back("match", suggestions.front().doc->number.value_or("") + " zuordnen");
    v.quickDocId = suggestions.front().doc->id;
  }
  if (!split.empty())
    v.quick.emplace_back("split", std::to_string(split.size()) + " Rechnungen zuordnen");
  return v;
}

// Number for the button that matches automatically. A reversal counts twice: 3 matches, 1 rounding
// rest and 2 reversals give 3 + 1 + 4 = 8. Without the write permission the result is 0, and
// rebuild then leaves the button's label empty.
std::int64_t autoAllocationCount(Store& store) {
  if (!store.can(Permission::financeWrite)) return 0;
  return static_cast<std::int64_t>(store.autoMatchCandidates().size() +
                                   store.roundingRestCandidates().size() +
                                   2 * store.reversalCandidates().size());
}

// Expects an outgoing payment: its negative amount is turned into a positive gross. The expense is
// only built here; saving it and matching it to the payment is left to the caller.
Expense expenseFromPayment(const BankTransaction& t) {
  Expense e;
  e.date = t.date;
  e.supplierName = t.counterparty;
  e.note = t.purpose;
  const Decimal gross = -t.amount;
  ExpenseLine line;
  // Works back from gross to net at 19 %. For 1.03 paid, the net is 0.87, its tax 0.17 and the
  // line's gross 1.04, so the second line below carries -0.01 without tax.
  line.net = roundHalfUp(exactOrCut(gross, Decimal::parse("1.19")));
  e.lines.push_back(line);
  // Net plus its rounded tax can miss the amount paid by a cent; the
  // expense must pay off exactly what left the account.
  if (const Decimal rest = gross - line.gross(); !rest.isZero())
    e.lines.push_back(ExpenseLine{.net = rest, .taxRate = 0, .category = line.category});
  return e;
}

// The decoded text serves to recognise MT940 and to parse it; any other format goes to the
// importer as raw bytes, which does its own decoding. The MT940 branch reports no unreadable
// lines.
StatementRead readStatement(std::string_view bytes, std::string_view fileName) {
  const std::string text = BankImporter::_decode(bytes);
  if (looksLikeMt940(text)) return {parseMt940(text), {}};
  BankImport read = BankImporter().parse(bytes, fileName);
  return {std::move(read.transactions), std::move(read.unreadableLines), read.pendingSkipped};
}

std::string importNotice(const StatementRead& read, std::int64_t added) {
  std::string out = counted(read.transactions.size(), "Umsatz", "Umsätze") + " gelesen, " +
                    std::to_string(added) + " neu";
  if (const std::size_t n = read.pendingSkipped; n > 0)
    out += "; " +
           counted(n, "vorgemerkter Umsatz übersprungen", "vorgemerkte Umsätze übersprungen") +
           " (noch nicht gebucht)";
  const auto& lines = read.unreadableLines;
  if (lines.empty()) return out;
  out += "; nicht lesbar und ausgelassen: " + std::string(lines.size() == 1 ? "Zeile " : "Zeilen ");
  // Names at most ten line numbers to keep the notice short. With 13 unreadable lines, ten are
  // listed and "und 3 weitere" follows.
  for (std::size_t i = 0; i < lines.size() && i < 10; ++i)
    out += (i ? ", " : "") + std::to_string(lines[i]);
  if (lines.size() > 10) out += " und " + std::to_string(lines.size() - 10) + " weitere";
  return out;
}

// The result points into the books' documents, so use it at once and don't keep it across a change
// to the store. Paid and overpaid documents drop out, as their open amount is not above zero.
std::vector<const SalesDoc*> openDocuments(Store& store) {
  std::vector<const SalesDoc*> out;
  // The books' own copies: their figures come from the books' index.
  const Books& books = store.books();
  for (const SalesDoc& d : books.documents())
    if (books.openOf(d).sign() > 0) out.push_back(&d);
  return out;
}

QVariantList docPickerEntries(Store& store, const std::vector<const SalesDoc*>& open,
                              const std::vector<MatchSuggestion>& suggestions) {
  QVariantList out;
  std::unordered_set<std::string> suggested;
  Books& books = store.books();
  auto entry = [&](const SalesDoc& d, bool star) {
    out << QVariantMap{
        {"id", qstr(d.id)},
        {"title", qstr(d.number.value_or("") + " · " + d.buyerName)},
        {"subtitle", qstr("offen " + fmtDe(books.openOf(d)) + " € · " + dateDe(d.date))},
        {"star", star}};
  };
  // Suggestions come first, with a star, in the order given. The set keeps a document suggested
  // twice to one entry, and keeps the open list below from showing it again without the star.
  for (const MatchSuggestion& m : suggestions)
    if (suggested.insert(m.doc->id).second) entry(*m.doc, true);
  for (const SalesDoc* d : open)
    if (!suggested.count(d->id)) entry(*d, false);
  return out;
}

QVariantList expensePickerEntries(const Store& store) {
  QVariantList out;
  for (const Expense& e : store.expenses)
    if (e.open().sign() > 0)
      out << QVariantMap{
          {"id", qstr(e.id)},
          {"title", qstr(e.supplierName + " " + e.documentNumber)},
          {"subtitle", qstr("offen " + fmtDe(e.gross() - e.paid()) + " € · " + dateDe(e.date))}};
  return out;
}

// ---- BankPageModel ----

BankPageModel::BankPageModel(QObject* parent) : QObject(parent), rows_(new KeyedRowsModel(this)) {
  rows_->setRowData([this](const std::string& id) { return rowData(id); });
}

BankPageModel::~BankPageModel() = default;

// Until QML has set the initial properties, rebuild and refilter return at once. This call does
// the work once, with all of them in place.
void BankPageModel::componentComplete() {
  complete_ = true;
  rebuild();
}

Store* BankPageModel::store() const { return context_ ? context_->store() : nullptr; }

void BankPageModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) {
    connect(context_, &StoreContext::changed, this, &BankPageModel::rebuild);
    connect(context_, &StoreContext::storeChanged, this, &BankPageModel::rebuild);
  }
  emit storeContextChanged();
  rebuild();
}

// The filter changes which rows show, not the data behind them, so refilter is enough and the
// suggestions found so far stay in use.
void BankPageModel::setOnlyOpen(bool on) {
  if (on == onlyOpen_) return;
  onlyOpen_ = on;
  refilter();
  emit changed();
}

bool BankPageModel::canFetch() const { return static_cast<bool>(screenHooks().fetchAllBanks); }

// The index was built on *matcher_, and the matcher on the store's books, so they are released in
// the reverse order of their making. The cached suggestions hold pointers to documents and have to
// go along with them.
void BankPageModel::dropIndex() {
  suggested_.clear();
  index_.reset();
  matcher_.reset();
}

// Runs on each change of the store or its context. The index goes first, because refilter makes
// views ask for rows again and those must not be answered from old suggestions. Without a store
// the total is zero and the list empty.
void BankPageModel::rebuild() {
  if (!complete_) return;
  dropIndex();
  Store* s = store();
  Decimal total;
  std::int64_t autoCount = 0;
  std::size_t rules = 0, suggestions = 0, suggested = 0;
  canWrite_ = false;
  if (s) {
    canWrite_ = s->can(Permission::financeWrite);
    for (const BankTransaction& t : s->bankTx) total += t.amount;
    autoCount = autoAllocationCount(*s);
    rules = s->company().bankRules.size();
    for (const BankRuleSuggestion& r : s->ruleSuggestions()) {
      ++suggestions;
      suggested += r.transactions.size();
    }
  }
  totalText_ = qstr("Summe aller importierten Umsätze: " + eur(total));
  rulesLabel_ = qstr("Regeln (" + std::to_string(rules) + ")");
  suggestionsLabel_ = suggestions == 0
                          ? QString()
                          : qstr(counted(suggestions, "Regelvorschlag", "Regelvorschläge") + " (" +
                                 counted(suggested, "Umsatz", "Umsätze") + ")");
  autoLabel_ = autoCount > 0 ? qstr(std::to_string(autoCount) + " eindeutige zuordnen") : QString();
  refilter();
  emit changed();
}

void BankPageModel::refilter() {
  if (!complete_) return;
  std::vector<std::string> keys;
  if (Store* s = store()) {
    std::vector<const BankTransaction*> kept;
    kept.reserve(s->bankTx.size());
    for (const BankTransaction& t : s->bankTx)
      if (!onlyOpen_ || !t.isMatched()) kept.push_back(&t);
    // Newest first. The sort is stable, so transactions of the same date keep the repository's
    // order and don't swap places from one rebuild to the next.
    std::stable_sort(kept.begin(), kept.end(), [](const auto* a, const auto* b) {
      return LocalDateTime::compare(a->date, b->date) > 0;
    });
    keys.reserve(kept.size());
    for (const BankTransaction* t : kept) keys.push_back(t->id);
  }
  rows_->sync(std::move(keys));
}

// Finds the suggestions for one payment once and keeps them until dropIndex, empty lists included.
// The index over all open documents is costly to fill, so it is made when the first open incoming
// payment needs it. The returned reference ends with dropIndex.
const std::vector<MatchSuggestion>& BankPageModel::suggestionsFor(const BankTransaction& t) {
  auto it = suggested_.find(t.id);
  if (it != suggested_.end()) return it->second;
  std::vector<MatchSuggestion> list;
  Store* s = store();
  if (s && !t.isMatched() && t.amount.sign() > 0) {
    if (!index_) {
      matcher_ = std::make_unique<PaymentMatcher>(s->books(), s->company().roundingLimitValue());
      index_ = std::make_unique<SuggestionIndex>(*matcher_, openDocuments(*s));
    }
    list = index_->suggest(t);
  }
  return suggested_.emplace(t.id, std::move(list)).first->second;
}

std::vector<BankAllocation> BankPageModel::splitFor(const BankTransaction& t) {
  // Has to come before the look at index_, since this call may be what creates it. A sure single
  // invoice rules out a collective proposal, so a row never offers both buttons.
  const auto& suggestions = suggestionsFor(t);
  if (!index_ || (!suggestions.empty() && suggestions.front().score >= kSureScore)) return {};
  return index_->suggestSplit(t);
}

QVariantMap BankPageModel::rowData(const std::string& txId) {
  Store* s = store();
  const BankTransaction* t = s ? s->bankTx.find(txId) : nullptr;
  if (!t) return {};
  const auto& suggestions = suggestionsFor(*t);
  const std::vector<BankAllocation> split =
      t->isMatched() ? std::vector<BankAllocation>{} : splitFor(*t);
  const BankRowView v = bankRowView(*s, *t, suggestions, split);
  QVariantList menu, quick;
  for (const auto& [key, text] : v.menu)
    menu << QVariantMap{{"key", qstr(key)}, {"text", qstr(text)}};
  for (const auto& [kind, text] : v.quick)
    quick << QVariantMap{{"kind", qstr(kind)}, {"text", qstr(text)}};
  return {{"txId", qstr(t->id)},
          {"title", qstr(v.title)},
          {"subtitle", qstr(v.subtitle)},
          {"amount", qstr(v.amount)},
          {"incoming", v.incoming},
          {"matched", v.matched},
          {"menu", menu},
          {"quick", quick}};
}

BankTransaction* BankPageModel::tx(const QString& id) const {
  Store* s = store();
  return s ? s->bankTx.find(id.toStdString()) : nullptr;
}

void BankPageModel::autoAllocate() {
  Store* s = store();
  if (!s) return;
  std::int64_t n = 0;
  if (financeCall(context_, [&] { n = s->autoMatchBank(); }))
    context_->toast(qstr(counted(n, "Umsatz", "Umsätze") + " automatisch zugeordnet"));
}

void BankPageModel::importFile(const QUrl& file) {
  if (file.isEmpty()) return;
  const std::optional<OpenedFile> f = openFile(file);
  if (!f) {
    if (context_)
      context_->toast("Datei kann nicht gelesen werden: " + FileActions().fileName(file), true);
    return;
  }
  importBytes(QByteArray(f->bytes.data(), static_cast<qsizetype>(f->bytes.size())), qstr(f->name));
}

void BankPageModel::importBytes(const QByteArray& bytes, const QString& fileName) {
  importTask(bytes, fileName);
}

// Bytes and name are taken by value because the caller returns at the first co_await, while the
// coroutine still needs them. importing_ turns away a second import as long as the first is being
// read.
QCoro::Task<void> BankPageModel::importTask(QByteArray bytes, QString fileName) {
  if (importing_ || !store()) co_return;
  QPointer<BankPageModel> self(this);
  importing_ = true;
  emit changed();
  struct Outcome {
    StatementRead read;
    std::optional<std::string> refused;
  };
  // The future first: g++ 12 destroys temporaries of a co_await expression twice.
  QFuture<Outcome> reading = QtConcurrent::run([bytes, name = fileName.toStdString()] {
    // Runs on a worker thread and touches nothing but its own copies of the bytes and the name. A
    // format error is carried back as text, so that the toast is raised on the page's side.
    Outcome out;
    try {
      out.read = readStatement(
          std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), name);
    } catch (const FormatError& e) {
      out.refused = e.what();
    }
    return out;
  });
  Outcome outcome = co_await reading;
  if (!self) co_return;  // the page is gone
  // Reset before any of the exits below, so a refused file or a closed store doesn't block the
  // next import. The store is fetched anew because it may have changed during the wait.
  importing_ = false;
  emit changed();
  Store* s = store();
  if (!s) co_return;
  if (outcome.refused) {
    // The file, not the program: the user learns why, the repository stays.
    if (context_) context_->toast(qstr(*outcome.refused), true);
    co_return;
  }
  const StatementRead& read = outcome.read;
  std::int64_t added = 0;
  if (!financeCall(context_, [&] { added = s->importBank(read.transactions); })) co_return;
  if (context_) context_->toast(qstr(importNotice(read, added)), !read.unreadableLines.empty());
}

void BankPageModel::rowAction(const QString& txId, const QString& key) {
  BankTransaction* t = tx(txId);
  // The guard for the helpers below: pickDoc, newExpense, split and ruleFrom dereference tx(txId)
  // without asking again, so call them with an id that was just checked.
  if (!t || t->isMatched()) return;
  if (key == "doc") return pickDoc(txId);
  if (key == "exp") return pickExpense(txId);
  if (key == "new") return newExpense(txId);
  if (key == "split") return split(txId, {});
  if (key == "rule") return ruleFrom(txId);
  if (key == "ignore") {
    Store* s = store();
    financeCall(context_, [&] {
      t->ignored = true;
      s->saveBank(*t);
    });
  }
}

void BankPageModel::quick(const QString& txId, const QString& kind) {
  Store* s = store();
  BankTransaction* t = tx(txId);
  if (!s || !t || t->isMatched()) return;
  if (kind == "split") {
    // Worked out again instead of taken from the row's display, so the dialog opens with the
    // proposal that holds now, or not at all.
    const std::vector<BankAllocation> proposal = splitFor(*t);
    if (!proposal.empty()) split(txId, proposal);
    return;
  }
  const auto& suggestions = suggestionsFor(*t);
  if (suggestions.empty() || suggestions.front().score < kSureScore) return;
  // The suggestion points to the books' constant copy; matching needs the repository's own
  // document, found by its id. Null means it is gone, and then nothing happens.
  SalesDoc* d = s->doc(suggestions.front().doc->id);
  if (d) financeCall(context_, [&] { s->matchBank(*t, *d); });
}

void BankPageModel::pickDoc(const QString& txId) {
  Store* s = store();
  BankTransaction* t = tx(txId);
  const QVariantList entries = docPickerEntries(*s, openDocuments(*s), suggestionsFor(*t));
  // The callback waits in asker_ under the question's id; the signal takes that id to the page,
  // and answer() runs the callback with the reply. Store, payment and document are looked up again
  // there, since they may have changed while the dialog was open.
  Question q = asker_.ask(
      "docPicker", {{"entries", entries}}, [this, txId](bool ok, const QVariantMap& values) {
        Store* s = store();
        BankTransaction* t = tx(txId);
        SalesDoc* d = s ? s->doc(values.value("id").toString().toStdString()) : nullptr;
        if (!ok || !t || !d) return;
        financeCall(context_, [&] { s->matchBank(*t, *d); });
      });
  emit ask(q.id, q.kind, q.content);
}

void BankPageModel::pickExpense(const QString& txId) {
  Question q = asker_.ask(
      "expensePicker", {{"entries", expensePickerEntries(*store())}},
      [this, txId](bool ok, const QVariantMap& values) {
        Store* s = store();
        BankTransaction* t = tx(txId);
        Expense* e = s ? s->expenses.find(values.value("id").toString().toStdString()) : nullptr;
        if (!ok || !t || !e) return;
        financeCall(context_, [&] { s->matchBankExpense(*t, *e); });
      });
  emit ask(q.id, q.kind, q.content);
}

void BankPageModel::newExpense(const QString& txId) {
  Store* s = store();
  BankTransaction* t = tx(txId);
  Expense made = expenseFromPayment(*t);
  const std::string id = made.id;
  // Saving comes first, because matchBankExpense works on the stored expense, found by its id. If
  // either step fails, no editor opens.
  if (!financeCall(context_, [&] {
        s->saveExpense(made);
        s->matchBankExpense(*tx(txId), *s->expenses.find(id));
      }))
    return;
  const Expense* stored = s->expenses.find(id);
  if (!stored) return;
  auto* editor = new ExpenseEditorModel(context_, *stored, {}, this);
  // The callback ignores the answer, because the expense and its match are already saved: closing
  // the editor takes neither of them back.
  Question q = asker_.ask("expense", {{"editor", QVariant::fromValue<QObject*>(editor)}},
                          [editor](bool, const QVariantMap&) { editor->deleteLater(); });
  emit ask(q.id, q.kind, q.content);
}

void BankPageModel::split(const QString& txId, const std::vector<BankAllocation>& initial) {
  auto* dialog = new SplitBankModel(context_, *tx(txId), initial, this);
  Question q = asker_.ask("split", {{"split", QVariant::fromValue<QObject*>(dialog)}},
                          [dialog](bool, const QVariantMap&) { dialog->deleteLater(); });
  emit ask(q.id, q.kind, q.content);
}

void BankPageModel::ruleFrom(const QString& txId) {
  BankTransaction* t = tx(txId);
  const BankRule proposed = BankRule::fromTransaction(
      *t, t->amount.sign() < 0 ? AllocationKind::fee : AllocationKind::account);
  auto* editor = new BankRuleEditorModel(context_, proposed, this);
  Question q = asker_.ask("rule", {{"editor", QVariant::fromValue<QObject*>(editor)}},
                          [this, editor](bool ok, const QVariantMap&) {
                            // deleteLater waits for the event loop, so the editor still exists
                            // when its rule is read on the next line.
                            editor->deleteLater();
                            if (ok) saveBankRule(context_, editor->rule());
                          });
  emit ask(q.id, q.kind, q.content);
}

void BankPageModel::unallocate(const QString& txId) {
  if (!tx(txId)) return;
  Question q = asker_.ask(
      "confirm",
      {{"title", "Zuordnung aufheben?"},
       {"message",
        "Die aus diesem Umsatz erfassten Zahlungen werden bei den Rechnungen und Ausgaben wieder "
        "entfernt."},
       {"ok", "Aufheben"}},
      [this, txId](bool ok, const QVariantMap&) {
        Store* s = store();
        BankTransaction* t = tx(txId);
        if (ok && t) financeCall(context_, [&] { s->unallocateBank(*t); });
      });
  emit ask(q.id, q.kind, q.content);
}

void BankPageModel::fetch(QQuickItem* page) {
  if (screenHooks().fetchAllBanks) screenHooks().fetchAllBanks(page);
}

void BankPageModel::answer(int id, bool confirmed, const QVariantMap& values) {
  if (auto resume = asker_.take(id)) resume(confirmed, values);
}

// ---- SplitBankModel ----

SplitBankModel::SplitBankModel(StoreContext* context, const BankTransaction& transaction,
                               const std::vector<BankAllocation>& initial, QObject* parent)
    : QObject(parent), context_(context), tx_(transaction), rows_(new KeyedRowsModel(this)) {
  for (const BankAllocation& a : initial) parts_.push_back(BankAllocation::fromJson(a.toJson()));
  if (parts_.empty())
    parts_.push_back(BankAllocation{
        .kind = tx_.amount.sign() > 0 ? AllocationKind::document : AllocationKind::expense,
        .amount = tx_.openAmount()});
  // Keys come from a counter and not from the position, so a row keeps its key when one above it
  // is removed, and a new row never takes over an old one's key.
  for (std::size_t i = 0; i < parts_.size(); ++i) keys_.push_back("p" + std::to_string(nextKey_++));
  if (Store* s = store()) {
    Books& books = s->books();
    std::vector<const SalesDoc*> open;
    for (const SalesDoc* d : openDocuments(*s))
      if (d->finalizedAt) open.push_back(d);
    std::stable_sort(open.begin(), open.end(), [](const SalesDoc* a, const SalesDoc* b) {
      return a->number.value_or("") < b->number.value_or("");
    });
    for (const SalesDoc* d : open) {
      const Decimal amount = books.openOf(*d);
      openOfDoc_[d->id] = amount;
      invoices_ << QVariantMap{{"id", qstr(d->id)},
                               {"text", qstr(d->number.value_or("") + " · " + d->buyerName + " · " +
                                             fmtDe(amount) + " €")}};
    }
    for (const Expense& e : s->expenses)
      if (e.open().sign() > 0) {
        openOfExpense_[e.id] = e.open();
        expenses_ << QVariantMap{{"id", qstr(e.id)},
                                 {"text", qstr(e.supplierName + " " + e.documentNumber + " · " +
                                               fmtDe(e.open()) + " €")}};
      }
  }
  // Finds the part through the key's current position, so keys_ and parts_ must stay the same
  // length and in the same order. "Anteil 2" becomes "Anteil 1" once the row above it goes.
  rows_->setRowData([this](const std::string& key) {
    auto it = std::find(keys_.begin(), keys_.end(), key);
    return it == keys_.end() ? QVariantMap()
                             : rowData(static_cast<std::size_t>(it - keys_.begin()));
  });
  rows_->sync(keys_);
}

Store* SplitBankModel::store() const { return context_ ? context_->store() : nullptr; }

QString SplitBankModel::title() const { return qstr("Umsatz aufteilen: " + eur(tx_.amount)); }

QString SplitBankModel::info() const {
  return qstr(dateDe(tx_.date) + " · " + tx_.counterparty + " · " + tx_.purpose);
}

QString SplitBankModel::already() const {
  if (tx_.allocations.empty()) return {};
  return qstr("Bereits zugeordnet: " + eur(tx_.allocated()) + ", offen " + eur(tx_.openAmount()));
}

QVariantList SplitBankModel::kinds() const {
  const bool incoming = tx_.amount.sign() > 0;
  QVariantList out;
  for (const auto& k : kAllocationKinds) {
    if (incoming && k.value == AllocationKind::expense) continue;
    if (!incoming && k.value == AllocationKind::document) continue;
    out << QVariantMap{{"name", qstr(k.name)}, {"label", qstr(k.label)}};
  }
  return out;
}

// What the parts leave of the open amount, with the payment's sign: -100 open and one part of -60
// gives -40. It turns to the other sign when the parts exceed the open amount.
Decimal SplitBankModel::rest() const {
  Decimal sum;
  for (const BankAllocation& a : parts_) sum += a.amount;
  return tx_.openAmount() - sum;
}

QString SplitBankModel::restText() const {
  const Decimal r = rest();
  return r.isZero() ? QString("vollständig aufgeteilt") : qstr("Rest " + eur(r) + " bleibt offen");
}

QVariantMap SplitBankModel::rowData(std::size_t i) const {
  const BankAllocation& a = parts_[i];
  const bool other = a.kind != AllocationKind::document && a.kind != AllocationKind::expense;
  return {{"label", qstr("Anteil " + std::to_string(i + 1))},
          {"kind", qstr(name(a.kind))},
          {"docId", qstr(a.docId.value_or(""))},
          {"expenseId", qstr(a.expenseId.value_or(""))},
          {"account", qstr(a.account)},
          {"note", qstr(a.note)},
          {"amount", qstr(a.amount.toString())},
          {"showDoc", a.kind == AllocationKind::document},
          {"showExpense", a.kind == AllocationKind::expense},
          {"showAccount", a.kind == AllocationKind::account},
          {"showNote", other}};
}

void SplitBankModel::reload() {
  rows_->sync(keys_);
  emit changed();
}

void SplitBankModel::setKind(int row, const QString& kind) {
  if (!valid(row)) return;
  AllocationKind k;
  try {
    k = allocationKindFromName(kind.toStdString());
  } catch (const std::exception&) {
    return;
  }
  BankAllocation& a = parts_[static_cast<std::size_t>(row)];
  if (a.kind == k) return;
  // A link to a document or expense belongs to the old kind and must not be saved with the new
  // one, so both are cleared. The amount stays. An unknown kind name has already returned above.
  a.kind = k;
  a.docId.reset();
  a.expenseId.reset();
  reload();
}

void SplitBankModel::setDoc(int row, const QString& docId) {
  auto it = openOfDoc_.find(docId.toStdString());
  if (!valid(row) || it == openOfDoc_.end()) return;
  BankAllocation& a = parts_[static_cast<std::size_t>(row)];
  a.docId = it->first;
  // The row may take its own amount plus the rest, but no more than the invoice has open. With 100
  // open, parts of 60 and 40 and an invoice of 25 chosen for the second, it becomes min(25, 40 +
  // 0) = 25 and leaves 15.
  a.amount = std::min(it->second, a.amount + rest());
  reload();
}

void SplitBankModel::setExpense(int row, const QString& expenseId) {
  auto it = openOfExpense_.find(expenseId.toStdString());
  if (!valid(row) || it == openOfExpense_.end()) return;
  BankAllocation& a = parts_[static_cast<std::size_t>(row)];
  a.expenseId = it->first;
  // The same limit with the signs turned: parts of an outgoing payment are negative, the expense's
  // open amount is positive. A part of -100 and an expense of 70 give max(-70, -100 + 0) = -70, so
  // -30 stays open.
  a.amount = std::max(-it->second, a.amount + rest());
  reload();
}

void SplitBankModel::setAmount(int row, const QString& value) {
  if (!valid(row)) return;
  Decimal d;
  // Text that is not a number counts as zero, so the rest shows the share as still open instead of
  // keeping the earlier amount.
  if (!Decimal::tryParse(value.toStdString(), d)) d = Decimal();
  parts_[static_cast<std::size_t>(row)].amount = d;
  reload();
}

void SplitBankModel::setAccount(int row, const QString& text) {
  // No reload here or in setNote, as neither text enters the rest or decides which fields a row
  // shows.
  if (valid(row)) parts_[static_cast<std::size_t>(row)].account = text.trimmed().toStdString();
}

void SplitBankModel::setNote(int row, const QString& text) {
  if (valid(row)) parts_[static_cast<std::size_t>(row)].note = text.toStdString();
}

void SplitBankModel::addRow() {
  parts_.push_back(BankAllocation{
      .kind = tx_.amount.sign() > 0 ? AllocationKind::document : AllocationKind::expense,
      .amount = rest()});
  keys_.push_back("p" + std::to_string(nextKey_++));
  reload();
}

void SplitBankModel::removeRow(int row) {
  // At least one part stays. Below, both lists lose the same position, which keeps each key with
  // its part.
  if (!valid(row) || parts_.size() < 2) return;
  parts_.erase(parts_.begin() + row);
  keys_.erase(keys_.begin() + row);
  reload();
}

bool SplitBankModel::save() {
  Store* s = store();
  if (!s) return false;
  errors_.clear();
  // Looked up by id at the time of saving, since the payment may have gone while the dialog was
  // open. Messages land in errors_, emptied above so that those of an earlier try don't linger.
  BankTransaction* t = s->bankTx.find(tx_.id);
  bool ok = false;
  if (!t)
    errors_ << "Der Bankumsatz ist nicht mehr gespeichert.";
  else
    ok = financeCall(
        context_, [&] { s->allocateBank(*t, parts_); }, &errors_);
  emit changed();
  return ok;
}

}  // namespace korvane::ui
