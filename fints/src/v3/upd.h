#pragma once

// The user parameter data: the user's accounts and what they may do on them,
// with the bank's optional JSON account extension; and the readers of the
// JSON the saved state stores.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/json.h"
#include "fints/src/core/accounts.h"
#include "fints/src/core/syntax.h"

namespace korvane::fints {

struct AccountExtension {
  std::optional<std::string> bic{};
  AccountDataStatus dataStatus{};

  // None for anything that is no readable extension.
  static std::optional<AccountExtension> tryParse(std::string_view text);
};

struct UpdEntry {
  Account account;
  std::optional<AccountExtension> extension{};
};

class Upd3 {
 public:
  // None without HIUPA. `bankCode` and `countryCode` stand in for an
  // account whose HIUPD omits them.
  static std::optional<Upd3> fromSegments(const std::vector<Segment>& segments,
                                          const std::string& bankCode,
                                          const std::string& countryCode);

  const std::vector<Segment>& segments() const { return segments_; }
  const std::optional<std::string>& userId() const { return userId_; }
  int updVersion() const { return updVersion_; }
  const std::vector<UpdEntry>& entries() const { return entries_; }
  bool transactionsComplete() const { return transactionsComplete_; }
  const std::set<std::string>& allowedTransactions() const { return allowedTransactions_; }
  std::vector<Account> accounts() const;

 private:
  Upd3() = default;
  std::vector<Segment> segments_;
  std::optional<std::string> userId_;
  int updVersion_ = 0;
  std::vector<UpdEntry> entries_;
  bool transactionsComplete_ = false;
  std::set<std::string> allowedTransactions_;
};

// The kinds a saved value can be expected as.
enum class SavedKind { text, flag, object, list };

// The value under `key` of the expected kind; a missing key or null is none
// when `optional`, else fails like a wrong kind: FormatError
// `Saved state: "key" is not a <kind>`.
std::optional<Json> readSaved(const Json& map, std::string_view key, SavedKind kind,
                              bool optional = true);
// A list whose elements all have `elementKind`, or none when missing.
std::optional<std::vector<Json>> readSavedList(const Json& map, std::string_view key,
                                               SavedKind elementKind);
// An integer, also as a number without fraction.
std::optional<std::int64_t> readSavedInt(const Json& map, std::string_view key);
// Milliseconds since 1970 as a UTC moment.
std::optional<LocalDateTime> readSavedTime(const Json& map, std::string_view key);

}  // namespace korvane::fints
