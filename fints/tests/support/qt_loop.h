#pragma once

// The one Qt application of the test binary, made on first use, and helpers
// that run the loop until a task is done (QCoro's own waitFor never returns
// when the task fails).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

#include "core/tests/support/event_loop.h"

namespace korvane::fints::testing {

inline QCoreApplication& qtApp() {
  static int argc = 1;
  static char name[] = "fints_tests";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
  return *QCoreApplication::instance();
}

namespace detail {

template <typename T>
struct Outcome {
  std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
  std::exception_ptr error;
  bool done = false;
};

template <typename T>
QCoro::Task<void> settle(QCoro::Task<T> task, Outcome<T>& out, QEventLoop& loop) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      out.value = co_await std::move(task);
    }
  } catch (...) {
    out.error = std::current_exception();
  }
  out.done = true;
  loop.quit();
}

}  // namespace detail

// The task's value, or its error thrown here.
template <typename T>
T await(QCoro::Task<T>&& task) {
  qtApp();
  QEventLoop loop;
  detail::Outcome<T> out;
  auto runner = detail::settle<T>(std::move(task), out, loop);
  if (!out.done) loop.exec();
  if (out.error) std::rethrow_exception(out.error);
  if constexpr (!std::is_void_v<T>) return std::move(*out.value);
}

// Runs the loop until `done` holds or `ms` pass; whether it held.
inline bool spinUntil(const std::function<bool()>& done, int ms = 5000) {
  qtApp();
  korvane::testing::runLoopUntil(done, ms);
  return done();
}

}  // namespace korvane::fints::testing
