/*
 * Runs restrictCoreDumps under several values of the environment setting and checks both its
 * result and the process's real dumpable flag.
 */
#include "host/core_dumps.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <cstdlib>

namespace korvane::host {
namespace {

TEST(CoreDumps, AreOffUnlessTheDeveloperSettingAsksForThem) {
  setenv("KORVANE_KERNDUMP", "1", 1);
  EXPECT_TRUE(restrictCoreDumps());
  EXPECT_EQ(prctl(PR_GET_DUMPABLE), 1);
  for (const char* value : {"0", "ja", ""}) {
    setenv("KORVANE_KERNDUMP", value, 1);
    EXPECT_FALSE(restrictCoreDumps()) << value;
    EXPECT_EQ(prctl(PR_GET_DUMPABLE), 0) << value;
    // Set back to 1, so that the next round's 0 can only come from its own call.
    prctl(PR_SET_DUMPABLE, 1);
  }
  unsetenv("KORVANE_KERNDUMP");
  EXPECT_FALSE(restrictCoreDumps());
  EXPECT_EQ(prctl(PR_GET_DUMPABLE), 0);
  prctl(PR_SET_DUMPABLE, 1);  // the test runner stays debuggable
}

}  // namespace
}  // namespace korvane::host
