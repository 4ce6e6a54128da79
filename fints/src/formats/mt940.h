#pragma once

// SWIFT MT940 statements and MT942 reports (the same field syntax) into
// transactions. All or nothing: the first fault rejects the whole text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fints/src/core/accounts.h"

namespace korvane::fints {

// How many statements and transactions a read may still produce, shared by
// all texts of one query.
class RecordBudget {
 public:
  explicit RecordBudget(std::int64_t limit = 200000,
                        std::string noun = "statements and transactions")
      : limit_(limit), remaining_(limit), noun_(std::move(noun)) {}
  // One more record; beyond the limit a FormatError "More than <limit> <noun>".
  void take();

 private:
  std::int64_t limit_;
  std::int64_t remaining_;
  std::string noun_;
};

struct Mt940Statement {
  std::optional<std::string> account{};  // the trimmed :25: field
  std::vector<Transaction> transactions{};
};

struct Mt940 {
  // Every statement of the text, its transactions booked. Malformed input is a
  // BankDataFormatException or FormatError with an English message.
  static std::vector<Mt940Statement> parse(std::string_view text);
};

// The transactions of all statements, in order, with the given status; the
// fallback currency serves statements that name none.
std::vector<Transaction> mt940TransactionsOf(std::string_view text, RecordBudget& budget,
                                             const std::optional<std::string>& fallbackCurrency,
                                             TransactionStatus status);

// CR LF and lone CR as LF, leading white space removed; a text whose first
// "@@" comes before its first LF (or that has none) has its "@@" as LF.
std::string withLineFeeds(std::string_view text);

struct SwiftField {
  std::string_view tag;      // "20", "28C", "61", …
  std::string_view content;  // up to the next tag line
};

// The fields of a text with normalised line ends, one at a time.
class SwiftFields {
 public:
  explicit SwiftFields(std::string_view text);
  std::optional<SwiftField> next();

 private:
  std::string_view text_;
  std::size_t at_ = std::string_view::npos;  // start of the next tag line
};

}  // namespace korvane::fints
