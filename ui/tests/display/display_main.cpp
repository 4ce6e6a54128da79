// The display tests: the real main window on Qt's X11 platform, on an X
// server of this process's own, without a keyring, as on a fresh desktop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "ui/tests/display/virtual_display.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (ctest's discovery) needs no display.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  korvane::testing::VirtualDisplay display;
  if (display.name().empty()) {
    std::fprintf(stderr, "Kein X-Server für die Anzeigetests: %s\n", display.error().c_str());
    return 1;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // A session's runtime folder, as a desktop has one (each test sets its own too).
  const std::filesystem::path runtime =
      std::filesystem::temp_directory_path() / ("korvane-display-run-" + std::to_string(getpid()));
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // No session bus, so no keyring: what a desktop without one sees.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/korvane-test-bus", 1);
  // As the host names the program before its application object.
  QCoreApplication::setOrganizationName("Korvane");
  QCoreApplication::setApplicationName("Korvane");
  int result = 0;
  {
    QApplication app(argc, argv);
    result = RUN_ALL_TESTS();
  }
  std::error_code ec;
  std::filesystem::remove_all(runtime, ec);
  return result;
}
