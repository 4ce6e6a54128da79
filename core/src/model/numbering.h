#pragma once

// Document numbers: a format per number sequence ("RE-%YY-%NUMBER"), a
// running counter, and reading the running number back out of a number.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/src/base/dates.h"

namespace korvane {

// Placeholders, replaced in this order: %YYYY (year), %YY (two-digit year),
// %MM (two-digit month), %NUMBER<w> (running number padded to w digits).
struct NumberSequence {
  std::string pattern{};
  std::int64_t next = 1000;

  // The number for `next` and the document date; `next` then grows by one.
  // A counter at the end of 64 bits is a StateError rather than a wrap.
  std::string take(const LocalDateTime& date);
  // The text for running number n; changes nothing.
  std::string _render(std::int64_t n, const LocalDateTime& date) const;
};

// Why `format` cannot number a sequence, in German; none when it can. The
// settings refuse to save such a format and the sync server to store it.
std::optional<std::string> numberFormatProblem(const std::string& format);

// The running number inside `number` under `pattern` for the document date,
// or none when the number does not have the pattern's form or its running
// number does not fit in 64 bits.
std::optional<std::int64_t> sequenceNumberOf(std::string_view pattern, std::string_view number,
                                             const LocalDateTime& date);

// sequenceNumberOf for many numbers under one pattern: the pattern is taken
// apart once, so that a number costs a few comparisons instead of a regular
// expression (the settings check every issued number of a sequence).
class NumberReader {
 public:
  explicit NumberReader(std::string pattern);
  // The same result as sequenceNumberOf(pattern, number, date).
  std::optional<std::int64_t> read(std::string_view number, const LocalDateTime& date) const;

 private:
  std::string pattern_;
  bool single_ = false;         // exactly one %NUMBER: the fast way applies
  std::string before_, after_;  // the text around it, date placeholders still in
  // Per year and month, the text around it with the date filled in.
  mutable std::unordered_map<int, std::pair<std::string, std::string>> dated_;
};

}  // namespace korvane
