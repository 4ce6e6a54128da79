#pragma once

// The one application object of the benchmark process, offscreen: the
// benchmarks that need screens share it, as Qt allows only one. A widgets
// application, as the host makes: the chart views draw through it. And the
// run of its event loop that measures how long the window would not answer.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QTimer>
#include <QVariantMap>
#include <algorithm>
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

// Runs the event loop until `done`; gives, in ms, the longest time the
// window would not have answered: the longest gap between two beats of a
// timer that wants to run every millisecond.
template <class Done>
double runUntil(Done done) {
  QEventLoop loop;
  QElapsedTimer since;
  double longest = 0;
  QTimer beat;
  beat.setTimerType(Qt::PreciseTimer);
  beat.setInterval(1);
  QObject::connect(&beat, &QTimer::timeout, [&] {
    longest = std::max(longest, static_cast<double>(since.nsecsElapsed()) / 1e6);
    since.restart();
    if (done()) loop.quit();
  });
  since.start();
  beat.start();
  loop.exec();
  return longest;
}

}  // namespace korvane::bench
