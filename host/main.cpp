// The host: opens the window and starts the application library beside it.
#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QQuickWindow>
#include <cstdio>

#include "host/core_dumps.h"
#include "host/first_frame.h"
#include "host/native_plugins.h"
#include "host/quit_signals.h"
#include "host/window_place.h"
#include "korvane_version.h"
#include "ui/app_entry.h"

#ifdef _WIN32
#include <QAbstractNativeEventFilter>

#include "host/win32/win32_host.h"

namespace {

// Follows the system's light or dark setting for the title bar while running.
class TitleBarThemeFilter : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
    auto* msg = static_cast<MSG*>(message);
    if (korvane::win32::isColorizationChange(msg->message)) {
      korvane::win32::applyTitleBarTheme(msg->hwnd);
    }
    return false;
  }
};

}  // namespace
#endif

int main(int argc, char** argv) {
  // Before anything reads a secret.
  korvane::host::restrictCoreDumps();
#ifdef _WIN32
  korvane::win32::attachConsole();
#endif
  std::printf("Korvane %s\n", KORVANE_VERSION_TEXT);
  std::fflush(stdout);
  // The data folder is named after the firm and the product, not after the
  // executable's file name.
  QCoreApplication::setOrganizationName("Korvane");
  QCoreApplication::setApplicationName("Korvane");
  // A widget application, so that the system's print dialog can be shown.
  QApplication app(argc, argv);
  korvane::host::quitOnSignals();
  // Beside the executable, never relative to the working directory.
  QLibrary library(QDir(QCoreApplication::applicationDirPath()).filePath("app"));
  auto start = reinterpret_cast<KorvaneAppStart>(library.resolve("korvaneAppStart"));
  if (start == nullptr) {
    std::fprintf(stderr, "Anwendungsbibliothek nicht gefunden: %s\n",
                 library.errorString().toLocal8Bit().constData());
    return 1;
  }
  QStringList arguments;
#ifdef _WIN32
  for (const std::string& a : korvane::win32::commandLineArgumentsUtf8())
    arguments << QString::fromStdString(a);
#else
  arguments = app.arguments();
  arguments.removeFirst();
#endif
  korvane::host::registerNativePlugins();
  QQuickWindow* window = start(arguments);
  if (window == nullptr) {
    auto exitCode = reinterpret_cast<KorvaneAppExitCode>(library.resolve("korvaneAppExitCode"));
    return exitCode ? exitCode() : 1;
  }
  // Logical pixels: Qt scales them to the monitor's DPI and follows DPI changes.
  korvane::host::placeWindow(*window);
  korvane::host::keepPlaceOnClose(*window);
#ifdef _WIN32
  korvane::win32::applyTitleBarTheme(reinterpret_cast<HWND>(window->winId()));
  TitleBarThemeFilter filter;
  app.installNativeEventFilter(&filter);
#endif
  korvane::host::showAfterFirstFrame(*window);
  return app.exec();
}
