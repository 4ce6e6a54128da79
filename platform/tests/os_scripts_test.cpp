/*
 * Runs real programs through the process helper and checks the output, the error text and the exit
 * code. The update command is only built and compared, never started, so no installer is needed.
 */
#include <gtest/gtest.h>

#include "core/tests/support/run_task.h"
#include "platform/src/os_scripts.h"

namespace korvane {
namespace {

using testing::runTask;

// The process watcher needs the event loop's dispatcher before the task starts.
class OsScripts : public ::testing::Test {
 protected:
  void SetUp() override { testing::ensureQtApp(); }
};

// printf repeats its format for each remaining argument and turns the backslash sequence into a
// line break itself. One bracketed line per argument therefore shows that none was split, joined
// or expanded.
TEST_F(OsScripts, ArgumentsReachTheProgramUnchanged) {
  // Quotes, blanks and shell syntax stay one argument each.
  ProgramResult r =
      runTask(runProgram("printf", {"[%s]\\n", "a b", "\"x\"; rm -rf /", "$(id)", "Grüße"}));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "[a b]\n[\"x\"; rm -rf /]\n[$(id)]\n[Grüße]\n");
}

// The shell here is the program under test, named explicitly; the helper adds none.
TEST_F(OsScripts, ExitCodeAndErrorOutput) {
  ProgramResult r = runTask(runProgram("sh", {"-c", "echo kaputt >&2; exit 3"}));
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.err, "kaputt\n");
}

// The name must not exist on PATH, so the start itself fails: the exit code keeps its initial -1
// and the text explains why.
TEST_F(OsScripts, MissingProgramIsNoSuccess) {
  ProgramResult r = runTask(runProgram("korvane-gibt-es-nicht", {}));
  EXPECT_EQ(r.exitCode, -1);
  EXPECT_FALSE(r.err.empty());
}

// The installer path holds a quote and a command substitution. Both must turn up in the parameter
// list and leave the script text unchanged.
TEST_F(OsScripts, TheUpdateScriptTakesItsValuesAsParametersOnly) {
  const ProgramCall call =
      linuxUpdateStart("/home/a b/korvane", "/tmp/x/setup.log", true, "/tmp/x/$(rm -rf ~)\";.run");
  EXPECT_EQ(call.program, "/bin/sh");
  ASSERT_EQ(call.args.size(), 7u);
  EXPECT_EQ(call.args[0], "-c");
  EXPECT_EQ(call.args[1], "sleep 2; \"$1\" --silent --log=\"$2\" \"$3\"; exec \"$4\"");
  EXPECT_EQ(std::vector<std::string>(call.args.begin() + 2, call.args.end()),
            (std::vector<std::string>{"korvane-update", "/tmp/x/$(rm -rf ~)\";.run",
                                      "/tmp/x/setup.log", "--current-user", "/home/a b/korvane"}));
  // Index 5 is "$3" in the script: "-c", the script and the name for $0 come before the installer
  // and the log file.
  EXPECT_EQ(linuxUpdateStart("e", "l", false, "i").args[5], "--all-users");
}

}  // namespace
}  // namespace korvane
