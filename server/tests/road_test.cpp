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

// Records an earlier server took that a device cannot read: 150,000 nested
// lists, data that is no map, a contact whose name is no text. Each is set
// aside with a message, the devices go on: A's new contact goes up, B gets
// it, and both stand past the bad records.
TEST_P(ServerRoad, RecordsADeviceCannotReadAreSetAsideAndSyncGoesOn) {
  LiveServer firm(GetParam());
  testing::Device a("a", firm.exchange(), firm.address()), b("b", firm.exchange(), firm.address());
  a.addContact("Kunde Alt");
  a.connect("chefin@example.de");
  b.connect("kim@example.de");
  const std::string deep = std::string(150'000, '[') + std::string(150'000, ']');
  firm.db->transaction(true, [&](server::Tx& tx) {
    std::int64_t seq = server::lastSeq(tx);
    for (auto [id, data] : {std::pair{"tief", R"({"name":"x","notiz":)" + deep + "}"},
                            std::pair{"text", std::string(R"("kein Objekt")")},
                            std::pair{"falsch", std::string(R"({"name":[1,2]})")}})
      tx.exec(
          "INSERT INTO changes(seq, entity, rid, data, device, usr, at) VALUES "
          "(?, 'contacts', ?, ?, 'x', 'chefin@example.de', '2025-06-01T10:00:00Z')",
          {++seq, std::string(id), data});
  });
  a.addContact("Kunde Neu");
  const auto notes = a.sync();
  EXPECT_EQ(a.store->pendingChanges(), 0);
  EXPECT_TRUE(testing::has(notes, "3 Datensätze konnten nicht gelesen werden"))
      << ::testing::PrintToString(notes);
  EXPECT_TRUE(testing::has(notes,
                           "contacts/tief: Änderung des Servers unlesbar (Feld \"data\" "
                           "tiefer als 64 Ebenen verschachtelt)"))
      << ::testing::PrintToString(notes);
  b.sync();
  EXPECT_NE(b.contactNamed("Kunde Neu"), nullptr);
  for (testing::Device* d : {&a, &b}) {
    EXPECT_EQ(d->store->session->lastSeq, firm.lastSeq());
    ASSERT_TRUE(d->store->syncError);
    EXPECT_NE(d->store->syncError->find("contacts/text"), std::string::npos)
        << *d->store->syncError;
    EXPECT_NE(d->store->syncError->find("contacts/falsch"), std::string::npos)
        << *d->store->syncError;
    EXPECT_EQ(d->store->contact("tief"), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerRoad, KORVANE_ENGINES,
                         testing::engineName);

}  // namespace
}  // namespace korvane
