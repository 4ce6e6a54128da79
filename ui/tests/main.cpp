// One application object for the whole test binary, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "data/src/updater.h"
#include "ui/startup/startup.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  // A widgets application: the chart views draw through the widgets module.
  QApplication app(argc, argv);
  // The text font the program sets at its start, for every window of the tests.
  korvane::ui::useAppFonts();
  // Every start checks for updates: never at the real source, but at a port
  // of this machine where nobody listens (the discard port).
  korvane::useUpdateConfig({"https://127.0.0.1:9/korvane/download", {}});
  return RUN_ALL_TESTS();
}
