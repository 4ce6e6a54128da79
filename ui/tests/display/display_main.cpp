// The display tests: the real main window on Qt's X11 platform, on an X
// server of this process's own, without a keyring, as on a fresh desktop.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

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
  // No session bus, so no keyring: what a desktop without one sees.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/korvane-test-bus", 1);
  // As the host names the program before its application object.
  QCoreApplication::setOrganizationName("Korvane");
  QCoreApplication::setApplicationName("Korvane");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
