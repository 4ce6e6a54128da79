/*
 * Gives the host two unmangled C functions, which pass the start and its outcome on to
 * korvane::ui.
 */
#include "ui/app_entry.h"

#include "data/src/credential_store.h"
#include "ui/startup/startup.h"

extern "C" Q_DECL_EXPORT QQuickWindow* korvaneAppStart(const QStringList& arguments) {
  return korvane::ui::startApp(arguments, korvane::defaultCredentialStore());
}

extern "C" Q_DECL_EXPORT int korvaneAppExitCode() { return korvane::ui::startHandedOver() ? 0 : 1; }
