#pragma once

// The one application object of the benchmark process, offscreen: the
// benchmarks that need screens share it, as Qt allows only one.

#include <QGuiApplication>
#include <cstdlib>

namespace korvane::bench {

inline QGuiApplication& guiApp() {
  static int argc = 1;
  static char name[] = "korvane_bench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QGuiApplication(argc, argv);
  }();
  return *app;
}

}  // namespace korvane::bench
