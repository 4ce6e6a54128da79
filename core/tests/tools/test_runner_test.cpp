// The script every ctest entry runs through (tools/run-test.sh) notes each case
// that skipped, with its reason, for ./test's closing list.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/tests/support/run_tool.h"

namespace korvane {
namespace {

// Skips only when the runner test below starts this binary for it; in an
// ordinary run it passes, so it never shows up as skipped itself.
TEST(TestRunnerProbe, SkipsWhenAsked) {
  if (std::getenv("KORVANE_RUNNER_PROBE") != nullptr)
    GTEST_SKIP() << "braucht ein Werkzeug, das hier fehlt";
}

TEST(TestRunnerProbe, SkipsWithoutReasonWhenAsked) {
  if (std::getenv("KORVANE_RUNNER_PROBE") != nullptr) GTEST_SKIP();
}

TEST(TestRunner, NamesEachSkippedCaseWithItsNote) {
  const auto notes = std::filesystem::temp_directory_path() /
                     ("korvane-skips-" + std::to_string(::getpid()) + ".txt");
  std::filesystem::remove(notes);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const auto run = testing::runTool(
      "KORVANE_RUNNER_PROBE=1 KORVANE_SKIP_NOTES=" + testing::shellQuote(notes.string()) +
      " sh " + testing::shellQuote(std::string(KORVANE_SOURCE_DIR) + "/tools/run-test.sh") + " " +
      testing::shellQuote(self) + " '--gtest_filter=TestRunnerProbe.*' >/dev/null 2>&1");
  EXPECT_EQ(run.exitCode, 0);
  std::ifstream in(notes);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "TestRunnerProbe.SkipsWhenAsked\tbraucht ein Werkzeug, das hier fehlt\n"
            "TestRunnerProbe.SkipsWithoutReasonWhenAsked\t\n");
  std::filesystem::remove(notes);
}

}  // namespace
}  // namespace korvane
