/*
 * Checks the order in which a window is hidden, drawn and revealed. An injected setSeen and the
 * window's frameSwapped signal write into one list of events, which the test searches while it
 * turns the event loop.
 */
#include "core/tests/support/event_loop.h"
#include "host/first_frame.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(FirstFrame, WindowIsSeenOnlyOnceItsFirstFrameIsDrawn) {
  QQuickWindow window;
  window.resize(64, 64);
  std::vector<std::string> events;
  QObject::connect(&window, &QQuickWindow::frameSwapped, &window,
                   [&] { events.push_back("frame"); });
  auto setSeen = [&](QQuickWindow& w, bool seen) {
    EXPECT_EQ(&w, &window);
    events.push_back(std::string(seen ? "seen" : "unseen") + (w.isVisible() ? " shown" : " hidden"));
  };

  korvane::host::showAfterFirstFrame(window, setSeen);
  EXPECT_TRUE(window.isVisible());

  QDeadlineTimer deadline(10000);
  auto seen = events.end();
  // Searched anew after each turn, because a push_back may move the list and make older iterators
  // invalid.
  while (seen == events.end() && !deadline.hasExpired()) {
    korvane::testing::turnLoop();
    seen = std::find(events.begin(), events.end(), "seen shown");
  }
  ASSERT_NE(seen, events.end()) << "the window was never revealed";
  EXPECT_EQ(events.front(), "unseen hidden");
  // The search ends at the reveal, so a frame that comes only after it does not count.
  EXPECT_NE(std::find(events.begin(), seen, "frame"), seen) << "revealed before its first frame";
}

}  // namespace

int main(int argc, char** argv) {
  // The 0 keeps a platform already chosen in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
