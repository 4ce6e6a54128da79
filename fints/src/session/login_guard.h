#pragma once

// Keeps the client from spending login attempts the bank may count as
// failed: holds the PIN (in memory only, overwritten when forgotten),
// remembers a login refusal and refuses every further login until it is
// lifted, forgets the PIN once a refusal stands so that a wrong PIN never
// goes out twice, and refuses to log in after two logins whose answer was
// never read.

#include <exception>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "fints/src/core/errors.h"
#include "fints/src/tan/tan_types.h"
#include "fints/src/util/client_types.h"

namespace korvane::fints {

// What is recorded with a refusal: the bank refused only the TAN request
// of the login (outdated parameters), the login named no TAN medium, the
// refusal came in a message that aborted the dialog.
struct Judgement {
  bool outdatedParameters = false;
  bool mediumLeftOut = false;
  bool messageUnknown = false;
};

class LoginGuard {
 public:
  explicit LoginGuard(std::string pin);
  ~LoginGuard();
  LoginGuard(const LoginGuard&) = delete;
  LoginGuard& operator=(const LoginGuard&) = delete;

  // The refusal that stands (a FinTsLoginRefusedException or a kind of it),
  // or null.
  std::exception_ptr refusal();
  bool hasRefusal() { return static_cast<bool>(refusal()); }
  // Throws the standing refusal.
  void check();
  // The PIN for a message that carries it: the standing refusal, or the
  // state error of a closed client once the PIN was forgotten.
  const std::string& pin();

  // A login carrying the PIN goes out; the count of unread logins before.
  int loginSent() { return unreadLogins_++; }
  // The login noted by `loginSent` never left this machine (no connection,
  // TLS refused): the bank cannot have counted it.
  void loginNotSent() {
    if (unreadLogins_ > 0) --unreadLogins_;
  }
  int unreadLogins() const { return unreadLogins_; }

  // The login refusal the bank error of an answer amounts to, or null.
  std::exception_ptr judge(const std::exception_ptr& error, RequestKind kind,
                           const TanMethod& tanMethod, Judgement flags = {});
  // Records a refusal found elsewhere; the refusal that stands.
  std::exception_ptr refuse(const std::exception_ptr& error);
  std::vector<RefusalReason> remediableReasons(const std::exception_ptr& error);
  // Lifts the refusal `error` after a remedy for `reason` was tried.
  void pardon(const std::exception_ptr& error, RefusalReason reason);
  const std::optional<TanMethod>& refusalMethod() const { return refusalMethod_; }

  // Runs an optional lookup the bank may refuse without harm to the login:
  // a bank error that is neither a login refusal nor a TAN error gives none.
  template <typename T, typename Lookup>
  QCoro::Task<std::optional<T>> tryLookUp(Lookup lookup) {
    try {
      co_return co_await lookup();
    } catch (const FinTsLoginRefusedException&) {
      throw;
    } catch (const FinTsTanException&) {
      throw;
    } catch (const FinTsBankException&) {
      co_return std::nullopt;
    }
  }

  // Runs one client call; afterwards forgets what was remedied during it,
  // and the PIN where a refusal stands.
  template <typename T, typename Call>
  QCoro::Task<T> runCall(Call call) {
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
      try {
        co_await call();
      } catch (...) {
        failure = std::current_exception();
      }
      afterCall();
      if (failure) std::rethrow_exception(failure);
    } else {
      std::optional<T> result;
      try {
        result = co_await call();
      } catch (...) {
        failure = std::current_exception();
      }
      afterCall();
      if (failure) std::rethrow_exception(failure);
      co_return std::move(*result);
    }
  }

  // Forgets the PIN.
  void close() { forget(); }
  void forget();
  bool forgotten() const { return forgotten_; }

  // The saved state: the stored refusal's feedback (none without one) and
  // the count of unread logins.
  std::optional<FeedbackList> storedRefusalFeedback() const;
  void restoreState(const std::optional<FeedbackList>& refusalFeedback, std::int64_t unreadLogins);

  // Never shows the PIN.
  std::string debugText() const { return "LoginGuard(…)"; }

 private:
  void afterCall();
  void liftRefusal();
  bool isStanding(const std::exception_ptr& error);

  std::string pin_;
  bool forgotten_ = false;
  std::exception_ptr storedRefusal_;
  std::optional<TanMethod> refusalMethod_;
  Judgement recorded_;
  int unreadLogins_ = 0;
  std::exception_ptr unreadRefusal_;
  std::set<RefusalReason> remedied_;
};

// The message of a refusal whose reason a saved state no longer tells.
inline constexpr const char* kRefusalReasonLost =
    "A login was refused, and the saved state no longer tells why";

}  // namespace korvane::fints
