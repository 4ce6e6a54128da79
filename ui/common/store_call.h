#pragma once

// A repository call made from a screen. A refusal (state or format error)
// carries a German message for the user and is shown as a notice; any other
// error is what the global error hooks take: it goes to the error log.

#include <exception>
#include <string>
#include <utility>

#include "core/src/base/errors.h"
#include "data/src/error_log.h"
#include "mervask/src/api/exception.h"
#include "ui/shell/store_context.h"

namespace korvane::ui {

// What a screen does with an error it did not expect.
inline void reportUnexpected(const std::exception& e) {
  const auto* database = dynamic_cast<const mervask::DatabaseException*>(&e);
  ErrorLog::record("Oberfläche", database && !database->detail().empty()
                                     ? database->message() + " – " + database->detail()
                                     : std::string(e.what()));
}

// What a refused repository call tells the user: its German message and,
// for a write the disk refused, the file system's words and the path, which
// stay behind "Details".
struct Refusal {
  std::string message;
  std::string detail;
  bool failedWrite = false;
};

// True when `call` returned; false after a refusal, handed to `tell`, or
// another error (logged).
template <class F, class Tell>
bool storeCallTelling(F&& call, Tell&& tell) {
  try {
    std::forward<F>(call)();
    return true;
  } catch (const StateError& e) {
    tell(Refusal{e.what(), {}});
  } catch (const FormatError& e) {
    tell(Refusal{e.what(), {}});
  } catch (const mervask::DatabaseException& e) {
    // A full or failing disk: the user reads what happened; the log keeps the rest.
    reportUnexpected(e);
    tell(Refusal{e.message(), e.detail(), true});
  } catch (const std::exception& e) {
    reportUnexpected(e);
  }
  return false;
}

// True when `call` returned; false after a refusal (shown in the error style
// unless `errorStyle` is off) or another error (logged).
template <class F>
bool storeCall(StoreContext* context, F&& call, bool errorStyle = true) {
  return storeCallTelling(std::forward<F>(call), [&](const Refusal& r) {
    if (!context) return;
    // A failed write is always told as an error.
    context->toast(QString::fromStdString(r.message), errorStyle || r.failedWrite,
                   QString::fromStdString(r.detail));
  });
}

}  // namespace korvane::ui
