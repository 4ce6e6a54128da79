#pragma once

// What the QML engine and Qt print while a test runs: anything above debug
// and info is collected, so that a test can fail on any warning.

#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <QtGlobal>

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

// Runs the event loop for `ms` milliseconds, so that animations end.
inline void settle(int ms = 300) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace korvane::testing
