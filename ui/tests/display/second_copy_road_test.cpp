// A firm's data opened by a second copy of the program while the first runs:
// the second never touches the database. Two real program processes on one
// data folder, then the program beside a process that holds the database
// open without answering. Judged by the processes, the window manager, the
// database file and the error log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/tests/support/test_paths.h"
#include "data/src/db_encryption.h"
#include "ui/tests/display/display_app.h"
#include "ui/tests/held_lock.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;

using DisplaySecondCopy = DisplayTest;

// Files a restore or a repair leaves beside the database.
bool anyMovedAside(const fs::path& folder) {
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.find("vor-wiederherstellung") != std::string::npos ||
        name.find("beschaedigt") != std::string::npos)
      return true;
  }
  return false;
}

// True while some process has the database open (its engine's lock).
bool openElsewhere(const fs::path& database) {
  const int fd = ::open((database.string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

// A firm of three customers, left by an earlier run.
void firmOfThree(DisplayTest& t) {
  t.startProgram();
  t.firstStart();
  for (const char* name : {"Alpha Bau", "Beta Dach", "Gamma Holz"}) t.newCustomer(name);
  ASSERT_EQ(t.database()["contacts"].size(), 3u);
  ASSERT_TRUE(t.closeByWindowManager());
  t.endProgram();
}

// A second copy on the same data folder: it says that the program runs
// already and ends without an error.
void secondCopyHandsOver(DisplayTest& t) {
  const fs::path said = t.out() / "zweite.txt";
  const pid_t second = t.startHost(said);
  int status = -1;
  ASSERT_TRUE(t.waitFor([&] { return waitpid(second, &status, WNOHANG) == second; }))
      << fileBytes(said);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(fileBytes(said).find(kAlreadyRunning), std::string::npos) << fileBytes(said);
}

TEST_F(DisplaySecondCopy, TheRunningWindowComesToTheFrontAndItsDataStaysWhole) {
  firmOfThree(*this);
  const fs::path data = databaseFile().parent_path();
  // Copy A, running with the database open, minimised by its user.
  const pid_t first = startHost(out() / "erste.txt");
  unsigned shown = 0;
  ASSERT_TRUE(waitFor([&] { return (shown = topLevelWindow("Korvane")) != 0; }));
  ASSERT_TRUE(waitFor([&] { return openElsewhere(databaseFile()); }));
  ASSERT_TRUE(waitFor([&] { return activeWindow() == shown; }));
  wmMinimize(shown);
  ASSERT_TRUE(waitFor([&] { return activeWindow() != shown; }));

  // Copy B on the same data folder: it says so and ends, A comes to the front.
  secondCopyHandsOver(*this);
  EXPECT_TRUE(waitFor([&] { return activeWindow() == shown; }));
  EXPECT_EQ(topLevelWindow("Korvane"), shown);
  EXPECT_FALSE(anyMovedAside(data));

  wmClose(shown);
  int status = -1;
  ASSERT_TRUE(waitFor([&] { return waitpid(first, &status, WNOHANG) == first; }));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(database()["contacts"].size(), 3u);
  EXPECT_FALSE(anyMovedAside(data));
  // B never reached the database.
  EXPECT_EQ(errorLog().find("schon geöffnet"), std::string::npos) << errorLog();
}

// The running window maximised by its user: a second start only brings it
// to the front, maximised as it was, also from the task bar. The first copy
// is this test's own program, so its notice and its state are seen too.
TEST_F(DisplaySecondCopy, AMaximisedWindowStaysMaximised) {
  startProgram();
  firstStart();
  const auto id = static_cast<unsigned>(window->winId());
  const QRect area = workArea();
  auto maximised = [&] {
    return window->windowStates().testFlag(Qt::WindowMaximized) && frameOf(id) == area;
  };
  wmMaximize(id);
  ASSERT_TRUE(waitFor(maximised));
  // A second copy, run while the window is shown and then while it is
  // minimised: each time the notice, and the window maximised and in front.
  for (const bool minimised : {false, true}) {
    SCOPED_TRACE(minimised ? "minimiert" : "im Vordergrund");
    if (minimised) {
      wmMinimize(id);
      ASSERT_TRUE(waitFor([&] { return activeWindow() != id; }));
    }
    secondCopyHandsOver(*this);
    EXPECT_TRUE(
        waitFor([&] { return item("noticeText") && textOf("noticeText") == kAlreadyRunning; }));
    // What the program asked of its window, at once, and what the window
    // manager made of it.
    EXPECT_TRUE(window->windowStates().testFlag(Qt::WindowMaximized)) << window->windowStates();
    EXPECT_TRUE(waitFor([&] { return activeWindow() == id; }));
    QRect last;
    EXPECT_TRUE(waitFor([&] {
      settle(300);
      const QRect now = frameOf(id);
      const bool still = now == last;
      last = now;
      return still;
    }));
    EXPECT_TRUE(maximised()) << "Rahmen " << last.width() << "×" << last.height() << " bei "
                             << last.x() << "," << last.y();
    shot(minimised ? "aus-der-taskleiste" : "vorne");
    // The next notice is a new one.
    ASSERT_TRUE(waitGone("noticeText"));
  }
}

// A process holding the database open that does not answer: the start says
// that the data is in use, offers no backup in its place, and opens once it
// has ended.
TEST_F(DisplaySecondCopy, ADatabaseHeldElsewhereIsNamedAndNeverReplaced) {
  firmOfThree(*this);
  HeldLock held(databaseFile().string() + ".lock");
  ASSERT_TRUE(held.holding());
  startProgram();
  ASSERT_NE(waitItem("errorTitle"), nullptr);
  EXPECT_EQ(textOf("errorTitle"), "Korvane läuft bereits");
  EXPECT_EQ(textOf("errorMessage"), kAlreadyRunning);
  EXPECT_EQ(item("restoreBackupButton"), nullptr);
  EXPECT_EQ(item("carryOnButton"), nullptr);
  ASSERT_NE(item("retryButton"), nullptr);
  shot("belegt");
  click("retryButton");
  settle(500);
  EXPECT_NE(item("errorTitle"), nullptr);

  held.release();
  click("retryButton");
  ASSERT_NE(waitItem("sideDock"), nullptr);
  EXPECT_EQ(database()["contacts"].size(), 3u);
  EXPECT_FALSE(anyMovedAside(databaseFile().parent_path()));
  shot("geoeffnet");
}

}  // namespace
}  // namespace korvane::testing
