/*
 * Wraps the caller's callbacks into tasks that closing the client can end. A prompt or pause waits
 * on a Pending and puts a hook that fails it into the shared map; close runs the hooks still
 * there. The selectors and askTan go through unlessClosed, which starts relay to run the callback.
 * Errors of the bank message callback are stored until reportingCallbackErrors throws them.
 */
#include "fints/src/session/user_prompts.h"

#include <QTimer>

#include "fints/src/core/config.h"

namespace korvane::fints {

TimerStart qtTimers() {
  return [](std::chrono::milliseconds delay, std::shared_ptr<Gate> gate) {
    auto* timer = new QTimer();
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, [gate] { gate->open(); });
    timer->start(delay);
    // The caller must run this function even after the timer has fired, as nothing else frees the
    // timer. It uses deleteLater because it may be called from within the timeout signal, where
    // deleting the sender at once would be invalid.
    return std::function<void()>([timer] { timer->deleteLater(); });
  };
}

UserPrompts::UserPrompts(PromptCallbacks callbacks, TimerStart timers)
    : callbacks_(std::move(callbacks)), timers_(std::move(timers)) {}

// Runs until the callback answers, even when the prompt has already been failed. It is static and
// shares ownership of its data, so it can finish after the UserPrompts object is gone.
template <typename T>
QCoro::Task<void> UserPrompts::relay(std::function<QCoro::Task<T>()> callback,
                                     std::shared_ptr<Pending<T>> pending,
                                     std::shared_ptr<Shared> shared, std::uint64_t hook) {
  try {
    pending->complete(co_await callback());
  } catch (...) {
    pending->fail(std::current_exception());
  }
  shared->openPrompts.erase(hook);
}

template <typename T>
QCoro::Task<T> UserPrompts::unlessClosed(std::function<QCoro::Task<T>()> callback,
                                         std::shared_ptr<Gate> unwanted) {
  // close runs the hooks it finds once, so a prompt opened after it would wait without being
  // aborted.
  checkOpen();
  auto pending = std::make_shared<Pending<T>>();
  const std::uint64_t hook = shared_->nextHook++;
  // Registered before relay starts: a callback that answers at once has its hook erased inside
  // that call, and a later insertion would stay behind.
  shared_->openPrompts.emplace(hook, [weak = std::weak_ptr<Pending<T>>(pending)] {
    if (auto p = weak.lock()) p->fail(std::make_exception_ptr(clientClosedError()));
  });
  if (unwanted) {
    unwanted->whenOpen([weak = std::weak_ptr<Shared>(shared_), hook] {
      if (auto shared = weak.lock()) shared->openPrompts.erase(hook);
    });
  }
  // Not awaited: the prompt's result is the pending one, which closing may
  // fail before the callback answers.
  relay<T>(std::move(callback), pending, shared_, hook);
  co_return co_await pending->result();
}

namespace {

// Returns the offered item, not the selector's copy, so changes made to its other fields have no
// effect. Of items with equal keys the first is taken.
template <typename T, typename Key>
const T& listed(const std::vector<T>& list, const T& picked, Key key, const char* selector,
                const char* message) {
  for (const auto& item : list)
    if (key(item) == key(picked)) return item;
  throw FinTsArgumentError(selector, message);
}

}  // namespace

// The list must not be empty, as its first entry is the fallback.
QCoro::Task<TanMethod> UserPrompts::chooseMethod(std::vector<TanMethod> methods) {
  if (methods.size() == 1) co_return methods.front();
  // Named, not a temporary: g++ 12 destroys temporaries of a co_await twice.
  std::function<QCoro::Task<std::optional<TanMethod>>()> ask = [this, methods] {
    return callbacks_.tanMethodSelector(methods);
  };
  auto picked = co_await unlessClosed(std::move(ask));
  if (!picked) co_return methods.front();
  co_return listed(
      methods, *picked, [](const TanMethod& m) { return m.securityFunction; }, "tanMethodSelector",
      "Returned a TAN method the bank did not offer");
}

QCoro::Task<TanMedium> UserPrompts::chooseMedium(std::vector<TanMedium> media) {
  if (media.size() == 1) co_return media.front();
  std::function<QCoro::Task<std::optional<TanMedium>>()> ask = [this, media] {
    return callbacks_.tanMediumSelector(media);
  };
  auto picked = co_await unlessClosed(std::move(ask));
  if (!picked) co_return media.front();
  co_return listed(
      media, *picked, [](const TanMedium& m) { return m.name; }, "tanMediumSelector",
      "Returned a TAN medium the bank did not list");
}

QCoro::Task<TanAnswer> UserPrompts::askTan(TanChallenge challenge) {
  // Copied out before the capture below moves the challenge away.
  auto unwanted = challenge.resolved;
  std::function<QCoro::Task<TanAnswer>()> ask = [callback = callbacks_.tanCallback,
                                                 challenge = std::move(challenge)] {
    return callback(challenge);
  };
  co_return co_await unlessClosed(std::move(ask), std::move(unwanted));
}

QCoro::Task<void> UserPrompts::pause(std::chrono::milliseconds duration,
                                     std::shared_ptr<Gate> interrupt) {
  checkOpen();
  // Keeps the hook map alive for the erase after the wait, when this object may be gone.
  auto shared = shared_;
  auto pending = std::make_shared<Pending<bool>>();
  const std::uint64_t hook = shared->nextHook++;
  shared->openPrompts.emplace(
      hook, [pending] { pending->fail(std::make_exception_ptr(clientClosedError())); });
  auto elapsed = std::make_shared<Gate>();
  auto stopTimer = timers_(duration, elapsed);
  auto end = [weak = std::weak_ptr<Pending<bool>>(pending)] {
    if (auto p = weak.lock()) p->complete(true);
  };
  elapsed->whenOpen(end);
  if (interrupt) interrupt->whenOpen(end);
  // Held back so that the timer is stopped and the hook removed on the closed path too.
  std::exception_ptr error;
  try {
    co_await pending->result();
  } catch (...) {
    error = std::current_exception();
  }
  stopTimer();
  shared->openPrompts.erase(hook);
  if (error) std::rethrow_exception(error);
}

void UserPrompts::showBankMessage(const BankMessage& message) {
  if (shared_->closed || !callbacks_.bankMessageCallback) return;
  inform([&] { callbacks_.bankMessageCallback(message); });
}

void UserPrompts::inform(const std::function<void()>& notice) {
  try {
    notice();
  } catch (...) {
    if (!callbackError_) callbackError_ = std::current_exception();
  }
}

void UserPrompts::checkOpen() const {
  if (shared_->closed) throw clientClosedError();
}

void UserPrompts::close() {
  shared_->closed = true;
  // The map is emptied before the hooks run, because a resumed pause erases its own entry, which
  // could invalidate a loop over the live map.
  auto hooks = std::exchange(shared_->openPrompts, {});
  for (auto& [id, hook] : hooks) hook();
}

}  // namespace korvane::fints
