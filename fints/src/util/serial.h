#pragma once

// Runs asynchronous operations strictly one after another, in the order they
// were handed over, on the Qt event loop.

#include <QTimer>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace korvane::fints {

// A one-way gate that coroutines wait at until it opens. Waiters always
// resume from the event loop, never inside `open` or the wait itself, so a
// chain of gates never grows the stack.
class Gate {
 public:
  bool isOpen() const { return open_; }
  void open() {
    if (open_) return;
    open_ = true;
    for (auto h : std::exchange(waiters_, {})) resumeLater(h);
    for (auto& f : std::exchange(watchers_, {})) QTimer::singleShot(0, std::move(f));
  }

  // Calls `f` from the event loop once the gate is open. Unlike a waiting
  // coroutine, a watcher of a gate that never opens is simply dropped with it.
  void whenOpen(std::function<void()> f) {
    if (open_) {
      QTimer::singleShot(0, std::move(f));
    } else {
      watchers_.push_back(std::move(f));
    }
  }

  auto wait() {
    struct Awaiter {
      Gate& gate;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> h) {
        if (gate.open_) {
          resumeLater(h);
        } else {
          gate.waiters_.push_back(h);
        }
      }
      void await_resume() const noexcept {}
    };
    return Awaiter{*this};
  }

 private:
  static void resumeLater(std::coroutine_handle<> h) {
    QTimer::singleShot(0, [h] { h.resume(); });
  }

  bool open_ = false;
  std::vector<std::coroutine_handle<>> waiters_;
  std::vector<std::function<void()>> watchers_;
};

// A result that arrives later, exactly once: a value or an error.
template <typename T>
class Pending {
 public:
  bool isComplete() const { return gate_.isOpen(); }
  void complete(T value) {
    if (isComplete()) return;
    value_ = std::move(value);
    gate_.open();
  }
  void fail(std::exception_ptr error) {
    if (isComplete()) return;
    error_ = std::move(error);
    gate_.open();
  }
  QCoro::Task<T> result() {
    co_await gate_.wait();
    if (error_) std::rethrow_exception(error_);
    co_return std::move(*value_);
  }

 private:
  Gate gate_;
  std::optional<T> value_;
  std::exception_ptr error_;
};

class SerialExecutor {
 public:
  SerialExecutor() : tail_(std::make_shared<Gate>()) { tail_->open(); }

  // Starts `action` (a callable giving a QCoro::Task) once every action
  // handed over before has completed, whether it succeeded or failed. The
  // result is the action's own value or error. Never waits itself.
  template <typename Action>
  auto run(Action action) -> decltype(action()) {
    auto previous = std::exchange(tail_, std::make_shared<Gate>());
    return runAfter(std::move(previous), tail_, std::move(action));
  }

 private:
  template <typename Action>
  static auto runAfter(std::shared_ptr<Gate> previous, std::shared_ptr<Gate> mine, Action action)
      -> decltype(action()) {
    // Opens the next action's gate however this one ends.
    struct Opener {
      std::shared_ptr<Gate> gate;
      ~Opener() { gate->open(); }
    } opener{std::move(mine)};
    co_await previous->wait();
    previous.reset();
    co_return co_await action();
  }

  std::shared_ptr<Gate> tail_;
};

}  // namespace korvane::fints
