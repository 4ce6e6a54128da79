#include "core/src/sync/e2e_sync.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "core/src/sales/books.h"
#include "core/tests/support/draft_invoice.h"
#include "core/tests/support/run_task.h"
#include "core/tests/support/scripted_exchange.h"
#include "core/tests/sync/first_format.h"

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
  // Numbered as the log holds them, from 1.
  void page(const std::vector<SyncChange>& changes) {
    Json list = Json::array();
    for (const SyncChange& c : changes) {
      list.push_back(c.toJson());
      list.back()["seq"] = list.size();
    }
    http->answer(Json{{"changes", list}, {"last", list.size()}, {"more", false}});
  }
};

CompanySettings firm() { return testing::readyFirm(); }

const char* kBroken =
    "Datensatz lässt sich nicht entschlüsseln: falscher Firmenschlüssel oder verändert.";

SyncChange versioned(SyncChange c, std::int64_t n = 1) {
  c.version = SyncVersion{n, "dev"};
  return c;
}

TEST(E2eSync, PushSealsEveryRecordWithItsVersionButTheExemptOnes) {
  Fixture f;
  f.http->answer(Json{{"accepted", 4}});
  runTask(f.api->push(
      "dev", 0,
      {versioned({.entity = "contacts", .id = "c1", .data = Json{{"name", "Kunde"}}}, 3),
       versioned({.entity = "contacts", .id = "c2"}),
       SyncChange{.entity = "settings", .id = "e2e", .data = E2eSyncApi::settingsRecord(f.key)},
       SyncChange{.entity = "keyshares", .id = "123", .data = Json{{"sealed", "x"}}}}));
  Json sent = f.http->body(0)["changes"];
  EXPECT_EQ(sent[0]["data"]["_e2e"], 2);
  EXPECT_EQ(sent[0]["data"].dump().find("Kunde"), std::string::npos);
  EXPECT_EQ(sent[0]["idempotencyKey"], "contacts/c1@3.dev");
  EXPECT_EQ(f.key.openRecord("contacts", "c1", sent[0]["data"]).version, (SyncVersion{3, "dev"}));
  // A deletion goes sealed as well.
  EXPECT_EQ(sent[1]["data"]["deleted"], true);
  EXPECT_TRUE(f.key.openRecord("contacts", "c2", sent[1]["data"]).data.is_null());
  EXPECT_EQ(sent[2]["data"]["keyId"], f.key.keyId());
  EXPECT_TRUE(f.key.matchesCheck(sent[2]["data"]["check"].get<std::string>()));
  EXPECT_EQ(sent[3]["data"]["sealed"], "x");
  EXPECT_THROW(runTask(f.api->push("dev", 0, {SyncChange{.entity = "contacts", .id = "c3"}})),
               ArgumentError);
}

TEST(E2eSync, PullSetsAsideWhatDoesNotOpenAndTakesTheRest) {
  Fixture f;
  Json contact{{"name", "Kunde"}};
  FirmKey other = FirmKey::generate();
  const SyncVersion v{1, "dev"};
  f.page({SyncChange{
              .entity = "contacts", .id = "c1", .data = f.key.seal("contacts", "c1", contact, v)},
          // The server's own numbering record is not taken.
          SyncChange{.entity = "settings",
                     .id = "company",
                     .data = Json{{"name", "vom Server"}, {"nextNumbers", {{"invoice", 7}}}}},
          SyncChange{.entity = "contacts", .id = "c2"},
          SyncChange{.entity = "contacts", .id = "c3", .data = contact},
          SyncChange{
              .entity = "contacts", .id = "c4", .data = other.seal("contacts", "c4", contact, v)},
          SyncChange{.entity = "contacts",
                     .id = "c5",
                     .data = Json{{"_e2e", 2}, {"c", "AAAA"}, {"v", "AAAA"}}},
          SyncChange{.entity = "contacts", .id = "c6", .data = Json{{"_e2e", 1}, {"c", 5}}},
          SyncChange{.entity = "contacts",
                     .id = "c7",
                     .data = testing::firstFormatEnvelope(f.key, "contacts", "c7", contact)},
          SyncChange{
              .entity = "contacts", .id = "c8", .data = f.key.sealDeletion("contacts", "c8", v)},
          SyncChange{.entity = "documents",
                     .id = "d1",
                     .data = f.key.sealPrepared("d1", draftInvoice().toJson())}});
  PullResult r = runTask(f.api->pull(0));
  ASSERT_EQ(r.changes.size(), 4u);
  EXPECT_EQ(r.changes[0].data, contact);
  EXPECT_EQ(r.changes[0].version, v);
  EXPECT_EQ(r.changes[1].id, "c7");
  EXPECT_FALSE(r.changes[1].version);
  EXPECT_TRUE(r.changes[2].isDeletion());
  EXPECT_EQ(r.changes[2].version, v);
  // A document sent to be numbered comes marked: no device takes it from the log.
  EXPECT_TRUE(r.changes[3].prepared);
  EXPECT_FALSE(r.changes[0].prepared);
  std::vector<std::string> aside;
  for (const SetAside& a : r.setAside) aside.push_back(a.name + ": " + a.reason);
  EXPECT_EQ(aside, (std::vector<std::string>{
                       "contacts/c2: unversiegelte Löschung vom Server abgelehnt "
                       "(Ende-zu-Ende-Verschlüsselung ist eingerichtet)",
                       "contacts/c3: unverschlüsselter Datensatz vom Server abgelehnt "
                       "(Ende-zu-Ende-Verschlüsselung ist eingerichtet)",
                       "contacts/c4: " + std::string(kBroken),
                       "contacts/c5: Verschlüsselter Text ist zu kurz.",
                       "contacts/c6: Umschlag ohne verschlüsselten Teil \"c\""}));
}

