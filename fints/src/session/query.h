#pragma once

// A business transaction that may take several pages, and the rules for
// fetching an account's transactions (camt with HKCAZ or MT940 with HKKAZ).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fints/src/core/accounts.h"
#include "fints/src/core/syntax.h"
#include "fints/src/v3/message.h"

namespace korvane::fints {

template <typename Result>
struct Query {
  // The order segment of the next page, given the previous page's
  // continuation point (none for the first page).
  std::function<SegmentSpec(const std::optional<std::string>& continuation)> segmentFor;
  // The result from all answers of all pages, in order.
  std::function<Result(const std::vector<IncomingMessage3>& pages)> read;
};

// A segment type and the version of it the bank offers for the account.
struct Candidate {
  std::string type;
  std::optional<int> version;
};

struct TransactionsChoice {
  std::optional<std::string> camtFormat;  // none for MT940
  std::optional<std::string> currency;
  std::string type;  // "HKCAZ" or "HKKAZ"
  int version = 0;
};

// FinTsUnsupportedException where the bank offers neither.
TransactionsChoice chooseTransactions(const Account& account, const Candidate& camt,
                                      const std::optional<std::string>& camtFormat,
                                      const Candidate& mt940);
// The reader's transactions sorted by booking date (else value date), stably.
Query<std::vector<Transaction>> transactionsQuery(
    std::function<SegmentSpec(const std::optional<std::string>&)> build,
    std::function<std::vector<Transaction>(const std::vector<IncomingMessage3>&)> read);
// FinTsProtocolException where one of `accounts` is another account.
void requireTransactionsOf(const Account& account, const std::vector<Account>& accounts);

}  // namespace korvane::fints
