#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mervask/src/api/value.h"

namespace korvane::mervask {

// A stored record; never changes after it is made. A deletion marker says
// that its key is gone. The value is held packed (a tenth of its tree) and
// unpacked for each reader.
struct ImmutableMervaskRecord {
  Key key;
  std::string packed;  // empty for a deletion marker
  bool deleted = false;
  std::int64_t revision = 0;

  // The value, unpacked anew; null for a deletion marker.
  Json value() const;
  // The value at a field path, unpacked alone; none where there is none.
  std::optional<Json> field(const std::vector<std::string>& parts,
                            bool* walkedList = nullptr) const;
  // The same, where an index outside its list finds nothing.
  std::optional<Json> listedField(const std::vector<std::string>& parts) const;

  // A live record or a marker with the next number of the process-wide revision counter.
  static std::shared_ptr<const ImmutableMervaskRecord> make(Key key, const Json& value);
  static std::shared_ptr<const ImmutableMervaskRecord> makeDeleted(Key key);
  // The same of a value packed already (packValue).
  static std::shared_ptr<const ImmutableMervaskRecord> makePacked(Key key, std::string packed);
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
    std::string packed;  // the value packed, when the reader did it already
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

// The value of a record as shared, read-only data, unpacked anew.
inline ValuePtr valueOf(const RecordPtr& r) { return std::make_shared<const Json>(r->value()); }

// A field path: one part when enclosed in backticks, else split at every ".".
std::vector<std::string> getFieldParts(const std::string& field);
// Reads a list index as the engine does: decimal with sign and blanks, or "0x" hex; else -1.
std::int64_t parseListIndex(const std::string& part);
// The value at a field path of a record ("_key" is not handled here); null when none.
// walkedList, when given, is set when the walk passed through a list.
const Json* getPartsMapRawValue(const Json& value, const std::vector<std::string>& parts,
                                bool* walkedList = nullptr);

// What a filter sees: the stored record, its value unpacked only when asked.
class MervaskRecordRawSnapshot {
 public:
  explicit MervaskRecordRawSnapshot(const ImmutableMervaskRecord& r) : record_(&r) {}
  const ImmutableMervaskRecord& record() const { return *record_; }
  const Key& key() const { return record_->key; }
  const Json& value() const;
  // "_key" gives the key, "_value" the value, other fields by path; none when absent.
  std::optional<Json> getRawValue(const std::string& field) const;

 private:
  const ImmutableMervaskRecord* record_;
  mutable std::optional<Json> value_;
};

// What callers receive: the key and a read-only value that stays valid as
// long as the snapshot is held. The value is unpacked at the first call of
// value() and kept with the snapshot; a caller going through many records
// once takes valuePtr(), which keeps nothing.
class MervaskRecordSnapshot {
 public:
  MervaskRecordSnapshot(std::string store, RecordPtr record)
      : store_(std::move(store)), record_(std::move(record)) {}
  const std::string& storeName() const { return store_; }
  const Key& key() const { return record_->key; }
  const Json& value() const;
  ValuePtr valuePtr() const { return value_ ? value_ : valueOf(record_); }
  std::optional<Json> getValue(const std::string& field) const;
  std::string debugText() const;

 private:
  std::string store_;
  RecordPtr record_;
  mutable ValuePtr value_;
};

}  // namespace korvane::mervask