// The server's answer to a finalisation: the prepared envelope it was
// sent, numbered in its readable entries as the server does.
Json numberedAnswer(const Json& prepared, const std::string& id, const char* number) {
  Json doc = prepared;
  doc["number"] = number;
  doc["finalizedAt"] = "2025-05-10T12:00:00.000";
  doc["status"] = "open";
  return Json{{"changes",
               Json::array({SyncChange{.entity = "documents", .id = id, .data = doc}.toJson()})}};
}

TEST(E2eSync, FinalizeTakesOnlyTheNumberAndPublishesTheSealedDocument) {
  Fixture f;
  std::vector<SyncChange> published;
  f.api->publish = [&](std::vector<SyncChange> changes) -> QCoro::Task<void> {
    published = std::move(changes);
    co_return;
  };
  SalesDoc d = draftInvoice();
  CompanySettings settings = firm();
  f.http->answer(Json{{"changes", Json::array()}});
  EXPECT_TRUE(runTask(f.api->finalize("dev", d, settings)).empty());
  Json env = f.http->body(0)["doc"];
  EXPECT_EQ(f.http->body(0)["idempotencyKey"], "finalize/" + d.id);
  EXPECT_EQ(env["_e2e"], 2);
  EXPECT_EQ(env["prepared"], true);
  EXPECT_TRUE(env["number"].is_null());
  EXPECT_TRUE(env["finalizedAt"].is_null());
  EXPECT_EQ(env["status"], "draft");
  // The sealed part carries what the local finalisation fixed.
  Json opened = f.key.open("documents", d.id, env);
  EXPECT_EQ(opened["dueDate"], LocalDateTime(Date::parse("2025-05-24")).toIso());
  EXPECT_FALSE(opened["finalizedAt"].is_null());
  // The caller's objects stay as they were.
  EXPECT_FALSE(d.number);
  EXPECT_FALSE(d.dueDate);
  EXPECT_TRUE(settings.nextNumbers.empty());
  EXPECT_TRUE(published.empty());

  f.http->answer(numberedAnswer(env, d.id, "S-1"));
  std::vector<SyncChange> back = runTask(f.api->finalize("dev", d, settings));
  ASSERT_EQ(back.size(), 1u);
  SalesDoc numbered = SalesDoc::fromJson(back[0].data);
  EXPECT_EQ(numbered.number, "S-1");
  EXPECT_EQ(numbered.finalizedAt, LocalDateTime::parse(opened["finalizedAt"].get<std::string>()));
  EXPECT_EQ(numbered.status, DocStatus::open);
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0].data, back[0].data);

  // A number for another document, one that is no text, or an envelope that
  // was changed is not taken.
  Json elsewhere = f.key.sealPrepared("doc-x", d.toJson());
  for (Json answer : {numberedAnswer(elsewhere, "doc-x", "S-2"), numberedAnswer(env, d.id, ""),
                      numberedAnswer(f.key.seal("documents", d.id, d.toJson(), SyncVersion{1, "x"}),
                                     d.id, "S-3")}) {
    f.http->answer(answer);
    EXPECT_TRUE(runTask(f.api->finalize("dev", d, settings)).empty()) << answer.dump();
  }

  SalesDoc incomplete = draftInvoice();
  incomplete.lines.clear();
  const std::size_t sent = f.http->requests.size();
  EXPECT_THROW(runTask(f.api->finalize("dev", incomplete, settings)), StateError);
  EXPECT_EQ(f.http->requests.size(), sent);
}

TEST(E2eSync, CancelNumbersTheCancellationAndMarksTheInvoiceItself) {
  Fixture f;
  std::vector<SyncChange> published;
  f.api->publish = [&](std::vector<SyncChange> changes) -> QCoro::Task<void> {
    published = std::move(changes);
    co_return;
  };
  SalesDoc inv = draftInvoice();
  Books books(firm());
  books.finalize(inv);
  f.http->answer(Json{{"changes", Json::array()}});
  EXPECT_TRUE(runTask(f.api->cancel("dev", inv.id, firm(), inv)).empty());
  Json body = f.http->body(0);
  EXPECT_EQ(body["id"], inv.id);
  EXPECT_EQ(body["idempotencyKey"], "cancel/" + inv.id);
  Json storno = body["storno"];
  EXPECT_EQ(storno["type"], "cancellation");
  EXPECT_EQ(storno["cancelsId"], inv.id);
  EXPECT_TRUE(storno["number"].is_null());
  EXPECT_EQ(f.key.open("documents", storno["id"], storno)["subject"],
            "Stornorechnung zu " + *inv.number);
  EXPECT_EQ(inv.status, DocStatus::open);

  f.http->answer(numberedAnswer(storno, storno["id"], "S-2"));
  std::vector<SyncChange> back = runTask(f.api->cancel("dev", inv.id, firm(), inv));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].id, storno["id"]);
  EXPECT_EQ(back[0].data["number"], "S-2");
  EXPECT_EQ(back[1].id, inv.id);
  EXPECT_EQ(back[1].data["status"], "cancelled");
  EXPECT_EQ(back[1].data["cancelledById"], storno["id"]);
  EXPECT_EQ(published.size(), 2u);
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
