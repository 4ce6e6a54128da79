#pragma once

// Makes a session ready before a login dialog opens: bank parameters at
// hand, a customer system id (synchronisation), a TAN method chosen, the
// TAN media looked up where the method needs one named. When the bank
// refuses a login, repeats it after the one remedy that fits the refusal.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "fints/src/session/login_guard.h"
#include "fints/src/tan/tan_selection.h"
#include "fints/src/v3/dialog.h"

namespace korvane::fints {

class FinTs3Protocol;
class ResponseHandler;

class SessionSetup {
 public:
  using Login = std::function<QCoro::Task<std::unique_ptr<FinTs3Dialog>>()>;

  SessionSetup(FinTs3Protocol& protocol, ResponseHandler& handler, TanSelection& tans,
               LoginGuard& guard)
      : protocol_(protocol), handler_(handler), tans_(tans), guard_(guard) {}

  // The TAN media looked up in this run, or none without a lookup.
  QCoro::Task<std::optional<std::vector<TanMedium>>> prepare();
  // Prepares, then yields a new login dialog with the chosen method and medium.
  QCoro::Task<std::unique_ptr<FinTs3Dialog>> newDialog();
  // Runs the login; on a refusal that a remedy fits, applies it and logs in
  // again. Each reason is remedied at most once per call.
  QCoro::Task<std::unique_ptr<FinTs3Dialog>> remedied(Login attempt);

 private:
  QCoro::Task<void> loadParameters();
  QCoro::Task<void> synchronizeIfDue();
  QCoro::Task<std::optional<std::vector<TanMedium>>> lookUpTanMedia();
  QCoro::Task<std::vector<TanMedium>> lookUpIn(FinTs3Dialog& dialog, bool mediumLeftOut);
  QCoro::Task<void> fetchBankParametersAnonymously(bool refresh = false);
  QCoro::Task<bool> renewBankParameters();
  QCoro::Task<bool> remedy(RefusalReason reason, TanMethod refusedMethod);

  FinTs3Protocol& protocol_;
  ResponseHandler& handler_;
  TanSelection& tans_;
  LoginGuard& guard_;
};

// Whether the error is a FinTsBankException or a kind of it.
bool isBankError(const std::exception_ptr& error);

// Runs `body` on the dialog, then ends the dialog however the body ended.
template <typename T>
QCoro::Task<T> endingAfter(FinTs3Dialog& dialog, std::function<QCoro::Task<T>()> body) {
  std::optional<T> result;
  std::exception_ptr failure;
  try {
    result = co_await body();
  } catch (...) {
    failure = std::current_exception();
  }
  co_await dialog.end();
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*result);
}

}  // namespace korvane::fints
