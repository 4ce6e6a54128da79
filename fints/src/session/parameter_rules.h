#pragma once

// Small rules over the bank and user parameter data: which version of a
// segment to send, whether a transaction is permitted, whether stored bank
// parameters are still current.

#include <optional>
#include <set>
#include <string>

#include "core/src/base/dates.h"
#include "fints/src/core/accounts.h"
#include "fints/src/v3/bpd.h"
#include "fints/src/v3/upd.h"

namespace korvane::fints {

// Fetched at most 7 days before or after `now`.
bool bankParametersCurrent(const std::optional<LocalDateTime>& fetchedAt, const LocalDateTime& now);
std::optional<int> highestCommonVersion(const std::optional<std::set<int>>& bankVersions,
                                        const std::set<int>& clientVersions);
bool permitsTransaction(const Bpd3* bpd, const Upd3* upd, const std::string& code,
                        const Account* account = nullptr, bool requiresEntry = false);
std::optional<int> offeredVersion(const Bpd3* bpd, const Upd3* upd, const std::string& code,
                                  const std::set<int>& clientVersions,
                                  const Account* account = nullptr, bool requiresEntry = false);

namespace AccountPermissions {
// An entry equal to the code or beginning with the code and "_".
bool lists(const Account& account, const std::string& code);
// Listed, or the account's list is not exhaustive.
bool allows(const Account& account, const std::string& code);
}  // namespace AccountPermissions

}  // namespace korvane::fints
