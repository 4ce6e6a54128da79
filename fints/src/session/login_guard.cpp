/*
 * Decides whether the PIN may go out, from two pieces of state: a stored refusal and a count of
 * logins whose answer was not read. Either can make refusal() return an error, and pin() throws
 * that error instead of giving the PIN. judge() and refuse() record refusals, and
 * remediableReasons() and pardon() let a caller try again after a remedy. That has to happen
 * within the same client call, because afterCall() erases the PIN while a refusal stands.
 */
#include "fints/src/session/login_guard.h"

#include <algorithm>

#include "fints/src/util/secret.h"

namespace korvane::fints {
namespace {

// The feedback of a bank error, or none for anything else.
const FinTsBankException* bankErrorOf(const std::exception_ptr& error) {
  if (!error) return nullptr;
  try {
    std::rethrow_exception(error);
  } catch (const FinTsBankException& e) {
    return &e;  // lives as long as `error` holds it
  } catch (...) {
    return nullptr;
  }
}

template <typename Kind>
bool isKind(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const Kind&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Codes that do not begin with 9 pass, and so do the three listed ones.
bool harmless(const FinTsFeedback& f) {
  return !f.code.starts_with('9') || f.code == "9050" || f.code == "9800" || f.code == "9955";
}

bool allHarmless(const FeedbackList& feedback) {
  return std::all_of(feedback.begin(), feedback.end(), harmless);
}

// 9955 alone or beside 9050 counts, but 9955 beside 9391 does not, since another error may then be
// the cause.
bool refusesEmptyMedium(const FeedbackList& feedback) {
  return has(feedback, "9955") && allHarmless(feedback) && !has(feedback, "3955");
}

// An empty list of allowed methods says nothing about the method, so it is no refusal of it. A
// list without the method is one for any two-step method, but for a one-step method just when no
// other error code is present.
bool refusesMethod(const FeedbackList& feedback, const TanMethod& method) {
  if (method.isOneStep() && has(feedback, "9075")) return true;
  const auto allowed = allowedTanMethods(feedback);
  if (allowed.empty()) return false;
  if (std::find(allowed.begin(), allowed.end(), method.securityFunction) != allowed.end())
    return false;
  return method.isOneStep() ? allHarmless(feedback) : true;
}

}  // namespace

LoginGuard::LoginGuard(std::string pin) : pin_(std::move(pin)) {}

LoginGuard::~LoginGuard() { forget(); }

// A stored refusal goes before the one for unread logins. The latter is made once and kept,
// because isStanding() compares exception pointers, and a new exception on every call would not
// match the one thrown earlier.
std::exception_ptr LoginGuard::refusal() {
  if (storedRefusal_) return storedRefusal_;
  if (unreadLogins_ >= 2) {
    if (!unreadRefusal_)
      unreadRefusal_ = std::make_exception_ptr(FinTsLoginRefusedException(
          {},
          "The last 2 logins got no answer the client could read, whether they did not "
          "reach the bank or their answer was lost or garbled, and the bank may have counted "
          "them as failed attempts"));
    return unreadRefusal_;
  }
  return nullptr;
}

void LoginGuard::check() {
  if (auto r = refusal()) std::rethrow_exception(r);
}

const std::string& LoginGuard::pin() {
  // Checked before `forgotten_`, as a refusal also leads to the PIN being forgotten; the caller
  // then gets the refusal and not the closed-client error.
  check();
  if (forgotten_) throw clientClosedError();
  return pin_;
}

void LoginGuard::forget() {
  cleanse(pin_);
  pin_.shrink_to_fit();
  forgotten_ = true;
}

// A FinTsLoginRefusedException counts as a refusal for any kind of request, other bank errors just
// for the two login kinds.
std::exception_ptr LoginGuard::judge(const std::exception_ptr& error, RequestKind kind,
                                     const TanMethod& tanMethod, Judgement flags) {
  const bool login = kind == RequestKind::login || kind == RequestKind::loginWithOrder;
  bool refused = false;
  if (error) {
    if (isKind<FinTsLoginRefusedException>(error)) {
      refused = true;
    } else if (login) {
      refused = bankErrorOf(error) != nullptr;
    }
  }
  if (login) {
    if (refused) {
      // A refusal was read, so it takes back its own login alone: with one earlier login unread,
      // the count goes from 2 to 1. Any other outcome of a login sets it to 0.
      unreadLogins_ = std::max(0, unreadLogins_ - 1);
    } else {
      unreadLogins_ = 0;
    }
  }
  if (!error || !refused) return nullptr;
  const FinTsBankException* bank = bankErrorOf(error);
  std::exception_ptr made = loginRefusalFor(bank ? bank->feedback() : FeedbackList{});
  // The first refusal stays in place with its method and flags. A later one is returned to the
  // caller but does not stand, so it cannot be remedied or pardoned.
  if (!storedRefusal_) {
    storedRefusal_ = made;
    refusalMethod_ = tanMethod;
    recorded_ = flags;
  }
  return made;
}

std::exception_ptr LoginGuard::refuse(const std::exception_ptr& error) {
  if (!storedRefusal_) {
    storedRefusal_ = error;
    // Without a method, remediableReasons() gives no reasons, so a refusal recorded here is not
    // open to a remedy.
    refusalMethod_.reset();
    recorded_ = {};
  }
  return storedRefusal_;
}

bool LoginGuard::isStanding(const std::exception_ptr& error) { return error && error == refusal(); }

std::vector<RefusalReason> LoginGuard::remediableReasons(const std::exception_ptr& error) {
  if (!isStanding(error) || !refusalMethod_ || recorded_.messageUnknown) return {};
  if (isKind<FinTsPinException>(error) || isKind<FinTsLoginDataChangedException>(error)) return {};
  const FinTsBankException* bank = bankErrorOf(error);
  const FeedbackList feedback = bank ? bank->feedback() : FeedbackList{};
  const bool methodRefused = refusesMethod(feedback, *refusalMethod_);
  std::vector<RefusalReason> reasons;
  if (recorded_.mediumLeftOut && !methodRefused && refusesEmptyMedium(feedback))
    reasons.push_back(RefusalReason::emptyTanMediumRejected);
  if (recorded_.outdatedParameters) reasons.push_back(RefusalReason::bankParametersOutdated);
  if (methodRefused) reasons.push_back(RefusalReason::tanMethodNotAllowed);
  if (has(feedback, "9391")) reasons.push_back(RefusalReason::systemIdRejected);
  // A reason already tried in this client call is left out, which keeps a bank that repeats its
  // refusal from causing endless logins.
  std::erase_if(reasons, [this](RefusalReason r) { return remedied_.contains(r); });
  return reasons;
}

void LoginGuard::pardon(const std::exception_ptr& error, RefusalReason reason) {
  if (!isStanding(error)) return;
  remedied_.insert(reason);
  // Lifts the stored refusal but leaves the count of unread logins, so two unread logins still
  // refuse the next one.
  liftRefusal();
}

void LoginGuard::liftRefusal() {
  storedRefusal_ = nullptr;
  refusalMethod_.reset();
  recorded_ = {};
}

void LoginGuard::afterCall() {
  remedied_.clear();
  if (refusal()) forget();
}

std::optional<FeedbackList> LoginGuard::storedRefusalFeedback() const {
  if (!storedRefusal_) return std::nullopt;
  const FinTsBankException* bank = bankErrorOf(storedRefusal_);
  // An empty list means a refusal without bank feedback, unlike nullopt, which means no refusal;
  // restoreState() relies on this difference.
  return bank ? bank->feedback() : FeedbackList{};
}

void LoginGuard::restoreState(const std::optional<FeedbackList>& refusalFeedback,
                              std::int64_t unreadLogins) {
  if (refusalFeedback) {
    storedRefusal_ =
        refusalFeedback->empty()
            ? std::make_exception_ptr(FinTsLoginRefusedException({}, kRefusalReasonLost))
            : loginRefusalFor(*refusalFeedback);
    refusalMethod_.reset();
    recorded_ = {};
  }
  // Clamped before the cast, so a saved -3 becomes 0 and a huge value neither overflows int nor
  // leaves loginSent() without room to count.
  unreadLogins_ = static_cast<int>(std::clamp<std::int64_t>(unreadLogins, 0, 1'000'000));
  if (refusal()) forget();
}

}  // namespace korvane::fints
