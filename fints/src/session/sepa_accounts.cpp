/*
 * Merges two account lists, the one in the user parameter data and the one from the bank's SEPA
 * query, and picks single accounts out of the result. Both completedAccounts() and complete() run
 * through list(), which opens a dialog first, so that the parameter data of that login decide
 * whether a query is needed and which version its answer belongs to. Matching goes through
 * AccountIndex, so merging needs map lookups instead of comparing all pairs. A partial bank answer
 * travels as an exception: completedAccounts() completes the accounts it carries, complete()
 * passes on its feedback alone.
 */
#include "fints/src/session/sepa_accounts.h"

#include <algorithm>

#include "fints/src/session/dialog_runner.h"
#include "fints/src/session/session_state.h"
#include "fints/src/util/text_encoding.h"

namespace korvane::fints {
namespace {

// The keys to try for one code of the searched account. An empty code tries nullopt, under which
// the index files all accounts that have a number. A code such as "123" tries "123" and then "",
// which finds entries whose own code is empty.
std::vector<std::optional<std::string>> probes(const std::string& code) {
  if (code.empty()) return {std::nullopt};
  return {code, std::string()};
}

}  // namespace

// Files an account that has a number under four keys, with and without its bank code and its
// country code, where nullopt stands for a code left open. Since emplace keeps an existing entry,
// the earlier of two accounts with equal keys wins.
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
  // Several keys can hit different accounts. The lowest position wins whatever the order of the
  // probes: hits at 4 and then 1 give 1.
  const auto candidate = [&](std::size_t position) {
    best = best ? std::min(*best, position) : position;
  };
  if (account.iban) {
    if (const auto it = byIban_.find(*account.iban); it != byIban_.end()) candidate(it->second);
  }
  if (account.accountNumber) {
    // With an IBAN in hand, the number search is limited to entries without one, so that two
    // accounts with different IBANs do not match merely because their numbers agree.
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
    // The two fields have opposite priority: a BIC from the SEPA entry replaces the account's own,
    // while an IBAN already present stays.
    completed.push_back(account.copyWith({.bic = match->bic ? match->bic : account.bic,
                                          .iban = account.iban ? account.iban : match->iban}));
  }
  for (const Account& sepaAccount : sepaAccounts)
    if (!own.firstMatch(sepaAccount)) completed.push_back(sepaAccount);
  return completed;
}

std::vector<Account> SepaAccounts::completedWith(const std::vector<Account>& sepa) const {
  const Upd3* upd = protocol_.upd();
  return completeWithSepaList(upd ? upd->accounts() : std::vector<Account>{}, sepa);
}

QCoro::Task<std::vector<Account>> SepaAccounts::list() {
  // The user parameter data of the login count.
  co_await dialogs_.open();
  const Upd3* upd = protocol_.upd();
  if (upd) {
    const auto accounts = upd->accounts();
    // The empty() test is needed because all_of is true for an empty list, which would skip the
    // query although no account is known yet.
    if (!accounts.empty() && std::all_of(accounts.begin(), accounts.end(),
                                         [](const Account& a) { return a.iban && a.bic; }))
      co_return std::vector<Account>{};
  }
  const std::optional<int> version = upd ? std::optional<int>(upd->updVersion()) : std::nullopt;
  if (version && version == state_.sepaUpdVersion && state_.sepaAccounts)
    co_return std::vector<Account>(*state_.sepaAccounts);  // a copy: the saved list stays
  // Unlike the saved list, a held one also serves without a version: nullopt equals nullopt, so a
  // lookup made without parameter data is reused while there are none.
  if (heldLookup_ && heldLookup_->updVersion == version)
    co_return std::vector<Account>(heldLookup_->accounts);
  auto query = protocol_.sepaAccounts();
  if (!query) co_return std::vector<Account>{};
  auto lookUp = [this, q = *query] {
    return dialogs_.query<std::vector<Account>>([q](const LocalDateTime&) { return q; });
  };
  const auto result = co_await guard_.tryLookUp<std::vector<Account>>(std::move(lookUp));
  // Version 0, no version, an empty answer or a refusal all lead to the held copy below instead of
  // the session state. An exception from the lookup skips both, so the next call asks again.
  if (result && !result->empty() && version && *version > 0) {
    state_.cacheSepaAccounts(*result, version);
    co_return *result;
  }
  // A refused lookup is not asked again for this version while the client lives.
  heldLookup_ = HeldLookup{result.value_or(std::vector<Account>{}), version};
  co_return std::vector<Account>(heldLookup_->accounts);
}

QCoro::Task<std::vector<Account>> SepaAccounts::completedAccounts() {
  std::vector<Account> sepa;
  std::optional<FinTsIncompleteResultException<std::vector<Account>>> incomplete;
  try {
    sepa = co_await list();
  } catch (const FinTsIncompleteResultException<std::vector<Account>>& e) {
    incomplete = e;
  }
  if (incomplete) {
    throw FinTsIncompleteResultException<std::vector<Account>>(
        incomplete->feedback(),
        completedWith(incomplete->partialResult().value_or(std::vector<Account>{})));
  }
  co_return completedWith(sepa);
}

QCoro::Task<Account> SepaAccounts::complete(Account account) {
  std::vector<Account> completed;
  std::optional<FeedbackList> incomplete;
  try {
    completed = co_await completedAccounts();
  } catch (const FinTsIncompleteResultError& e) {
    incomplete = e.feedback();
  }
  // A partial list cannot prove that an account is missing, so it is not searched.
  if (incomplete)
    throw FinTsIncompleteResultException<std::vector<Account>>(*incomplete, std::nullopt);
  const auto found = std::find_if(completed.begin(), completed.end(),
                                  [&](const Account& a) { return account.matches(a); });
  if (found != completed.end()) {
    const Account& known = *found;
    // Number and sub-account are taken as a pair from one side, so the caller's sub-account is not
    // joined to a number from the bank. The other fields are filled one by one, the bank's value
    // first.
    const bool ownNumber = known.accountNumber.has_value();
    co_return known.copyWith(
        {.bic = known.bic ? known.bic : account.bic,
         .accountNumber = ownNumber ? known.accountNumber : account.accountNumber,
         .subAccount = ownNumber ? known.subAccount : account.subAccount,
         .iban = known.iban ? known.iban : account.iban,
         .currency = known.currency ? known.currency : account.currency});
  }
  const Upd3* upd = protocol_.upd();
  // An account that is not found is refused only where the parameter data are complete about
  // permitted transactions. Otherwise its absence proves nothing and the caller's own details are
  // used.
  if (upd && upd->transactionsComplete())
    throw FinTsUnsupportedException(
        "The bank does not name this account among the user's, and so permits nothing");
  Account plain;
  plain.accountNumber = account.accountNumber;
  plain.bankCode = account.bankCode;
  plain.countryCode = account.countryCode;
  plain.iban = account.iban;
  plain.subAccount = account.subAccount;
  plain.bic = account.bic;
  plain.currency = account.currency;
  co_return plain;
}

}  // namespace korvane::fints
