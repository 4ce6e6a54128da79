/*
 * Carries reads and writes from StoreRef and RecordRef to the MervaskStore of the client's
 * database. Writes run inside inTransaction and collect in the store's transaction records, which
 * lie over the committed map: lookups, counts and searches consult them first, and a deletion
 * marker there hides a committed record. setRecordInMemory puts a committed record into the map
 * and throws away the list and columns derived from it, while txnDrop empties the transaction
 * side. Searches hold shared pointers to the list and columns they use, so both outlast such a
 * change.
 */
#include "mervask/src/api/store.h"

#include <array>
#include <chrono>
#include <random>

#include "mervask/src/api/cooperator.h"
#include "mervask/src/api/database.h"

namespace korvane::mervask {

RecordRef StoreRef::record(Key key) const { return RecordRef(*this, std::move(key)); }

std::vector<MervaskRecordSnapshot> StoreRef::find(DatabaseClient client,
                                                  const Finder& finder) const {
  MervaskStore& store = client.database().getMervaskStore(*this);
  std::vector<MervaskRecordSnapshot> out;
  for (auto& r : store.txnFindRecords(client.txnId(), &finder))
    out.emplace_back(name_, std::move(r));
  return out;
}

std::int64_t StoreRef::count(DatabaseClient client) const {
  return client.database().getMervaskStore(*this).txnCount(client.txnId());
}

Key StoreRef::add(DatabaseClient client, const Json& value) const {
  // Called before inTransaction, so an exception from it leaves before anything is written.
  client.database().sanitizeInputValue(value);
  return inTransaction(client, [&](MervaskTransaction& txn) {
    return txn.database().getMervaskStore(*this).txnAdd(txn.id(), value);
  });
}

std::int64_t StoreRef::delete_(DatabaseClient client) const {
  return inTransaction(client, [&](MervaskTransaction& txn) {
    // txnClear gives the keys it really deleted, so records already gone within the transaction
    // are not counted.
    return static_cast<std::int64_t>(
        txn.database().getMervaskStore(*this).txnClear(txn.id()).size());
  });
}

ValuePtr RecordRef::get(DatabaseClient client) const {
  auto r =
      client.database().getMervaskStore(store_).txnGetImmutableRecordSync(client.txnId(), key_);
  return r ? valueOf(r) : nullptr;
}

std::optional<MervaskRecordSnapshot> RecordRef::getSnapshot(DatabaseClient client) const {
  auto r =
      client.database().getMervaskStore(store_).txnGetImmutableRecordSync(client.txnId(), key_);
  if (!r) return std::nullopt;
  return MervaskRecordSnapshot(store_.name(), std::move(r));
}

ValuePtr RecordRef::put(DatabaseClient client, const Json& value) const {
  client.database().sanitizeInputValue(value);
  // A text key is wrapped as Json to pass through the same call as the value; integer keys skip
  // it.
  if (key_.isText()) client.database().sanitizeInputValue(Json(key_.asText()));
  return inTransaction(client, [&](MervaskTransaction& txn) {
    return txn.database().getMervaskStore(store_).txnPut(txn.id(), value, key_);
  });
}

std::optional<Key> RecordRef::delete_(DatabaseClient client) const {
  return inTransaction(client, [&](MervaskTransaction& txn) {
    return txn.database().getMervaskStore(store_).txnDelete(txn.id(), key_);
  });
}

namespace {

// The 64 characters stand in ascending ASCII order, so comparing two ids as texts compares their
// digits.
constexpr char pushChars[] = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";

}  // namespace

// An id is 8 base-64 digits of the time in milliseconds, then 12 random digits. The statics carry
// the last time and digits from call to call, whichever store asks.
std::string PushIdGenerator::generatePushChildName() {
  static std::optional<std::int64_t> lastTimeMillis;
  static std::array<int, 12> lastRandChars{};
  static std::mt19937_64 random{std::random_device{}()};
  std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  const bool duplicateTime = lastTimeMillis && *lastTimeMillis == now;
  lastTimeMillis = now;
  std::string id(20, ' ');
  // Filled from the right, so that the highest digit comes first. A time of 130 is 2 * 64 + 2 and
  // gives "------11", as pushChars[2] is '1' and zero is written '-'.
  for (int i = 7; i >= 0; --i) {
    id[i] = pushChars[now % 64];
    now /= 64;
  }
  if (!duplicateTime) {
    std::uniform_int_distribution<int> digit(0, 63);
    for (int& c : lastRandChars) c = digit(random);
  } else {
    // Within the same millisecond the last digits count up by one as a base-64 number, which keeps
    // the ids distinct and rising: an ending of 7, 63, 63 becomes 8, 0, 0.
    int i = 11;
    for (; i >= 0 && lastRandChars[i] == 63; --i) lastRandChars[i] = 0;
    if (i >= 0) ++lastRandChars[i];
  }
  for (int i = 0; i < 12; ++i) id[8 + i] = pushChars[lastRandChars[i]];
  return id;
}

// The map is walked in key order, so the list needs no sort. A caller keeps its own list when
// setRecordInMemory resets the member.
std::shared_ptr<const std::vector<RecordPtr>> MervaskStore::currentRecords() const {
  if (!currentRecords_) {
    auto list = std::make_shared<std::vector<RecordPtr>>();
    list->reserve(recordsByKey_.size());
    for (const auto& [k, r] : recordsByKey_) list->push_back(r);
    currentRecords_ = std::move(list);
  }
  return currentRecords_;
}

std::shared_ptr<const FieldColumn> MervaskStore::column(
    const std::string& field, const std::shared_ptr<const std::vector<RecordPtr>>& over) const {
  // A search that paused while the store changed keeps to the list it started with.
  const auto current = currentRecords();
  // Compares the pointers, not the contents: positions in a column mean something only for the
  // very list it was built from.
  if (current != over) return nullptr;
  auto it = columns_.find(field);
  if (it != columns_.end()) return it->second;
  // The first request only counts and gives null, and the caller reads the records instead; the
  // second builds the column. Any change to the store clears the count.
  if (++columnRequests_[field] < 2) return nullptr;
  const auto parts = getFieldParts(field);
  auto c = std::make_shared<FieldColumn>();
  // Keeps the list, and with it the records, alive as long as the column.
  c->source = current;
  c->fields.reserve(current->size());
  c->walkedList.reserve(current->size());
  for (const auto& r : *current) {
    bool walkedList = false;
    c->fields.push_back(sortFieldOf(*r, field, parts, &walkedList));
    c->walkedList.push_back(walkedList ? 1 : 0);
  }
  columns_.emplace(field, c);
  return c;
}

namespace {

// The columns one search uses, held for its whole run.
class SearchColumns : public FieldColumns {
 public:
  SearchColumns(const MervaskStore& store, std::shared_ptr<const std::vector<RecordPtr>> over)
      : store_(store), over_(std::move(over)) {}
  const FieldColumn* column(const std::string& field) const override {
    // A null answer is kept too, so one search counts as one request per field however many
    // records ask, and a field does not switch to a column halfway through.
    for (const auto& [name, c] : held_) {
      if (name == field) return c.get();
    }
    // The raw pointer given out stays valid when held_ grows or the store clears its columns,
    // because held_ shares ownership of the column itself.
    held_.emplace_back(field, store_.column(field, over_));
    return held_.back().second.get();
  }

