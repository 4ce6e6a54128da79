#include "fints/src/session/sepa_accounts.h"

#include <algorithm>

#include "fints/src/util/text_encoding.h"

namespace korvane::fints {
namespace {

std::vector<std::optional<std::string>> probes(const std::string& code) {
  if (code.empty()) return {std::nullopt};
  return {code, std::string()};
}

}  // namespace

AccountIndex::AccountIndex(std::vector<Account> accounts) : accounts_(std::move(accounts)) {
  for (std::size_t i = 0; i < accounts_.size(); ++i) {
    const Account& a = accounts_[i];
    if (a.iban) byIban_.emplace(*a.iban, i);
    if (!a.accountNumber) continue;
    const std::string number = withoutLeadingZeros(*a.accountNumber);
    const std::string sub = a.subAccount.value_or("");
    for (const auto& bank : {std::optional(a.bankCode), std::optional<std::string>()}) {
      for (const auto& country : {std::optional(a.countryCode), std::optional<std::string>()}) {
        const NumberKey key{number, sub, bank, country};
        byNumber_.emplace(key, i);
        if (!a.iban) byNumberWithoutIban_.emplace(key, i);
      }
    }
  }
}

const Account* AccountIndex::firstMatch(const Account& account) const {
  std::optional<std::size_t> best;
  const auto candidate = [&](std::size_t position) {
    best = best ? std::min(*best, position) : position;
  };
  if (account.iban) {
    if (const auto it = byIban_.find(*account.iban); it != byIban_.end()) candidate(it->second);
  }
  if (account.accountNumber) {
    const NumberMap& map = account.iban ? byNumberWithoutIban_ : byNumber_;
    const std::string number = withoutLeadingZeros(*account.accountNumber);
    const std::string sub = account.subAccount.value_or("");
    for (const auto& bank : probes(account.bankCode)) {
      for (const auto& country : probes(account.countryCode)) {
        if (const auto it = map.find({number, sub, bank, country}); it != map.end())
          candidate(it->second);
      }
    }
  }
  return best ? &accounts_[*best] : nullptr;
}

std::vector<Account> completeWithSepaList(const std::vector<Account>& accounts,
                                          const std::vector<Account>& sepaAccounts) {
  const AccountIndex sepa(sepaAccounts);
  const AccountIndex own(accounts);
  std::vector<Account> completed;
  completed.reserve(accounts.size() + sepaAccounts.size());
  for (const Account& account : accounts) {
    const Account* match = sepa.firstMatch(account);
    if (!match) {
      completed.push_back(account);
      continue;
    }
    completed.push_back(account.copyWith({.bic = match->bic ? match->bic : account.bic,
                                          .iban = account.iban ? account.iban : match->iban}));
  }
  for (const Account& sepaAccount : sepaAccounts)
    if (!own.firstMatch(sepaAccount)) completed.push_back(sepaAccount);
  return completed;
}

}  // namespace korvane::fints
