#pragma once

// Completes the user's accounts with IBAN and BIC from the bank's SEPA
// account data, matching them by IBAN or by account number. The lookup
// through a dialog comes with the dialog runner; this holds the matching.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "fints/src/core/accounts.h"

namespace korvane::fints {

// Finds, for an account, the first matching account of a list.
class AccountIndex {
 public:
  explicit AccountIndex(std::vector<Account> accounts);

  const std::vector<Account>& accounts() const { return accounts_; }
  // By equal IBANs; else by account number apart from leading zeros and
  // equal sub-account, where bank and country codes are equal or either is
  // empty. Accounts that both have an IBAN match by IBAN alone.
  const Account* firstMatch(const Account& account) const;

 private:
  // Number without leading zeros, sub-account, bank code, country code.
  using NumberKey =
      std::tuple<std::string, std::string, std::optional<std::string>, std::optional<std::string>>;
  using NumberMap = std::map<NumberKey, std::size_t>;

  std::vector<Account> accounts_;
  std::map<std::string, std::size_t> byIban_;
  NumberMap byNumber_;
  NumberMap byNumberWithoutIban_;
};

// The accounts completed with the IBAN and BIC of their SEPA match, then
// the SEPA accounts that match none of them.
std::vector<Account> completeWithSepaList(const std::vector<Account>& accounts,
                                          const std::vector<Account>& sepaAccounts);

}  // namespace korvane::fints
