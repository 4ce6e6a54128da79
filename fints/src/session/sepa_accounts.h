#pragma once

// Completes the user's accounts with IBAN and BIC from the bank's SEPA
// account data (HKSPA), matching them by IBAN or by account number. The
// bank is asked only where the user parameter data leave something to
// complete, once per version of them: cached in the session state where the
// version allows, in memory otherwise.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <qcoro/qcorotask.h>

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

class FinTs3Protocol;
class DialogRunner;
class LoginGuard;
struct SessionState;

class SepaAccounts {
 public:
  // A lookup not cached in the session state, for one UPD version.
  struct HeldLookup {
    std::vector<Account> accounts;
    std::optional<int> updVersion;
  };

  SepaAccounts(FinTs3Protocol& protocol, SessionState& state, DialogRunner& dialogs,
               LoginGuard& guard)
      : protocol_(protocol), state_(state), dialogs_(dialogs), guard_(guard) {}

  // The accounts of the user parameter data completed with the SEPA data,
  // then the SEPA accounts they do not name.
  QCoro::Task<std::vector<Account>> completedAccounts();
  // The complete form of one account; FinTsUnsupportedException where the
  // bank does not name it and blocks what it does not list.
  QCoro::Task<Account> complete(Account account);
  const std::optional<HeldLookup>& heldLookup() const { return heldLookup_; }

 private:
  QCoro::Task<std::vector<Account>> list();
  std::vector<Account> completedWith(const std::vector<Account>& sepa) const;

  FinTs3Protocol& protocol_;
  SessionState& state_;
  DialogRunner& dialogs_;
  LoginGuard& guard_;
  std::optional<HeldLookup> heldLookup_;
};

}  // namespace korvane::fints
