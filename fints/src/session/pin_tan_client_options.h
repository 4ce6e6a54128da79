#pragma once

// What the caller supplies for one client: the four callbacks that are the
// client's only way to the user, and the session text saved last time.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "fints/src/tan/tan_types.h"
#include "fints/src/util/client_types.h"

namespace korvane::fints {

struct FinTsClientOptions {
  // Given at least two methods; one of them, or none to take the first.
  std::function<QCoro::Task<std::optional<TanMethod>>(std::vector<TanMethod>)> tanMethodSelector{};
  std::function<QCoro::Task<std::optional<TanMedium>>(std::vector<TanMedium>)> tanMediumSelector{};
  std::function<QCoro::Task<TanAnswer>(TanChallenge)> tanCallback{};
  // Called synchronously, not awaited.
  std::function<void(const BankMessage&)> bankMessageCallback{};
  std::optional<std::string> savedState{};
  // The user has just typed the PIN: a refusal the saved text holds (other
  // than changed login data) and its unread logins are not carried over, so
  // that one wrong PIN or two lost answers do not block the bank for good.
  bool pinEnteredNow = false;
};

}  // namespace korvane::fints