 private:
  const MervaskStore& store_;
  std::shared_ptr<const std::vector<RecordPtr>> over_;
  mutable std::vector<std::pair<std::string, std::shared_ptr<const FieldColumn>>> held_;
};

}  // namespace

// True only when this is the running transaction and it has written to this store; id 0 means no
// transaction.
bool MervaskStore::txnActive(std::int64_t txnId) const {
  return txnId != 0 && txnId == db_->currentTransactionId() && !txnIndex_.empty();
}

// The transaction's own record wins over the committed one. Deletion markers are returned as they
// are, so callers must test deleted.
RecordPtr MervaskStore::txnGetRawImmutableRecordSync(std::int64_t txnId, const Key& key) const {
  db_->checkTransaction(txnId);
  if (txnActive(txnId)) {
    auto it = txnIndex_.find(key);
    if (it != txnIndex_.end()) return txnRecords_[it->second];
  }
  auto it = recordsByKey_.find(key);
  return it == recordsByKey_.end() ? nullptr : it->second;
}

RecordPtr MervaskStore::txnGetImmutableRecordSync(std::int64_t txnId, const Key& key) const {
  auto r = txnGetRawImmutableRecordSync(txnId, key);
  return (r && !r->deleted) ? r : nullptr;
}

// Starts from the committed number and corrects it by the transaction's records. With 10
// committed, one deleted, one overwritten and two new ones give 11; a record both added and
// deleted in the transaction changes nothing.
std::int64_t MervaskStore::txnCount(std::int64_t txnId) const {
  auto n = static_cast<std::int64_t>(recordsByKey_.size());
  if (txnActive(txnId)) {
    for (const auto& r : txnRecords_) {
      const bool held = recordsByKey_.count(r->key) > 0;
      if (held && r->deleted) --n;
      if (!held && !r->deleted) ++n;
    }
  }
  return n;
}

// txnRecords_ and txnLines_ run in parallel and txnIndex_ gives the position of a key in both. A
// second write to a key reuses its slot, which keeps the order of first write. The line is
// replaced along with the record, so a deletion after a put leaves an empty line and not that of
// the old value.
void MervaskStore::txnPutRecordSync(std::int64_t txnId, RecordPtr record, std::string line) {
  if (record->key.isInt() && record->key.asInt() > highestIntKey_)
    highestIntKey_ = record->key.asInt();
  db_->checkTransaction(txnId);
  if (txnId == 0) throw StateError("A write needs a transaction");
  auto it = txnIndex_.find(record->key);
  if (it != txnIndex_.end()) {
    txnRecords_[it->second] = std::move(record);
    txnLines_[it->second] = std::move(line);
  } else {
    // Must come before the push: the present size is the new position, and record is moved from in
    // the next step.
    txnIndex_.emplace(record->key, txnRecords_.size());
    txnRecords_.push_back(std::move(record));
    txnLines_.push_back(std::move(line));
  }
}

ValuePtr MervaskStore::txnPut(std::int64_t txnId, const Json& value, const Key& key) {
  // The line is written from the value at hand: the commit need not unpack it.
  auto record = ImmutableMervaskRecord::make(key, value);
  std::string line = db_->encodeRecordLine(key, &value, name());
  txnPutRecordSync(txnId, std::move(record), std::move(line));
  // Reached only when record, line and index agree, so whatever runs during the pause finds the
  // write complete.
  globalCooperator().cooperate();
  // Packing gives back exactly what went in.
  return std::make_shared<const Json>(value);
}

Key MervaskStore::txnAdd(std::int64_t txnId, const Json& value) {
  Key key = txnGenerateUniqueKey(txnId);
  txnPut(txnId, value, key);
  return key;
}

std::optional<Key> MervaskStore::txnDelete(std::int64_t txnId, const Key& key) {
  auto old = txnGetRawImmutableRecordSync(txnId, key);
  // Nothing is written for a missing or already deleted key, so no needless marker arises.
  if (!old || old->deleted) return std::nullopt;
  txnPutRecordSync(txnId, ImmutableMervaskRecord::makeDeleted(key));
  globalCooperator().cooperate();
  return key;
}

// The results match keys by position, with none where there was no live record. Lookups all come
// before the first marker is written, so a key given twice is reported twice; its second marker
// just takes the slot of the first.
std::vector<std::optional<Key>> MervaskStore::txnDeleteAll(std::int64_t txnId,
                                                           const std::vector<Key>& keys) {
  std::vector<std::optional<Key>> results;
  std::vector<RecordPtr> markers;
  for (const auto& key : keys) {
    globalCooperator().cooperate();
    auto old = txnGetRawImmutableRecordSync(txnId, key);
    if (!old || old->deleted) {
      results.emplace_back(std::nullopt);
      continue;
    }
    markers.push_back(ImmutableMervaskRecord::makeDeleted(key));
    results.emplace_back(key);
  }
  // No cooperate call between these writes: the markers go in as one block.
  for (auto& m : markers) txnPutRecordSync(txnId, std::move(m));
  globalCooperator().cooperate();
  return results;
}

std::vector<Key> MervaskStore::txnClear(std::int64_t txnId) {
  std::vector<Key> keys;
  std::map<Key, bool, KeyLess> seen;
  if (txnActive(txnId)) {
    // Keys are copied out first because txnDeleteAll changes txnRecords_. Keys deleted earlier in
    // the transaction are listed as well, but come back as none and are left out below.
    for (const auto& r : txnRecords_) {
      keys.push_back(r->key);
      seen.emplace(r->key, true);
    }
  }
  for (const auto& [k, r] : recordsByKey_) {
    if (!seen.count(k)) keys.push_back(k);
  }
  std::vector<Key> deleted;
  for (auto& k : txnDeleteAll(txnId, keys)) {
    if (k) deleted.push_back(std::move(*k));
  }
  return deleted;
}

Key MervaskStore::txnGenerateUniqueKey(std::int64_t txnId) {
  for (;;) {
    // Checked before the increment, which would overflow. KeyKind::any gets integer keys like
    // KeyKind::integer, starting at 1 in a store that has seen no higher key.
    if (ref_.keyKind() != KeyKind::text && highestIntKey_ == INT64_MAX)
      throw StateError("key space exhausted");
    Key key = ref_.keyKind() == KeyKind::text ? Key(PushIdGenerator::generatePushChildName())
                                              : Key(++highestIntKey_);
    if (!txnRecordExistsSync(txnId, key)) return key;
  }
}

// Takes the transaction's matching records first, then the committed ones it has not touched.
// Without sort orders the two are merged by key through preordered; with sort orders sortRecords
// settles the order, so the merge is left out.
std::vector<RecordPtr> MervaskStore::txnFindRecords(std::int64_t txnId,
                                                    const Finder* finder) const {
  Cooperator& coop = globalCooperator();
  const bool sorted = finder && !finder->sortOrders.empty();
  const bool inTxn = txnActive(txnId);
  const Filter* filter = finder && finder->filter ? &*finder->filter : nullptr;
  constexpr std::size_t notCommitted = static_cast<std::size_t>(-1);
  std::vector<RecordPtr> results;
  // Runs parallel to results and is filled only on the path that pushes straight to results, which
  // is the one that sorting uses.
  std::vector<std::size_t> positions;  // of each result in currentRecords, for the columns
  std::map<Key, RecordPtr, KeyLess> preordered;
  auto add = [&](const RecordPtr& r, std::size_t position) {
    if (inTxn && !sorted) {
      preordered.emplace(r->key, r);
    } else {
      results.push_back(r);
      positions.push_back(position);
    }
  };
  if (inTxn) {
    for (const auto& r : txnRecords_) {
      coop.cooperateSometimes();
      if (!r->deleted && finderMatchesFilterAndBoundaries(finder, *r)) add(r, notCommitted);
    }
  }
  // Committed records come in key order; only a transaction's own records need merging.
  const auto current = currentRecords();
  SearchColumns columns(*this, current);
  for (std::size_t i = 0; i < current->size(); ++i) {
    coop.cooperateSometimes();
    const RecordPtr& r = (*current)[i];
    // The transaction's version, live or marker, was already dealt with above; taking the
    // committed one too would give the key twice or bring back a deleted record.
    if (inTxn && txnIndex_.count(r->key)) continue;
    if (!filter || filter->matchesAt(MervaskRecordRawSnapshot(*r), columns, i)) add(r, i);
  }
  if (inTxn && !sorted) {
    for (auto& [k, r] : preordered) results.push_back(std::move(r));
  }
  if (sorted) {
    const auto& orders = finder->sortOrders;
    std::vector<const FieldColumn*> cols;
    for (const auto& o : orders) {
      // The key and the whole value never go through a column; a null entry makes sortRecords read
      // them from the record.
      cols.push_back(o.field == "_key" || o.field == "_value" ? nullptr : columns.column(o.field));
    }
    sortRecords(results, orders, [&](std::size_t i, std::size_t j) -> const SortField* {
      // Columns cover committed records only, so a record of the transaction has no position and
      // is read directly.
      if (!cols[j] || positions[i] == notCommitted) return nullptr;
      return &cols[j]->fields[positions[i]];
    });
  }
  return results;
}

void MervaskStore::loadRecord(RecordPtr record) {
  // Markers count as well: a file with key 7 and its later deletion still makes 8 the next
  // generated key.
  if (record->key.isInt() && record->key.asInt() > highestIntKey_)
    highestIntKey_ = record->key.asInt();
  setRecordInMemory(record);
}

// Everything derived from the map is dropped on each call, even when a marker finds nothing to
// erase, and changeCount_ rises just the same.
bool MervaskStore::setRecordInMemory(const RecordPtr& record) {
  ++changeCount_;
  currentRecords_.reset();
  columns_.clear();
  columnRequests_.clear();
  if (record->deleted) return recordsByKey_.erase(record->key) > 0;
  auto [it, inserted] = recordsByKey_.insert_or_assign(record->key, record);
  return !inserted;
}

// All three are cleared together since the index holds positions in the other two; the empty index
// also makes txnActive false. highestIntKey_ is not lowered, so integer keys handed out in a
// dropped transaction are not generated again.
void MervaskStore::txnDrop() {
  txnRecords_.clear();
  txnLines_.clear();
  txnIndex_.clear();
}

Json MervaskStore::toJson() const {
  // Counts committed records only, without the writes of a running transaction.
  return Json::object({{"name", name()}, {"count", recordsByKey_.size()}});
}

}  // namespace korvane::mervask
