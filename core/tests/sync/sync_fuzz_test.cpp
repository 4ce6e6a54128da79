// Random mutants of what reaches the sync code from outside: sealed files,
// key codes, recovery codes and the server's answers with envelopes. Each
// yields its result or a German error, never another failure.

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "core/src/sync/db_crypt.h"
#include "core/src/sync/e2e_sync.h"
#include "core/tests/support/mutation.h"
#include "core/tests/support/run_task.h"
#include "core/tests/support/scripted_exchange.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMutants = 300;

TEST(SyncFuzz, SealedFilesAndCodes) {
  SealedIdentity firm = SealedIdentity::generate("Muster Bau GmbH");
  SealedIdentity consultant = SealedIdentity::generate("Kanzlei");
  Bytes file = seal(bytesOf("Inhalt der Datei"), "belege.zip", {consultant.publicKey()}, firm);
  testing::Mutator mutate({"\"v\":2", "\"recipients\":[]", "\xff\xff\xff\xff", "null"});
  const std::size_t n = testing::mutantCount("KORVANE_FUZZ_MUTANTS", kMutants);
  testing::expectEveryMutantHandled<FormatError>(
      "sync", "sealed", textOf(file), n, mutate,
      [&](const std::string& m) { openSealed(bytesOf(m), consultant); }, 2000ms);
  testing::expectEveryMutantHandled<FormatError>(
      "sync", "key-code", firm.publicKey().code(), n, mutate,
      [](const std::string& m) { SealedPublicKey::parse(m); }, 500ms);
  testing::expectEveryMutantHandled<FormatError>(
      "sync", "recovery-code", recoveryCodeOf(newDbKey()), n, mutate,
      [](const std::string& m) { keyFromRecoveryCode(m); }, 500ms);
  testing::expectEveryMutantHandled<FormatError>(
      "sync", "identity", firm.toSecret(), n, mutate,
      [](const std::string& m) { SealedIdentity::fromSecret(m); }, 500ms);
}

TEST(SyncFuzz, ServerAnswersWithEnvelopesGiveOnlyWhatTheFirmSealed) {
  FirmKey key = FirmKey::generate();
  SalesDoc d;
  d.type = DocType::invoice;
  d.number = "RE-1";
  d.buyerName = "Bau GmbH";
  const Json contact{{"name", "Kunde"}};
  const SyncVersion v{2, "dev"};
  Json changes = Json::array();
  changes.push_back(SyncChange{
      .entity = "documents", .id = d.id, .data = key.seal("documents", d.id, d.toJson(), v)}
                        .toJson());
  changes.push_back(
      SyncChange{.entity = "contacts", .id = "c1", .data = key.seal("contacts", "c1", contact, v)}
          .toJson());
  changes.push_back(
      SyncChange{.entity = "contacts", .id = "c2", .data = key.sealDeletion("contacts", "c2", v)}
          .toJson());
  Json page = Json::object();
  page["logId"] = "log";
  page["changes"] = changes;
  page["last"] = 3;
  page["more"] = false;
  const Json docOpened = key.open("documents", d.id, changes[0]["data"]);
  testing::Mutator mutate({"null", "\"_e2e\":1,", "\"_e2e\":2,", "\"deleted\":true,",
                           "\"prepared\":true,", "[", "{}", "\"last\":\"2\"", "1e999"});
  const std::size_t n = testing::mutantCount("KORVANE_FUZZ_MUTANTS", kMutants);
  testing::expectEveryMutantHandled<SyncException>(
      "sync", "pull-answer", page.dump(), n, mutate,
      [&](const std::string& m) {
        auto http = std::make_shared<testing::ScriptedExchange>();
        http->answer(200, m);
        auto api = E2eSyncApi::over(SyncApi("https://sync.example", std::string("t"), http), key);
        PullResult r = testing::runTask(api->pull(0));
        // What comes is what the firm sealed, at its place and version.
        for (const SyncChange& c : r.changes) {
          if (E2eSyncApi::exempt(c.entity, c.id)) continue;
          const bool genuine =
              c.version == v && ((c.key() == "documents/" + d.id && c.data == docOpened) ||
                                 (c.key() == "contacts/c1" && c.data == contact) ||
                                 (c.key() == "contacts/c2" && c.isDeletion()));
          if (!genuine) throw std::logic_error("forged change taken: " + c.key());
        }
        for (const SetAside& a : r.setAside)
          if (a.name.empty() || a.reason.empty()) throw std::logic_error("set aside unnamed");
      },
      2000ms);
  Json pushed = Json{{"accepted", 1},
                     {"rejected", Json::array({"contacts/c2: nein"})},
                     {"conflicts", Json::array()}};
  testing::expectEveryMutantHandled<SyncException>(
      "sync", "push-answer", pushed.dump(), n, mutate,
      [&](const std::string& m) {
        auto http = std::make_shared<testing::ScriptedExchange>();
        http->answer(200, m);
        SyncApi api("https://sync.example", std::string("t"), http);
        testing::runTask(api.push("dev", 0, {}));
      },
      2000ms);
}

}  // namespace
}  // namespace korvane
