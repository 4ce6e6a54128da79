#pragma once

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

// Orders records by the sort orders, then by key; never 0 for two records
// of one store, so the result does not depend on the sort's stability. The
// field of each record is read once, not at every comparison.
void sortRecords(std::vector<RecordPtr>& records, const std::vector<SortOrder>& orders);

}  // namespace korvane::mervask
