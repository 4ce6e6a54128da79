#pragma once

// SEPA purpose texts: the keywords (EREF+, SVWZ+, …) inside the one free
// text of a payment, which arrives cut into lines of fixed width (27 in the
// structured :86: of MT940, 35 in camt remittance lines).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::fints {

// Keyword to value, in the order the keywords stand in the text.
class KeywordMap {
 public:
  std::optional<std::string> get(std::string_view keyword) const;
  bool empty() const { return entries_.empty(); }
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }
  void add(std::string keyword, std::string value) {
    entries_.emplace_back(std::move(keyword), std::move(value));
  }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// Lines prepared for joining without separator: blank lines dropped; a line
// shorter than the width loses its trailing blanks; after a short line the
// next begins with exactly one space, after a full one it continues directly.
std::vector<std::string> cutLineParts(const std::vector<std::string>& lines, std::size_t width);

struct SepaPurpose {
  static KeywordMap parse(std::string_view text);
  // The lines joined without separator; a keyword at a line start counts
  // even after a capital letter.
  static KeywordMap parseParts(const std::vector<std::string>& lines);
};

// The reference, or none when it is "NOTPROVIDED" (case-sensitive) or none.
std::optional<std::string> providedReference(const std::optional<std::string>& reference);

}  // namespace korvane::fints
