#pragma once

// The one application object of the benchmark process, offscreen: the
// benchmarks that need screens share it, as Qt allows only one. A widgets
// application, as the host makes: the chart views draw through it.

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QVariantMap>
#include <cstdlib>
#include <memory>
#include <optional>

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

// The window of `component` made with these properties and shown: the
// seconds to its first frame, or none when it could not be made or no frame
// came within ten seconds. The window stays in `root`.
inline std::optional<double> secondsToFirstFrame(QQmlComponent& component,
                                                 const QVariantMap& properties,
                                                 std::unique_ptr<QObject>& root) {
  QElapsedTimer t;
  t.start();
  root.reset(component.createWithInitialProperties(properties));
  auto* window = qobject_cast<QQuickWindow*>(root.get());
  if (!window) return std::nullopt;
  bool framed = false;
  QObject::connect(window, &QQuickWindow::frameSwapped, [&] { framed = true; });
  window->show();
  while (!framed && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  if (!framed) return std::nullopt;
  return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

}  // namespace korvane::bench
