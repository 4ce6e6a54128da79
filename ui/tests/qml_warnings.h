#pragma once

// What the QML engine and Qt print while a test runs: anything above debug
// and info is collected, so that a test can fail on any warning.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QStringList>
#include <QTimer>
#include <QWindow>
#include <QtGlobal>

#include <algorithm>

#include "core/tests/support/event_loop.h"

namespace korvane::testing {

class QmlWarnings {
 public:
  QmlWarnings() {
    list().clear();
    previous_ = qInstallMessageHandler(collect);
  }
  ~QmlWarnings() { qInstallMessageHandler(previous_); }
  QmlWarnings(const QmlWarnings&) = delete;
  QmlWarnings& operator=(const QmlWarnings&) = delete;

  static QStringList& list() {
    static QStringList m;
    return m;
  }

 private:
  static void collect(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type == QtDebugMsg || type == QtInfoMsg || countedAtEngineEnd(msg)) return;
    list() << msg;
  }
  // Qt 6.4 still counts a list delegate as "in creation" when its view was
  // deleted while it was made in the background (a save dialog closed under
  // load); the engine's destructor then reports it. It says nothing about
  // the screens.
  static bool countedAtEngineEnd(const QString& msg) {
    return msg.contains("Bei der Zerstörung des Engines sind noch") ||
           msg.contains("items in the process of being created at engine destruction");
  }
  QtMessageHandler previous_ = nullptr;
};

// True while something below `root` is still in its transition: a popup
// fading in or out (visible, but not yet or no longer opened), a page stack
// pushing or popping, a state change's transition.
inline bool inTransition(const QObject* root) {
  for (const QObject* o : root->findChildren<QObject*>()) {
    if (o->inherits("QQuickPopup") &&
        o->property("visible").toBool() != o->property("opened").toBool())
      return true;
    if (o->inherits("QQuickStackView") && o->property("busy").toBool()) return true;
    if (o->inherits("QQuickTransition") && o->property("running").toBool()) return true;
  }
  return false;
}

// True while a window of the program is in a transition.
inline bool anyWindowInTransition() {
  for (const QWindow* w : QGuiApplication::topLevelWindows())
    if (w->isVisible() && inTransition(w)) return true;
  return false;
}

// Runs the event loop for `ms` milliseconds, then on until no window is in a
// transition (30 s at most): on a loaded machine an animation takes longer
// than it says. A loop of its own, so that what was deleted later goes too.
inline void settle(int ms = 300) {
  QElapsedTimer t;
  t.start();
  do {
    QEventLoop loop;
    QTimer::singleShot(std::max<qint64>(ms - t.elapsed(), 10), &loop, &QEventLoop::quit);
    loop.exec();
  } while (anyWindowInTransition() && t.elapsed() < ms + 30000);
}

}  // namespace korvane::testing
