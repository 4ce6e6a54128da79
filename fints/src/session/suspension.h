#pragma once

// Whether the approval the bank asks for during a call could be set aside
// and resumed later: the running call, the dialog's progress and the
// challenge must fit a bounded saved form. Nothing is resumed yet; a
// challenge that fits is only marked suspendable.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/src/base/dates.h"
#include "fints/src/core/accounts.h"
#include "fints/src/tan/tan_types.h"

namespace korvane::fints {

class IncomingMessage3;

// The call the client is running.
struct PlainCall {};  // concerns no single account (listing the accounts)
struct TransactionsCall {
  Account account;
  LocalDateTime from;  // the first day asked for, at local midnight
};
using CallRecord = std::variant<PlainCall, TransactionsCall>;

// The point of a dialog at which the bank asked for an approval.
struct LoginStep {};
struct OrderStep {};
struct MediaLookupStep {};
struct SynchronizationStep {};
using SuspendedStep = std::variant<LoginStep, OrderStep, MediaLookupStep, SynchronizationStep>;

// `sepaLookup`: the SEPA accounts the account completion holds in memory.
bool carriesCall(const CallRecord& call, const std::optional<std::vector<Account>>& sepaLookup);
bool carries(std::string_view dialogId, const TanChallenge& challenge);
// The step of an approval asked for in answer to a query page, or none
// where the pages so far, the answer or the order are too large.
std::optional<SuspendedStep> orderStep(
    std::string_view orderBytes, const std::vector<IncomingMessage3>& pages,
    const IncomingMessage3& answer,
    const std::function<std::string(const IncomingMessage3&)>& rawOf);

}  // namespace korvane::fints
