// The desktop's sync main roads against korvane-sync on SQLite over HTTPS.

#include <gtest/gtest.h>

#include "server/tests/support/live_server.h"

namespace korvane {
namespace {

using testing::LiveServer;

TEST(ServerRoad, TwoDevicesConvergeAfterEditsAndDeletions) {
  LiveServer firm;
  testing::twoDevicesConvergeAfterEditsAndDeletions(firm);
  // The server's file as the two devices left it.
  firm.db->backup(testing::serverOut("two-devices.sqlite").string());
}

TEST(ServerRoad, ConflictIsNotedAndBothKeepTheLaterChange) {
  LiveServer firm;
  testing::conflictIsNotedAndBothKeepTheLaterChange(firm);
}

TEST(ServerRoad, ServerNumbersAndCancelsPlainAndSealed) {
  int n = 0;
  testing::serverNumbersAndCancelsPlainAndSealed(
      [&] { return std::make_unique<LiveServer>("-" + std::to_string(++n)); });
}

}  // namespace
}  // namespace korvane
