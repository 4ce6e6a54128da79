#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mervask/src/api/value.h"

namespace korvane::mervask {

// A stored record; never changes after it is made. A deletion marker says
// that its key is gone.
struct ImmutableMervaskRecord {
  Key key;
  Json value;  // null for a deletion marker
  bool deleted = false;
  std::int64_t revision = 0;

  // A live record or a marker with the next number of the process-wide revision counter.
  static std::shared_ptr<const ImmutableMervaskRecord> make(Key key, Json value);
  static std::shared_ptr<const ImmutableMervaskRecord> makeDeleted(Key key);
  // The record of one line's row map; the state errors of a line without key or value.
  static std::shared_ptr<const ImmutableMervaskRecord> fromDatabaseRowMap(Json&& map,
                                                                          std::string& store);
  // The parts of one line's row map, read apart from making the record, so
  // that lines can be read on other threads while the revisions still follow
  // the file; the same state errors as above.
  struct Row {
    std::string store;
    std::optional<Key> key;
    Json value;
    bool deleted = false;
  };
  static Row rowOfDatabaseRowMap(Json&& map);
  static std::shared_ptr<const ImmutableMervaskRecord> fromRow(Row&& row);
  // {"key", "deleted" (only for a deletion), "store" (only outside the main store),
  // "value" (only when live)}
  Json toDatabaseRowMap(const std::string& store) const;
  std::string debugText(const std::string& store) const;
};

using RecordPtr = std::shared_ptr<const ImmutableMervaskRecord>;

// The value of a record as shared, read-only data.
inline ValuePtr valueOf(const RecordPtr& r) { return ValuePtr(r, &r->value); }

// A field path: one part when enclosed in backticks, else split at every ".".
std::vector<std::string> getFieldParts(const std::string& field);
// Reads a list index as the engine does: decimal with sign and blanks, or "0x" hex; else -1.
std::int64_t parseListIndex(const std::string& part);
// The value at a field path of a record ("_key" is not handled here); null when none.
// walkedList, when given, is set when the walk passed through a list.
const Json* getPartsMapRawValue(const Json& value, const std::vector<std::string>& parts,
                                bool* walkedList = nullptr);

// What a filter sees: the stored value itself, without copying.
class MervaskRecordRawSnapshot {
 public:
  explicit MervaskRecordRawSnapshot(const ImmutableMervaskRecord& r) : record_(&r) {}
  const Key& key() const { return record_->key; }
  const Json& value() const { return record_->value; }
  // "_key" gives the key, "_value" the value, other fields by path; none when absent.
  std::optional<Json> getRawValue(const std::string& field) const;

 private:
  const ImmutableMervaskRecord* record_;
};

// What callers receive: the key and a read-only value that stays valid as
// long as the snapshot is held.
class MervaskRecordSnapshot {
 public:
  MervaskRecordSnapshot(std::string store, RecordPtr record)
      : store_(std::move(store)), record_(std::move(record)) {}
  const std::string& storeName() const { return store_; }
  const Key& key() const { return record_->key; }
  const Json& value() const { return record_->value; }
  ValuePtr valuePtr() const { return valueOf(record_); }
  std::optional<Json> getValue(const std::string& field) const;
  std::string debugText() const;

 private:
  std::string store_;
  RecordPtr record_;
};

}  // namespace korvane::mervask
