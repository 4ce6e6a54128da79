/*
 * Decides from the bank and user parameters what may be sent to the bank. permitsTransaction
 * consults the bank's rules first and the user's second, and offeredVersion asks it before picking
 * a version. Missing user parameters permit a transaction, while missing bank parameters leave
 * offeredVersion without a result.
 */
#include "fints/src/session/parameter_rules.h"

#include <algorithm>

namespace korvane::fints {

bool bankParametersCurrent(const std::optional<LocalDateTime>& fetchedAt,
                           const LocalDateTime& now) {
  if (!fetchedAt) return false;
  // Seven days in microseconds: 7 × 86,400 × 1,000,000.
  constexpr std::int64_t week = 604'800'000'000LL;
  const std::int64_t apart = now.toEpochMicros() - fetchedAt->toEpochMicros();
  // The lower bound keeps a time stamp far in the future from counting as current for good.
  return apart <= week && apart >= -week;
}

std::optional<int> highestCommonVersion(const std::optional<std::set<int>>& bankVersions,
                                        const std::set<int>& clientVersions) {
  if (!bankVersions) return std::nullopt;
  // The set ascends, so the reverse walk meets the highest version first: bank {5, 6, 7} and
  // client {5, 6} give 6.
  for (auto v = bankVersions->rbegin(); v != bankVersions->rend(); ++v) {
    if (clientVersions.count(*v) > 0) return *v;
  }
  return std::nullopt;
}

namespace AccountPermissions {

bool lists(const Account& account, const std::string& code) {
  return std::any_of(
      account.allowedTransactions.begin(), account.allowedTransactions.end(),
      [&code](const std::string& entry) { return entry == code || entry.starts_with(code + "_"); });
}

bool allows(const Account& account, const std::string& code) {
  return lists(account, code) || !account.allowedTransactionsComplete;
}

}  // namespace AccountPermissions

bool permitsTransaction(const Bpd3* bpd, const Upd3* upd, const std::string& code,
                        const Account* account, bool requiresEntry) {
  if (bpd != nullptr && !bpd->allowsWithPinTan(code)) return false;
  if (upd == nullptr) return true;
  // A given account decides alone; the entries of the other accounts are not consulted.
  if (account != nullptr) return AccountPermissions::allows(*account, code);
  const auto& entries = upd->entries();
  if (std::any_of(entries.begin(), entries.end(), [&code](const UpdEntry& e) {
        return AccountPermissions::lists(e.account, code);
      }))
    return true;
  // No entry lists the code here, so a complete list turns its absence into a refusal.
  if (upd->transactionsComplete()) return false;
  // One account with a non-empty list is enough to make the missing code count as a refusal.
  if (requiresEntry) {
    return std::none_of(entries.begin(), entries.end(),
                        [](const UpdEntry& e) { return !e.account.allowedTransactions.empty(); });
  }
  return true;
}

std::optional<int> offeredVersion(const Bpd3* bpd, const Upd3* upd, const std::string& code,
                                  const std::set<int>& clientVersions, const Account* account,
                                  bool requiresEntry) {
  if (bpd == nullptr || !permitsTransaction(bpd, upd, code, account, requiresEntry))
    return std::nullopt;
  return bpd->bestVersion(code, clientVersions);
}

}  // namespace korvane::fints
