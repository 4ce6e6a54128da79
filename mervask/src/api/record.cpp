/*
 * Keeps each record's value as packed bytes and unpacks it whole or one field at a time. A
 * database row map is first checked into a Row, then made into a record by makePacked or
 * makeDeleted, which draw revisions from one process-wide counter. Field names are split into
 * parts before the walk, and the snapshots at the end answer from the record they hold, keeping
 * the full tree once it is asked for.
 */
#include "mervask/src/api/record.h"

#include <atomic>
#include <cstdlib>

#include "mervask/src/api/exception.h"
#include "mervask/src/api/packed_value.h"
#include "mervask/src/io/json_text.h"

namespace korvane::mervask {

namespace {

std::atomic<std::int64_t> revisionCounter{0};

// Invalid UTF-8 is replaced instead of throwing, so building an error message cannot itself fail
// on bad text.
std::string dumpLoose(const Json& v) {
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The two reserved names are tested before the split, so a map's own "_value" key is reached only
// as `_value` in backticks. A stored null field reads as absent, while "_value" of a deleted
// record gives a JSON null.
std::optional<Json> fieldOf(const ImmutableMervaskRecord& r, const std::string& field) {
  if (field == "_key") return r.key.toJson();
  if (field == "_value") return r.value();
  auto v = r.field(getFieldParts(field));
  if (v && v->is_null()) return std::nullopt;
  return v;
}

}  // namespace

// A deleted record has no packed bytes, and unpacking an empty string would throw a StateError.
Json ImmutableMervaskRecord::value() const { return deleted ? Json() : unpackValue(packed); }

std::optional<Json> ImmutableMervaskRecord::field(const std::vector<std::string>& parts,
                                                  bool* walkedList) const {
  if (deleted) return std::nullopt;
  return unpackField(packed, parts, walkedList);
}

// With three items in tags, "tags.9" finds nothing here, where field() answers with the list
// itself.
std::optional<Json> ImmutableMervaskRecord::listedField(
    const std::vector<std::string>& parts) const {
  if (deleted) return std::nullopt;
  return unpackListedField(packed, parts);
}

RecordPtr ImmutableMervaskRecord::make(Key key, const Json& value) {
  return makePacked(std::move(key), packValue(value));
}

RecordPtr ImmutableMervaskRecord::makePacked(Key key, std::string packed) {
  return std::make_shared<ImmutableMervaskRecord>(
      ImmutableMervaskRecord{std::move(key), std::move(packed), false, ++revisionCounter});
}

RecordPtr ImmutableMervaskRecord::makeDeleted(Key key) {
  return std::make_shared<ImmutableMervaskRecord>(
      ImmutableMervaskRecord{std::move(key), std::string(), true, ++revisionCounter});
}

RecordPtr ImmutableMervaskRecord::fromDatabaseRowMap(Json&& map, std::string& store) {
  Row row = rowOfDatabaseRowMap(std::move(map));
  store = std::move(row.store);
  return fromRow(std::move(row));
}

// A map that is no object fails at the key check, since find then returns end. The value is moved
// out last because the error messages before it still print the whole map.
ImmutableMervaskRecord::Row ImmutableMervaskRecord::rowOfDatabaseRowMap(Json&& map) {
  Row row;
  row.store = "_main";
  auto& obj = map;
  auto it = obj.find("store");
  if (it != obj.end()) {
    if (!it->is_string()) throw StateError("Invalid store name in " + dumpLoose(map));
    row.store = it->get<std::string>();
  }
  it = obj.find("key");
  if (it == obj.end() || it->is_null()) throw StateError("Invalid map key in map");
  row.key = Key::fromJson(*it);
  if (!row.key) throw StateError("Invalid map key in map");
  it = obj.find("deleted");
  // Only a boolean true marks a deletion, and such a row needs no value; with anything else here
  // the row must carry one that is not null.
  if (it != obj.end() && it->is_boolean() && it->get<bool>()) {
    row.deleted = true;
    return row;
  }
  it = obj.find("value");
  if (it == obj.end() || it->is_null()) throw StateError("Invalid map value in " + dumpLoose(map));
  row.value = std::move(*it);
  return row;
}

RecordPtr ImmutableMervaskRecord::fromRow(Row&& row) {
  if (row.deleted) return makeDeleted(std::move(*row.key));
  // packValue writes at least a kind byte, so empty bytes mean the row carries its value as a
  // tree.
  if (row.packed.empty()) return make(std::move(*row.key), row.value);
  return makePacked(std::move(*row.key), std::move(row.packed));
}

// Keys come back in insertion order, and map equality depends on it, so the order of these
// assignments is part of the result. The "_main" store is left out, as reading a row fills it in
// again.
Json ImmutableMervaskRecord::toDatabaseRowMap(const std::string& store) const {
  Json m = Json::object();
  m["key"] = key.toJson();
  if (deleted) m["deleted"] = true;
  if (store != "_main") m["store"] = store;
  if (!deleted) m["value"] = value();
  return m;
}

std::string ImmutableMervaskRecord::debugText(const std::string& store) const {
  Json m = toDatabaseRowMap(store);
  m["revision"] = revision;
  return dumpLoose(m);
}

std::vector<std::string> getFieldParts(const std::string& field) {
  if (field.size() >= 2 && field.front() == '`' && field.back() == '`')
    return {field.substr(1, field.size() - 2)};
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = field.find('.', start);
    // At the last part dot is npos, and substr cuts the huge count to what is left. "a..b" gives
    // "a", "" and "b"; an empty field gives one empty part.
    parts.push_back(field.substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

// Surrounding blanks, a sign and a 0x prefix are accepted: " 0x1F " gives 31. Unreadable text
// gives -1, which callers treat like any negative index.
std::int64_t parseListIndex(const std::string& part) {
  std::size_t b = part.find_first_not_of(" \t\n\r\f\v");
  std::size_t e = part.find_last_not_of(" \t\n\r\f\v");
  if (b == std::string::npos) return -1;
  std::string t = part.substr(b, e - b + 1);
  bool neg = false;
  std::size_t i = 0;
  if (t[0] == '+' || t[0] == '-') {
    neg = t[0] == '-';
    i = 1;
  }
  int base = 10;
  if (t.size() > i + 2 && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= t.size()) return -1;
  std::int64_t v = 0;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return -1;
    }
    // Tested before multiplying, so v never overflows: in base 10, 922337203685477580 may still
    // take a 7 but not an 8.
    if (v > (INT64_MAX - d) / base) return -1;
    v = v * base + d;
  }
  return neg ? -v : v;
}

// The pointer leads into `value` and is good only while that tree is unchanged. Must agree with
// unpackField's walk over packed bytes.
const Json* getPartsMapRawValue(const Json& value, const std::vector<std::string>& parts,
                                bool* walkedList) {
  if (!value.is_object()) return nullptr;
  const Json* cur = &value;
  for (const auto& part : parts) {
    if (cur->is_object()) {
      auto it = cur->find(part);
      if (it == cur->end()) return nullptr;
      cur = &*it;
    } else if (cur->is_array()) {
      if (walkedList) *walkedList = true;
      const std::int64_t i = parseListIndex(part);
      // An index outside the list leaves cur on the list, and the next part applies to that same
      // list: on ["a","b"], parts "9" and "0" end at "a".
      if (i >= 0 && static_cast<std::size_t>(i) < cur->size()) cur = &(*cur)[i];
    } else {
      return nullptr;
    }
  }
  return cur;
}

const Json& MervaskRecordRawSnapshot::value() const {
  if (!value_) value_ = record_->value();
  return *value_;
}

// Reads from the record on each call and leaves value_ unfilled, so asking for one field does not
// build the whole tree.
std::optional<Json> MervaskRecordRawSnapshot::getRawValue(const std::string& field) const {
  return fieldOf(*record_, field);
}

const Json& MervaskRecordSnapshot::value() const {
  if (!value_) value_ = valueOf(record_);
  return *value_;
}

std::optional<Json> MervaskRecordSnapshot::getValue(const std::string& field) const {
  return fieldOf(*record_, field);
}

std::string MervaskRecordSnapshot::debugText() const {
  return "Record(" + store_ + ", " + record_->key.text() + ") " + dumpLoose(value());
}

}  // namespace korvane::mervask
