#pragma once

// The client's only way to the user: the caller's four callbacks, wrapped so
// that a single candidate is taken without asking, a selector can only pick
// what was offered, closing the client aborts every open prompt and pause,
// and an error of the bank message callback is kept for the running call.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "fints/src/core/errors.h"
#include "fints/src/core/feedback.h"
#include "fints/src/tan/tan_types.h"
#include "fints/src/util/client_types.h"
#include "fints/src/util/serial.h"

namespace korvane::fints {

using TanMethodSelector =
    std::function<QCoro::Task<std::optional<TanMethod>>(std::vector<TanMethod>)>;
using TanMediumSelector =
    std::function<QCoro::Task<std::optional<TanMedium>>(std::vector<TanMedium>)>;
using TanCallback = std::function<QCoro::Task<TanAnswer>(TanChallenge)>;
using BankMessageCallback = std::function<void(const BankMessage&)>;

// The four callbacks of the client options.
struct PromptCallbacks {
  TanMethodSelector tanMethodSelector{};
  TanMediumSelector tanMediumSelector{};
  TanCallback tanCallback{};
  BankMessageCallback bankMessageCallback{};
};

// Starts a timer that opens `gate` after `delay`; the result stops it. The
// client runs on Qt timers; tests pass timers of a virtual clock.
using TimerStart =
    std::function<std::function<void()>(std::chrono::milliseconds delay, std::shared_ptr<Gate>)>;
TimerStart qtTimers();

class UserPrompts {
 public:
  explicit UserPrompts(PromptCallbacks callbacks, TimerStart timers = qtTimers());
  UserPrompts(const UserPrompts&) = delete;
  UserPrompts& operator=(const UserPrompts&) = delete;

  // The one method of a list of one; else the selector's pick, the first
  // where it picks none.
  QCoro::Task<TanMethod> chooseMethod(std::vector<TanMethod> methods);
  QCoro::Task<TanMedium> chooseMedium(std::vector<TanMedium> media);
  // Once the challenge's `resolved` opens, closing no longer aborts the
  // prompt; it still ends with the callback's answer.
  QCoro::Task<TanAnswer> askTan(TanChallenge challenge);
  // Ends after the duration, early when `interrupt` opens; the closed error
  // when the client closes.
  QCoro::Task<void> pause(std::chrono::milliseconds duration,
                          std::shared_ptr<Gate> interrupt = nullptr);
  void showBankMessage(const BankMessage& message);
  void showWarning(const FinTsFeedback&) {}

  // Runs the call; where the bank message callback failed meanwhile, the
  // call's result gives way to that first error.
  template <typename T>
  QCoro::Task<T> reportingCallbackErrors(std::function<QCoro::Task<T>()> call);

  void checkOpen() const;
  bool closed() const { return shared_->closed; }
  // Fails every open prompt and pause with the closed error, for good.
  void close();
  std::size_t openPromptCount() const { return shared_->openPrompts.size(); }

 private:
  // Outlives the prompts object: a callback may answer after the client is gone.
  struct Shared {
    bool closed = false;
    std::uint64_t nextHook = 0;
    std::map<std::uint64_t, std::function<void()>> openPrompts;  // in order of adding
  };

  template <typename T>
  QCoro::Task<T> unlessClosed(std::function<QCoro::Task<T>()> callback,
                              std::shared_ptr<Gate> unwanted = nullptr);
  template <typename T>
  static QCoro::Task<void> relay(std::function<QCoro::Task<T>()> callback,
                                 std::shared_ptr<Pending<T>> pending,
                                 std::shared_ptr<Shared> shared, std::uint64_t hook);
  void inform(const std::function<void()>& notice);

  PromptCallbacks callbacks_;
  TimerStart timers_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::exception_ptr callbackError_;
};

template <typename T>
QCoro::Task<T> UserPrompts::reportingCallbackErrors(std::function<QCoro::Task<T>()> call) {
  callbackError_ = nullptr;
  if constexpr (std::is_void_v<T>) {
    co_await call();
    if (callbackError_) std::rethrow_exception(std::exchange(callbackError_, nullptr));
  } else {
    T result = co_await call();
    if (callbackError_) std::rethrow_exception(std::exchange(callbackError_, nullptr));
    co_return result;
  }
}

}  // namespace korvane::fints
