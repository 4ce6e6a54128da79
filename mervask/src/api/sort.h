#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mervask/src/api/record.h"
#include "mervask/src/api/value.h"

namespace korvane::mervask {

// The total order of values: none, booleans, numbers, Timestamp, texts
// (UTF-16 order), Blob, lists, maps. Values of one kind compare naturally
// (lists element by element); maps compare equal to each other.
int compareValue(const Json& a, const Json& b);
int compareValueType(const Json& a, const Json& b);
inline int compareKey(const Key& a, const Key& b) { return a.compare(b); }

// One sort order: a field path ("_key" the record key, "_value" the whole
// value), ascending unless told. Absent values come first ascending.
struct SortOrder {
  SortOrder(std::string field, bool ascending = true)  // NOLINT: written as {"_key", false}
      : field(std::move(field)), isAscending(ascending) {}
  std::string field;
  bool isAscending = true;

  std::string debugText() const;
};

// One sort field of one record, laid out so that comparisons stay in the
// cache: numbers inline, texts with their first 24 bytes inline.
struct SortField {
  static constexpr std::size_t prefixSize = 24;
  enum class Kind : std::uint8_t { absent, integer, floating, text, other } kind = Kind::absent;
  std::uint32_t length = 0;
  union {
    std::int64_t i;
    double d;
  };
  const void* ref = nullptr;  // the std::string of a text, the Json of any other kind
  // What ref points into when the field was unpacked from a record alone.
  std::shared_ptr<const void> held;
  // The first bytes as big-endian words, so that comparing the words
  // compares the texts; lead bytes 0xEE and 0xEF are raised above the
  // four-byte forms, which gives the order of UTF-16 code units.
  std::uint64_t words[prefixSize / 8] = {};

  SortField() : i(0) {}
  void setText(const std::string& t) {
    kind = Kind::text;
    ref = &t;
    length = static_cast<std::uint32_t>(std::min<std::size_t>(t.size(), UINT32_MAX));
    const std::size_t n = std::min(t.size(), prefixSize);
    for (std::size_t b = 0; b < n; ++b) {
      auto c = static_cast<unsigned char>(t[b]);
      if (c == 0xEE || c == 0xEF) c = static_cast<unsigned char>(c + 0x10);
      words[b / 8] |= std::uint64_t{c} << (56 - 8 * (b % 8));
    }
  }
  const std::string& text() const { return *static_cast<const std::string*>(ref); }
};

SortField keyFieldOf(const ImmutableMervaskRecord& r);
// The field at a path ("_key" the key, "_value" the value); walkedList, when
// given, is set when the walk passed through a list.
SortField sortFieldOf(const ImmutableMervaskRecord& r, const std::string& field,
                      const std::vector<std::string>& parts, bool* walkedList = nullptr);
// compareValue of the two fields, absent first.
int compareSortFields(const SortField& a, const SortField& b);

// The field of record i for sort order j when a cache holds it, else null.
using CachedField = std::function<const SortField*(std::size_t record, std::size_t order)>;

// Orders records by the sort orders, then by key; never 0 for two records
// of one store, so the result does not depend on the sort's stability. The
// field of each record is read once, not at every comparison.
void sortRecords(std::vector<RecordPtr>& records, const std::vector<SortOrder>& orders,
                 const CachedField& cached = {});

}  // namespace korvane::mervask
