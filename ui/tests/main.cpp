// One application object for the whole test binary, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "ui/startup/startup.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  // A widgets application: the chart views draw through the widgets module.
  QApplication app(argc, argv);
  // The text font the program sets at its start, for every window of the tests.
  korvane::ui::useAppFonts();
  return RUN_ALL_TESTS();
}
