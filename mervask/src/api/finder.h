#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mervask/src/api/record.h"
#include "mervask/src/api/sort.h"

namespace korvane::mervask {

// The values of one field path for every committed record of a store, in
// key order, read once and kept until the store changes.
struct FieldColumn {
  // The list of records the column was read from; a search started on another list does not use it.
  std::shared_ptr<const std::vector<RecordPtr>> source;
  std::vector<SortField> fields;
  std::vector<std::uint8_t> walkedList;  // the path passed through a list: read the record itself
};

// Where a search finds the columns of its store; null while a field has none.
class FieldColumns {
 public:
  virtual ~FieldColumns() = default;
  virtual const FieldColumn* column(const std::string& field) const = 0;
};

// Decides whether a record belongs to a search result. A value, cheap to copy.
class Filter {
 public:
  using Predicate = std::function<bool(const MervaskRecordRawSnapshot&)>;

  // The field's value equals value ("_key" the key, "_value" the whole
  // value; "@" in a path matches any element of a list). Integers equal
  // floating-point numbers of the same value; none and lists never match.
  static Filter equals(std::string field, Json value);
  // Every filter matches, tested in order; an empty list matches everything.
  static Filter and_(std::vector<Filter> filters);
  // The predicate's answer; a predicate that throws does not match.
  static Filter custom(Predicate predicate);

  bool matchesRecord(const MervaskRecordRawSnapshot& record) const;
  // The same answer, for committed record number index, from the columns where they serve.
  bool matchesAt(const MervaskRecordRawSnapshot& record, const FieldColumns& columns,
                 std::size_t index) const;
  std::string debugText() const;

  struct Impl;

 private:
  explicit Filter(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

// What `find` returns: the records the filter matches (all without one), in
// key order or by the sort orders and then by key.
struct Finder {
  std::optional<Filter> filter;
  std::vector<SortOrder> sortOrders;

  std::string debugText() const;
};

bool finderMatchesFilterAndBoundaries(const Finder* finder, const ImmutableMervaskRecord& record);

}  // namespace korvane::mervask
