#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mervask/src/api/finder.h"
#include "mervask/src/api/record.h"
#include "mervask/src/api/transaction.h"
#include "mervask/src/api/value.h"

namespace korvane::mervask {

class MervaskDatabase;
class RecordRef;

// What kind of key `add` generates for a store.
enum class KeyKind { integer, text, any };

// Names a store. Equal by name.
class StoreRef {
 public:
  explicit StoreRef(std::string name, KeyKind keyKind = KeyKind::any)
      : name_(std::move(name)), keyKind_(keyKind) {}

  const std::string& name() const { return name_; }
  KeyKind keyKind() const { return keyKind_; }
  RecordRef record(Key key) const;
  bool operator==(const StoreRef& o) const { return name_ == o.name_; }
  std::string debugText() const { return "Store(" + name_ + ")"; }

  std::vector<MervaskRecordSnapshot> find(DatabaseClient client, const Finder& finder = {}) const;
  std::int64_t count(DatabaseClient client) const;
  // Stores the value under a new key and gives the key.
  Key add(DatabaseClient client, const Json& value) const;
  // Deletes every record; gives their number. The store stays, empty.
  std::int64_t delete_(DatabaseClient client) const;

 private:
  std::string name_;
  KeyKind keyKind_;
};

inline StoreRef mainStoreRef() { return StoreRef("_main"); }

struct StoreFactory {
  KeyKind keyKind;
  StoreRef store(std::string name) const { return StoreRef(std::move(name), keyKind); }
};
inline constexpr StoreFactory intMapStoreFactory{KeyKind::integer};
inline constexpr StoreFactory stringMapStoreFactory{KeyKind::text};

// Names one record of a store.
class RecordRef {
 public:
  RecordRef(StoreRef store, Key key) : store_(std::move(store)), key_(std::move(key)) {}
  const StoreRef& store() const { return store_; }
  const Key& key() const { return key_; }
  bool operator==(const RecordRef& o) const { return store_ == o.store_ && key_ == o.key_; }
  std::string debugText() const { return "Record(" + store_.name() + ", " + key_.text() + ")"; }

  // The value, read only; null when there is no live record.
  ValuePtr get(DatabaseClient client) const;
  std::optional<MervaskRecordSnapshot> getSnapshot(DatabaseClient client) const;
  // The record now holds exactly a copy of this value; gives the stored value.
  ValuePtr put(DatabaseClient client, const Json& value) const;
  // The key when a live record was deleted, none when there was none.
  std::optional<Key> delete_(DatabaseClient client) const;

 private:
  StoreRef store_;
  Key key_;
};

// 20 characters, ordered by creation time when compared as texts.
class PushIdGenerator {
 public:
  static std::string generatePushChildName();
};

// One store of a database: the committed records in key order and, while a
// transaction writes to it, that transaction's records.
class MervaskStore {
 public:
  // The column of a field path over currentRecords(). It is built at the
  // second search that asks for it since the last change, so that a single
  // search costs no more than reading the records.
  // Null when the column would not belong to the list `over`.
  std::shared_ptr<const FieldColumn> column(
      const std::string& field, const std::shared_ptr<const std::vector<RecordPtr>>& over) const;

  MervaskStore(MervaskDatabase* db, StoreRef ref) : db_(db), ref_(std::move(ref)) {}

  const StoreRef& ref() const { return ref_; }
  const std::string& name() const { return ref_.name(); }
  std::int64_t highestIntKey() const { return highestIntKey_; }
  std::size_t committedCount() const { return recordsByKey_.size(); }
  // How many committed records have been applied to the store since it was
  // made: a caller that keeps something derived from the records sees from
  // it whether anyone else wrote since.
  std::uint64_t changeCount() const { return changeCount_; }

  // Committed records in key order; built once after each change and shared
  // by every search until the next.
  std::shared_ptr<const std::vector<RecordPtr>> currentRecords() const;

  RecordPtr txnGetRawImmutableRecordSync(std::int64_t txnId, const Key& key) const;
  RecordPtr txnGetImmutableRecordSync(std::int64_t txnId, const Key& key) const;
  bool txnRecordExistsSync(std::int64_t txnId, const Key& key) const {
    return txnGetImmutableRecordSync(txnId, key) != nullptr;
  }
  bool txnContainsKey(const Key& key) const { return recordsByKey_.count(key) > 0; }
  std::int64_t txnCount(std::int64_t txnId) const;

  ValuePtr txnPut(std::int64_t txnId, const Json& value, const Key& key);
  Key txnAdd(std::int64_t txnId, const Json& value);
  std::optional<Key> txnDelete(std::int64_t txnId, const Key& key);
  std::vector<std::optional<Key>> txnDeleteAll(std::int64_t txnId, const std::vector<Key>& keys);
  std::vector<Key> txnClear(std::int64_t txnId);
  Key txnGenerateUniqueKey(std::int64_t txnId);
  std::vector<RecordPtr> txnFindRecords(std::int64_t txnId, const Finder* finder) const;

  // A record read from the file at open.
  void loadRecord(RecordPtr record);
  // Applies one committed record; true when the key held a committed record before.
  bool setRecordInMemory(const RecordPtr& record);

  // The running transaction's records, in the order of first write.
  const std::vector<RecordPtr>& txnRecords() const { return txnRecords_; }
  // The file line of each, made from the value put; empty where it is still to make.
  std::vector<std::string>& txnLines() { return txnLines_; }
  void txnDrop();

  Json toJson() const;

 private:
  bool txnActive(std::int64_t txnId) const;
  void txnPutRecordSync(std::int64_t txnId, RecordPtr record, std::string line = {});

  MervaskDatabase* db_;
  StoreRef ref_;
  std::int64_t highestIntKey_ = 0;
  std::uint64_t changeCount_ = 0;
  std::map<Key, RecordPtr, KeyLess> recordsByKey_;
  mutable std::shared_ptr<const std::vector<RecordPtr>> currentRecords_;
  mutable std::map<std::string, std::shared_ptr<const FieldColumn>> columns_;
  mutable std::map<std::string, int> columnRequests_;
  std::vector<RecordPtr> txnRecords_;
  std::vector<std::string> txnLines_;
  std::map<Key, std::size_t, KeyLess> txnIndex_;
};

}  // namespace korvane::mervask
