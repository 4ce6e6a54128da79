#pragma once

// The one application object of the benchmark process, offscreen: the
// benchmarks that need screens share it, as Qt allows only one. A widgets
// application, as the host makes: the chart views draw through it.

#include <QApplication>
#include <cstdlib>

namespace korvane::bench {

inline QApplication& guiApp() {
  static int argc = 1;
  static char name[] = "korvane_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (auto* made = qobject_cast<QApplication*>(QCoreApplication::instance())) return made;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return *app;
}

}  // namespace korvane::bench
