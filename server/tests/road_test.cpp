// The desktop's sync main roads against korvane-sync over HTTPS, on SQLite
// and on PostgreSQL.

#include <gtest/gtest.h>

#include "server/tests/support/live_server.h"

namespace korvane {
namespace {

using testing::LiveServer;

class ServerRoad : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { KORVANE_REQUIRE_ENGINE(GetParam()); }
};

TEST_P(ServerRoad, TwoDevicesConvergeAfterEditsAndDeletions) {
  LiveServer firm(GetParam());
  testing::twoDevicesConvergeAfterEditsAndDeletions(firm);
  // The server's database as the two devices left it.
  firm.db->backup(
      testing::serverOut(GetParam() == "sqlite" ? "two-devices.sqlite" : "two-devices.pgdump")
          .string());
}

TEST_P(ServerRoad, ConflictIsNotedAndBothKeepTheLaterChange) {
  LiveServer firm(GetParam());
  testing::conflictIsNotedAndBothKeepTheLaterChange(firm);
}

TEST_P(ServerRoad, ServerNumbersAndCancelsPlainAndSealed) {
  int n = 0;
  testing::serverNumbersAndCancelsPlainAndSealed(
      [&] { return std::make_unique<LiveServer>(GetParam(), "-" + std::to_string(++n)); });
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerRoad, KORVANE_ENGINES,
                         testing::engineName);

}  // namespace
}  // namespace korvane
