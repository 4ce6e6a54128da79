#pragma once

// Awaits a coroutine in a test: one QCoreApplication for the whole test
// binary, made on first use, and a local event loop until the task is done.
// QCoro's own waitFor loses a task's exception and then waits for ever, so
// the result or the exception is carried out here.

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace korvane::testing {

inline void ensureQtApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "korvane-tests";
  static char* argv[] = {name, nullptr};
  // Lives until the process ends; a static one would outlive Qt's own statics.
  new QCoreApplication(argc, argv);
}

namespace detail {

template <class T>
struct Outcome {
  std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
  std::exception_ptr error{};
  bool done = false;
};

template <class T>
QCoro::Task<> awaitInto(QCoro::Task<T> task, Outcome<T>& out, QEventLoop& loop) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      out.value.emplace(co_await std::move(task));
    }
  } catch (...) {
    out.error = std::current_exception();
  }
  out.done = true;
  loop.quit();
}

}  // namespace detail

template <class T>
T runTask(QCoro::Task<T>&& task) {
  ensureQtApp();
  QEventLoop loop;
  detail::Outcome<T> out;
  auto runner = detail::awaitInto<T>(std::move(task), out, loop);
  if (!out.done) loop.exec();
  if (out.error) std::rethrow_exception(out.error);
  if constexpr (!std::is_void_v<T>) return std::move(*out.value);
}

}  // namespace korvane::testing
