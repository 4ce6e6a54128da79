/*
 * Works out the TAN method and medium for a login and builds the matching dialogs. The methods
 * come from the bank's parameters, narrowed by the allowed codes in the shared TanChoice, and
 * choices are written back to that object by reference. What was learned from refusals and
 * fruitless media lookups stays in the selection itself and steers later dialogs. A method has to
 * be settled before its medium, since changing the method clears the medium, and the normal login
 * dialog is refused while a needed medium is missing.
 */
#include "fints/src/tan/tan_selection.h"

#include <algorithm>
#include <set>

#include "fints/src/core/errors.h"
#include "fints/src/v3/bpd.h"
#include "fints/src/v3/dialog.h"
#include "fints/src/v3/protocol.h"

namespace korvane::fints {
namespace {

// The pointer leads into the given vector and must not outlive it.
const TanMethod* withCode(const std::vector<TanMethod>& methods,
                          const std::optional<std::string>& code) {
  if (!code) return nullptr;
  const auto it = std::find_if(methods.begin(), methods.end(),
                               [&](const TanMethod& m) { return m.securityFunction == *code; });
  return it == methods.end() ? nullptr : &*it;
}

bool isActive(const TanMedium& medium) {
  return medium.status == TanMediumStatus::active ||
         medium.status == TanMediumStatus::activeFollowUpCard;
}

}  // namespace

std::vector<std::string> TanSelection::allowedMethods() const {
  return state_.allowedMethods.value_or(std::vector<std::string>{});
}

// An empty allowed list means no restriction. With 942 allowed and 912 and 942 in the bank's
// parameters, just 942 is returned; the order is that of the parameters.
std::vector<TanMethod> TanSelection::available() const {
  const auto& bpd = protocol_.bpdRef();
  if (!bpd) return {TanMethod::oneStep()};
  const std::vector<std::string> allowedList = allowedMethods();
  const std::set<std::string> allowed(allowedList.begin(), allowedList.end());
  std::vector<TanMethod> selected;
  for (const auto& method : bpd->tanMethods())
    if (allowed.empty() || allowed.contains(method.securityFunction)) selected.push_back(method);
  if (selected.empty()) {
    const auto& unsupported = bpd->unsupportedTanMethods();
    // Tells a user who has nothing but unsupported methods, which is an error, from one for whom
    // no two-step method is known, who gets the one-step method.
    const bool onlyUnrunnable =
        allowed.empty()
            ? !unsupported.empty()
            : std::any_of(unsupported.begin(), unsupported.end(),
                          [&](const std::string& code) { return allowed.contains(code); });
    if (onlyUnrunnable)
      throw FinTsTanSetupException(
          "The bank offers only TAN methods this client cannot run: process variant 1, or "
          "methods that need an SMS charge account");
    return {TanMethod::oneStep()};
  }
  return selected;
}

// Unlike available, this ignores the allowed list and falls back to one-step when the stored code
// is not in the bank's parameters.
TanMethod TanSelection::method() const {
  const auto& code = state_.tanMethod;
  const auto& bpd = protocol_.bpdRef();
  if (!code || *code == "999" || !bpd) return TanMethod::oneStep();
  const TanMethod* found = withCode(bpd->tanMethods(), code);
  return found ? *found : TanMethod::oneStep();
}

bool TanSelection::twoStepMethodChosen() const {
  const auto& code = state_.tanMethod;
  if (!code || !protocol_.bpdRef() || *code == "999") return false;
  try {
    return withCode(available(), code) != nullptr;
  } catch (const FinTsTanSetupException&) {
    return false;
  }
}

QCoro::Task<void> TanSelection::ensureMethodChosen() {
  std::vector<TanMethod> methods = available();
  if (withCode(methods, state_.tanMethod)) co_return;
  const TanMethod chosen = co_await prompts_.chooseMethod(std::move(methods));
  // useTanMethod also clears the medium, so it is skipped when the code stays the same.
  if (chosen.securityFunction != state_.tanMethod) state_.useTanMethod(chosen.securityFunction);
}

QCoro::Task<bool> TanSelection::replace(TanMethod refused) {
  if (refused.isOneStep()) oneStepRefused_ = true;
  std::vector<TanMethod> methods = available();
  std::erase_if(methods,
                [&](const TanMethod& m) { return m.securityFunction == refused.securityFunction; });
  // The refused method need not be the stored one: if a one-step login was refused while 942 is
  // stored and still available, 942 stays and nobody is asked.
  if (withCode(methods, state_.tanMethod)) co_return true;
  if (methods.empty()) co_return false;
  const TanMethod chosen = co_await prompts_.chooseMethod(std::move(methods));
  state_.useTanMethod(chosen.securityFunction);
  co_return true;
}

// An unknown number of active media counts as zero, so no choice is demanded then, nor with a
// single medium.
bool TanSelection::needsMediumChoice(const TanMethod& method) {
  return method.mediumRequirement == TanMediumRequirement::required &&
         method.activeMediaCount.value_or(0) > 1;
}

bool TanSelection::lacksMedium(const TanMethod& method) const {
  return !state_.tanMedium && needsMediumChoice(method);
}

bool TanSelection::mediumToLookUp() const {
  const TanMethod current = method();
  return lacksMedium(current) && !mediaLookups_.contains(current.securityFunction);
}

QCoro::Task<void> TanSelection::chooseMedium(std::optional<std::vector<TanMedium>> media) {
  const TanMethod current = method();
  std::optional<std::string> medium;
  // The list is copied into the coroutine, so it is still intact for the record below.
  if (media) medium = co_await chooseMediumFor(current, *media);
  state_.tanMedium = medium;
  // Recorded under the method's code even when no list came, which stops mediumToLookUp from
  // asking for this method again.
  if (!medium) mediaLookups_[current.securityFunction] = std::move(media);
}

// Parameters are taken by value because the coroutine may be suspended while the user chooses.
// Media that are inactive or unnamed are dropped first, as the name is the result.
QCoro::Task<std::optional<std::string>> TanSelection::chooseMediumFor(
    TanMethod method, std::vector<TanMedium> media) {
  std::vector<TanMedium> active;
  for (auto& medium : media)
    if (isActive(medium) && medium.name) active.push_back(std::move(medium));
  std::vector<TanMedium> matching;
  for (const auto& medium : active)
    if (medium.securityFunction == method.securityFunction) matching.push_back(medium);
  // Media lists before HITAB version 5 name no method.
  if (matching.empty()) matching = std::move(active);
  if (matching.empty()) co_return std::nullopt;
  const TanMedium chosen = co_await prompts_.chooseMedium(std::move(matching));
  co_return chosen.name;
}

std::unique_ptr<FinTs3Dialog> TanSelection::newDialog() {
  const TanMethod current = method();
  if (lacksMedium(current))
    throw FinTsTanSetupException(
        "The TAN method " + current.name +
        " needs a TAN medium, and the client could not learn one: the bank lists no active medium "
        "for it, or does not offer or permit the list of TAN media, or rejected it. Pass a medium "
        "through the TAN medium "
        "selector, or choose another method");
  return protocol_.newDialog(current, state_.tanMedium);
}

// Does not throw for a missing medium, unlike newDialog, because this login serves to find one. It
// leaves the medium out until namePlaceholderInLookups has been called, and names the placeholder
// from then on.
TanSelection::LookupDialog TanSelection::lookupDialog() {
  const TanMethod current = method();
  if (!lacksMedium(current)) return {protocol_.newDialog(current, state_.tanMedium), false, false};
  if (placeholderInLookups_) return {protocol_.newDialog(current, "noref"), false, true};
  return {protocol_.newDialog(current, std::nullopt), true, false};
}

std::unique_ptr<FinTs3Dialog> TanSelection::synchronizationDialog() {
  const TanMethod current = method();
  if (!lacksMedium(current)) return protocol_.newDialog(current, state_.tanMedium);
  if (!oneStepRefused_) return protocol_.newDialog(TanMethod::oneStep(), std::nullopt);
  // Another method that can log in without a medium stands in for this dialog; the stored choice
  // is not changed.
  for (const auto& candidate : available())
    if (!candidate.isOneStep() && !lacksMedium(candidate))
      return protocol_.newDialog(candidate, std::nullopt);
  throw FinTsTanSetupException(
      "The bank refuses the one-step method, and the TAN method " + current.name +
      " needs a TAN medium, which the client can look up only after the synchronization. Pass the "
      "medium through the TAN medium selector, or choose another method");
}

// The false on later calls lets a caller limit its repeat with the placeholder to one.
bool TanSelection::namePlaceholderInLookups() {
  if (placeholderInLookups_) return false;
  placeholderInLookups_ = true;
  return true;
}

}  // namespace korvane::fints
