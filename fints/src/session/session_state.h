#pragma once

// What one client learns that makes the next session shorter and safer
// (TAN method and medium, allowed methods, SEPA data, a held suspension),
// and the saved session text that carries it, with the protocol's
// parameter data and the login guard's state, from one client to the next.
// The text never holds the PIN, a TAN or a challenge.

#include <optional>
#include <string>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/json.h"
#include "fints/src/core/accounts.h"
#include "fints/src/core/config.h"
#include "fints/src/tan/tan_selection.h"

namespace korvane::fints {

class FinTs3Protocol;

// A suspension the saved text holds; nothing here makes or uses one.
struct HeldSuspension {
  std::string digest;  // 64 lower-case hexadecimal digits
  LocalDateTime expiresAt;
  friend bool operator==(const HeldSuspension&, const HeldSuspension&) = default;
};

// The TAN part (method, medium, allowed methods) is the TanChoice the TAN
// selection works on.
struct SessionState : TanChoice {
  std::optional<std::vector<Account>> sepaAccounts{};
  std::optional<int> sepaUpdVersion{};
  std::optional<HeldSuspension> suspension{};

  // Without a medium, choosing a method clears it.
  void useTanMethod(std::string code, std::optional<std::string> medium = std::nullopt) {
    tanMethod = std::move(code);
    tanMedium = std::move(medium);
  }
  const std::vector<std::string>& rememberAllowedMethods(std::vector<std::string> codes) {
    allowedMethods = std::move(codes);
    return *allowedMethods;
  }
  void cacheSepaAccounts(std::vector<Account> accounts, std::optional<int> updVersion) {
    sepaAccounts = std::move(accounts);
    sepaUpdVersion = updVersion;
  }
  void dropSuspension() { suspension.reset(); }

  // A held suspension is written only while it has not expired at `now`.
  Json toJson(const LocalDateTime& now) const;
  // FormatError for a value of the wrong type.
  static SessionState fromJson(const Json& object);
};

Json accountToJson(const Account& account);
Account accountFromJson(const Json& object);

// Host of the FinTS address, bank code, user id, customer id (else user id).
std::vector<std::string> ownerOf(const FinTsConfig& config);

std::string saveSession(FinTs3Protocol& protocol, const SessionState& state);
// The session state for a new client; restores the login guard and the
// protocol where the text belongs to this user and bank. A missing,
// foreign or damaged text gives a new state; a damaged text (or guard state)
// leaves a standing refusal. With `pinEnteredNow` (the user just typed the
// PIN) a damaged text leaves none, a restored refusal other than changed
// login data (3072) is dropped and the unread logins restart at 0.
SessionState restoreSession(const std::optional<std::string>& text, FinTs3Protocol& protocol,
                            bool pinEnteredNow = false);

}  // namespace korvane::fints
