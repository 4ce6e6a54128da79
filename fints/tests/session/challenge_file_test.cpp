// The challenges file gathers the challenges of every dialog test, also when
// the tests run side by side in processes of their own, as ctest runs them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/src/base/json.h"
#include "core/tests/support/run_tool.h"
#include "fints/tests/support/fints_bank.h"
#include "fints/tests/support/scenario_bank.h"

namespace korvane::fints {
namespace {

TEST(FintsChallengeFile, TestsRunSideBySideAllReachIt) {
  if (std::getenv("KORVANE_FINTS_TESTOUT")) GTEST_SKIP() << "run by itself";
  const auto dir = testing::testOut() / "challenge-file";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string quoted = korvane::testing::shellQuote(dir.string());
  std::string command =
      "cd " + quoted + " && export KORVANE_FINTS_TESTOUT=" + quoted + " || exit 1;";
  const std::string fetch = "FintsDialogsLoopback.TanGuardedFetchWithFlickerCodeAndPageApprovals";
  const std::vector<std::string> tests{
      "FintsResponseHandlingLoopback.ChallengesOfEveryFormReachThePrompts",
      "FintsResponseHandlingLoopback.AnAppApprovalIsPolledUntilGiven", fetch};
  for (const std::string& t : tests)
    command += " (" + korvane::testing::shellQuote(self) + " --gtest_filter=" + t +
               " >/dev/null 2>&1 || echo failed " + t + ") &";
  command += " wait; echo done";
  const auto r = korvane::testing::runTool("sh -c " + korvane::testing::shellQuote(command));
  ASSERT_EQ(r.output, "done\n");

  std::ifstream in(dir / "session" / "challenges.jsonl");
  std::map<std::string, int> perCase;
  int flickers = 0;
  for (std::string line; std::getline(in, line);) {
    const Json j = Json::parse(line);  // whole lines, never two run together
    ++perCase[j["case"].get<std::string>()];
    if (!j["flicker"].is_null()) ++flickers;
    EXPECT_EQ(line.find(testing::kScenarioTan), std::string::npos) << line;
  }
  const int fetched = perCase[fetch];
  EXPECT_GT(fetched, 0);  // written by the dialog test's end, named after it
  EXPECT_EQ(perCase, (std::map<std::string, int>{{"text", 1},
                                                 {"flicker", 1},
                                                 {"image", 1},
                                                 {"combined text", 1},
                                                 {"app approval", 2},
                                                 {fetch, fetched}}));
  EXPECT_GT(flickers, 2);  // the flicker case, the combined text and the fetch
}

}  // namespace
}  // namespace korvane::fints
