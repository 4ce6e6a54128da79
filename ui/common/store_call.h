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

// True when `call` returned; false after a refusal (shown in the error style
// unless `errorStyle` is off) or another error (logged).
template <class F>
bool storeCall(StoreContext* context, F&& call, bool errorStyle = true) {
  try {
    std::forward<F>(call)();
    return true;
  } catch (const StateError& e) {
    if (context) context->toast(QString::fromUtf8(e.what()), errorStyle);
  } catch (const FormatError& e) {
    if (context) context->toast(QString::fromUtf8(e.what()), errorStyle);
  } catch (const mervask::DatabaseException& e) {
    // A full or failing disk: the user reads what happened, the file
    // system's words and the path are behind "Details" and in the log.
    reportUnexpected(e);
    if (context)
      context->toast(QString::fromStdString(e.message()), true, QString::fromStdString(e.detail()));
  } catch (const std::exception& e) {
    reportUnexpected(e);
  }
  return false;
}

}  // namespace korvane::ui
