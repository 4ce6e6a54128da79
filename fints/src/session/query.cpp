/*
 * Settles how an account's transactions are fetched and in which order they are returned.
 * chooseTransactions picks the segment type and version, and transactionsQuery wraps a reader of
 * all pages so that its result comes out sorted. requireTransactionsOf stops the transactions of a
 * different account from being accepted.
 */
#include "fints/src/session/query.h"

#include <algorithm>

#include "fints/src/core/errors.h"
#include "fints/src/session/parameter_rules.h"

namespace korvane::fints {

TransactionsChoice chooseTransactions(const Account& account, const Candidate& camt,
                                      const std::optional<std::string>& camtFormat,
                                      const Candidate& mt940) {
  const bool camtUsable = camtFormat.has_value() && camt.version.has_value();
  // With both offered, MT940 wins only where the account lists HKKAZ but not HKCAZ; an account
  // that lists neither gets camt.
  const bool camtChosen =
      camtUsable && (!mt940.version || AccountPermissions::lists(account, "HKCAZ") ||
                     !AccountPermissions::lists(account, "HKKAZ"));
  if (camtChosen) return {camtFormat, account.currency, camt.type, *camt.version};
  if (!mt940.version)
    throw FinTsUnsupportedException("The bank offers no transactions (" + mt940.type +
                                    ") for this account");
  return {std::nullopt, account.currency, mt940.type, *mt940.version};
}

Query<std::vector<Transaction>> transactionsQuery(
    std::function<SegmentSpec(const std::optional<std::string>&)> build,
    std::function<std::vector<Transaction>(const std::vector<IncomingMessage3>&)> read) {
  return {std::move(build), [read = std::move(read)](const std::vector<IncomingMessage3>& pages) {
            auto transactions = read(pages);
            // Sorting follows the reading of all pages, so order holds across page borders;
            // entries of the same day keep the reader's order.
            std::stable_sort(transactions.begin(), transactions.end(),
                             [](const Transaction& a, const Transaction& b) {
                               return a.bookingDate.value_or(a.valueDate) <
                                      b.bookingDate.value_or(b.valueDate);
                             });
            return transactions;
          }};
}

void requireTransactionsOf(const Account& account, const std::vector<Account>& accounts) {
  // An empty list passes, as there is nothing to contradict the account.
  for (const auto& a : accounts) {
    if (!account.matches(a))
      throw FinTsProtocolException(
          "The bank returned the transactions of another account than the one asked for");
  }
}

}  // namespace korvane::fints
