#include "core/src/sync/e2e_sync.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "core/src/sales/books.h"
#include "core/tests/support/draft_invoice.h"
#include "core/tests/support/run_task.h"
#include "core/tests/support/scripted_exchange.h"

namespace korvane {
namespace {

using testing::draftInvoice;
using testing::runTask;
using testing::ScriptedExchange;

struct Fixture {
  std::shared_ptr<ScriptedExchange> http = std::make_shared<ScriptedExchange>();
  FirmKey key = FirmKey::generate();
  std::unique_ptr<E2eSyncApi> api =
      E2eSyncApi::over(SyncApi("https://sync.example", std::string("tok"), http), key);

  // One page of the server's log holding these changes.
  void page(const std::vector<SyncChange>& changes) {
    Json list = Json::array();
    for (const SyncChange& c : changes) list.push_back(c.toJson());
    http->answer(Json{{"changes", list}, {"last", 9}, {"more", false}});
  }
  std::string pullFailure() {
    try {
      runTask(api->pull(0));
    } catch (const SyncException& e) {
      EXPECT_EQ(e.status(), 0);
      return e.what();
    }
    return "";
  }
};

CompanySettings firm() { return testing::readyFirm(); }

TEST(E2eSync, PushSealsAllButDeletionsAndExemptRecords) {
  Fixture f;
  f.http->answer(Json{{"accepted", 4}});
  runTask(f.api->push(
      "dev", 0,
      {SyncChange{.entity = "contacts", .id = "c1", .data = Json{{"name", "Kunde"}}},
       SyncChange{.entity = "contacts", .id = "c2"},
       SyncChange{.entity = "settings", .id = "e2e", .data = E2eSyncApi::settingsRecord(f.key)},
       SyncChange{.entity = "keyshares", .id = "123", .data = Json{{"sealed", "x"}}}}));
  Json sent = f.http->body(0)["changes"];
  EXPECT_EQ(sent[0]["data"]["_e2e"], 1);
  EXPECT_EQ(sent[0]["data"].dump().find("Kunde"), std::string::npos);
  EXPECT_TRUE(sent[1]["data"].is_null());
  EXPECT_EQ(sent[2]["data"]["keyId"], f.key.keyId());
  EXPECT_TRUE(f.key.matchesCheck(sent[2]["data"]["check"].get<std::string>()));
  EXPECT_EQ(sent[3]["data"]["sealed"], "x");
}

TEST(E2eSync, PullOpensEnvelopesAndRefusesPlainRecords) {
  Fixture f;
  Json contact{{"name", "Kunde"}};
  f.page(
      {SyncChange{.entity = "contacts", .id = "c1", .data = f.key.seal("contacts", "c1", contact)},
       SyncChange{.entity = "settings",
                  .id = "company",
                  .data = Json{{"name", "vom Server"}, {"nextNumbers", {{"invoice", 7}}}}},
       SyncChange{.entity = "contacts", .id = "c2"}});
  PullResult r = runTask(f.api->pull(0));
  EXPECT_EQ(r.changes[0].data, contact);
  // A plain company record gives its numbers only.
  EXPECT_EQ(r.changes[1].data, (Json{{"nextNumbers", {{"invoice", 7}}}}));
  EXPECT_TRUE(r.changes[2].isDeletion());

  f.page({SyncChange{.entity = "contacts", .id = "c1", .data = contact}});
  EXPECT_EQ(f.pullFailure(),
            "contacts/c1: unverschlüsselter Datensatz vom Server abgelehnt "
            "(Ende-zu-Ende-Verschlüsselung ist eingerichtet)");

  FirmKey other = FirmKey::generate();
  f.page({SyncChange{
      .entity = "contacts", .id = "c1", .data = other.seal("contacts", "c1", contact)}});
  EXPECT_EQ(f.pullFailure(),
            "contacts/c1: Datensatz lässt sich nicht entschlüsseln: falscher Firmenschlüssel oder "
            "verändert.");

  // A sealed entry shorter than nonce and tag names its record like the others.
  f.page({SyncChange{.entity = "contacts", .id = "c1", .data = Json{{"_e2e", 1}, {"c", "AAAA"}}}});
  EXPECT_EQ(f.pullFailure(), "contacts/c1: Verschlüsselter Text ist zu kurz.");
  f.page({SyncChange{.entity = "contacts", .id = "c1", .data = Json{{"_e2e", 1}, {"c", 5}}}});
  EXPECT_EQ(f.pullFailure(), "contacts/c1: Umschlag ohne verschlüsselten Teil \"c\"");
}

TEST(E2eSync, FinalizeSendsAPreparedSealedDocument) {
  Fixture f;
  SalesDoc d = draftInvoice();
  CompanySettings settings = firm();
  f.http->answer(Json{{"changes", Json::array()}});
  runTask(f.api->finalize("dev", d, settings));
  Json env = f.http->body(0)["doc"];
  EXPECT_EQ(env["_e2e"], 1);
  EXPECT_TRUE(env["number"].is_null());
  EXPECT_TRUE(env["finalizedAt"].is_null());
  EXPECT_EQ(env["status"], "draft");
  // The sealed part carries what the local finalisation fixed.
  Json opened = f.key.open("documents", d.id, env);
  EXPECT_EQ(opened["dueDate"], LocalDateTime(Date::parse("2025-05-24")).toIso());
  // The caller's objects stay as they were.
  EXPECT_FALSE(d.number);
  EXPECT_FALSE(d.dueDate);
  EXPECT_TRUE(settings.nextNumbers.empty());

  SalesDoc incomplete = draftInvoice();
  incomplete.lines.clear();
  EXPECT_THROW(runTask(f.api->finalize("dev", incomplete, settings)), StateError);
  EXPECT_EQ(f.http->requests.size(), 1u);
}

TEST(E2eSync, CancelSealsTheCancellationDocument) {
  Fixture f;
  SalesDoc inv = draftInvoice();
  Books books(firm());
  books.finalize(inv);
  f.http->answer(Json{{"changes", Json::array()}});
  runTask(f.api->cancel("dev", inv.id, firm(), inv));
  Json body = f.http->body(0);
  EXPECT_EQ(body["id"], inv.id);
  Json storno = body["storno"];
  EXPECT_EQ(storno["type"], "cancellation");
  EXPECT_EQ(storno["cancelsId"], inv.id);
  EXPECT_TRUE(storno["number"].is_null());
  EXPECT_EQ(f.key.open("documents", storno["id"], storno)["subject"],
            "Stornorechnung zu " + *inv.number);
  EXPECT_EQ(inv.status, DocStatus::open);
  EXPECT_THROW(runTask(f.api->cancel("dev", "x", firm(), draftInvoice())), StateError);
}

TEST(E2eSync, KeySharesOpenForTheirReceiverOnly) {
  FirmKey key = FirmKey::generate();
  SealedIdentity owner = SealedIdentity::generate("Büro");
  SealedIdentity laptop = SealedIdentity::generate("Laptop");
  SyncChange share = E2eSyncApi::keyShareFor(key, owner, laptop.publicKey());
  EXPECT_EQ(share.entity, "keyshares");
  EXPECT_EQ(share.id, E2eSyncApi::keyShareId(laptop.publicKey()));
  EXPECT_EQ(share.id.size(), 30u);
  EXPECT_EQ(share.id.find(' '), std::string::npos);
  EXPECT_EQ(share.data["for"], "Laptop");
  auto [opened, sender] = E2eSyncApi::openKeyShare(share.data, laptop);
  EXPECT_EQ(opened.keyId(), key.keyId());
  EXPECT_TRUE(sender.sameKey(owner.publicKey()));
  EXPECT_THROW(E2eSyncApi::openKeyShare(share.data, SealedIdentity::generate("x")), FormatError);
}

}  // namespace
}  // namespace korvane
