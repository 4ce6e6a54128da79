#include "host/quit_signals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <csignal>

namespace korvane::host {
namespace {

// The signal ends the event loop normally, so what runs at a quit runs.
TEST(QuitSignals, TermAndIntQuitTheEventLoop) {
  QCoreApplication& app = *QCoreApplication::instance();  // the test runner's
  quitOnSignals();
  for (const int signal : {SIGTERM, SIGINT}) {
    bool quitting = false;
    const auto connection = QObject::connect(&app, &QCoreApplication::aboutToQuit,
                                             [&] { quitting = true; });
    QTimer::singleShot(0, [signal] { std::raise(signal); });
    // Not a measure: only so that a broken handler fails instead of hanging.
    QTimer::singleShot(120'000, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 0) << signal;
    EXPECT_TRUE(quitting) << signal;
    QObject::disconnect(connection);
  }
}

}  // namespace
}  // namespace korvane::host
