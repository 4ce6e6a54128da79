/*
 * Runs whole devices against an in-memory sync server and checks what each run leaves in the
 * records, the outbox, the session and the server's log. Many tests change records on one device,
 * sync, then connect or sync a second device and compare. Faults are armed on the server
 * beforehand (a queued bad answer, a dropped answer or pull, an outage) and hit a later request,
 * so the number and order of requests in a run matter. A sync reports its failure in
 * store->syncError and its remarks in the returned notes, while finalising, unlocking and
 * disconnecting throw. The sealed cases hand the firm key from the first device to the others by
 * recovery code or key share.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <algorithm>
#include <fstream>
#include <set>

#include "core/src/sync/db_crypt.h"
#include "core/src/sync/e2e_sync.h"
#include "core/tests/support/draft_invoice.h"
#include "core/tests/support/run_task.h"
#include "core/tests/support/test_paths.h"
#include "core/tests/sync/first_format.h"
#include "data/src/sealed_keys.h"
#include "data/src/store.h"
#include "data/tests/support/memory_sync_server.h"
#include "data/tests/support/sync_device.h"
#include "data/tests/support/sync_roads.h"

namespace korvane {
namespace {

using testing::addFirmUsers;
using testing::Device;
using testing::has;
using testing::MemorySyncServer;
using testing::runTask;

// Devices built from one Firm share its server, and with it one log and one set of users. The
// constructor adds the users, so a test can connect a device straight away.
struct Firm {
  std::shared_ptr<MemorySyncServer> server = std::make_shared<MemorySyncServer>();
  Firm() { addFirmUsers(*server); }
};

// The steps and checks live in the called function; this test only picks MemoryFirm as the firm
// they run against. The next two tests are built the same way.
TEST(StoreSync, TwoDevicesConvergeAfterEditsAndDeletions) {
  testing::MemoryFirm firm;
  testing::twoDevicesConvergeAfterEditsAndDeletions(firm);
}

TEST(StoreSync, ConflictIsNotedAndBothKeepTheLaterChange) {
  testing::MemoryFirm firm;
  testing::conflictIsNotedAndBothKeepTheLaterChange(firm);
}

TEST(StoreSync, UnsentChangesSurviveANewLog) {
  testing::MemoryFirm firm;
  testing::unsentChangesSurviveANewLog(firm);
}

// The outbox may shrink only when the server has confirmed the push in a form the device
// understands. The one contact therefore stays pending through three failures of different kinds
// and leaves with the first good answer.
TEST(StoreSync, UnconfirmedOrLostPushKeepsTheOutbox) {
  Firm firm;
  Device a("a", firm.server), b("b", firm.server);
  a.connect("chefin@example.de");
  a.addContact("Kunde");
  // A 3xx or an empty map confirms nothing.
  for (MemorySyncServer::Garbage g :
       {MemorySyncServer::Garbage{200, "{}", "POST"}, MemorySyncServer::Garbage{302, "", "POST"}}) {
    // The last field limits the bad answer to POST requests, so the pulls of the run go through
    // and the push is what meets it.
    firm.server->garbage.push_back(g);
    auto notes = a.sync();
    EXPECT_EQ(a.store->syncError, "Der Server hat die Änderungen nicht bestätigt.");
    EXPECT_EQ(a.store->pendingChanges(), 1);
  }
  // The line breaks after the server stored the push: the next run sends again.
  firm.server->dropAfterStoring = 1;
  a.sync();
  EXPECT_TRUE(a.store->syncError);
  EXPECT_EQ(a.store->pendingChanges(), 1);
  a.sync();
  EXPECT_FALSE(a.store->syncError);
  EXPECT_EQ(a.store->pendingChanges(), 0);
  // A page lost mid-pull applies nothing; the next run completes.
  for (int i = 0; i < 60; ++i) a.addContact("Kunde " + std::to_string(i));
  a.sync();
  // Probe pull (two pages), then the second page of the real pull.
  firm.server->dropPullRequest = 4;
  // Pages hold 50 changes, so the 61 contacts need two. The probe makes pull requests 1 and 2, the
  // real pull 3 and 4, and number 4 is the one dropped.
  b.connect("kim@example.de");
  EXPECT_TRUE(b.store->syncError);
  // Page one of the real pull had arrived by then. Still no contact may show, because the pages
  // take effect together or not at all.
  EXPECT_EQ(b.store->contacts.size(), 0u);
  b.sync();
  EXPECT_FALSE(b.store->syncError);
  EXPECT_EQ(b.store->contacts.size(), 61u);
}

// The second contact waits on the server while b meets one bad answer after another. A count of 1
// after each case shows that nothing was applied, and the count of 2 at the end shows that no
// failed run moved b past the waiting change.
TEST(StoreSync, GarbageAnswersGiveGermanErrorsAndApplyNothing) {
  struct Case {
    MemorySyncServer::Garbage answer;
    // Compared as a prefix, because the message for an unexpected answer goes on with details
    // after the colon.
    std::string error;
  };
  // A body that is not a JSON object, be it HTML or a list, counts as an answer without data. An
  // object whose fields have the wrong type is an unexpected answer, and a 401 passes on the
  // server's own error text.
  const std::vector<Case> cases = {
      {{200, "<html>Wartung</html>"}, "Server nicht erreichbar (Antwort 200 ohne Daten)"},
      {{200, "[1,2]"}, "Server nicht erreichbar (Antwort 200 ohne Daten)"},
      {{200, R"({"changes":5,"last":1})"}, "Unerwartete Antwort des Servers: "},
      {{200, R"({"changes":[],"last":"7"})"}, "Unerwartete Antwort des Servers: "},
      {{503, ""}, "Server nicht erreichbar (Antwort 503)"},
      {{401, R"({"error":"Sitzung abgelaufen"})"}, "Sitzung abgelaufen"},
  };
  Firm firm;
  Device a("a", firm.server), b("b", firm.server);
  a.connect("chefin@example.de");
  a.addContact("Kunde");
  a.sync();
  b.connect("kim@example.de");
  a.addContact("Noch ein Kunde");
  a.sync();
  for (const Case& c : cases) {
    // The probe pull of an unencrypted device is the first request.
    firm.server->garbage.push_back(c.answer);
    auto notes = b.sync();
    ASSERT_TRUE(b.store->syncError) << c.answer.body;
    EXPECT_TRUE(b.store->syncError->starts_with(c.error)) << *b.store->syncError;
    EXPECT_EQ(b.store->contacts.size(), 1u);
    // Only the 401 may ask for a new login; the other cases are troubles of the server and must
    // leave the session's standing alone.
    EXPECT_EQ(has(notes, "Anmeldung abgelaufen, bitte neu anmelden."), c.answer.status == 401);
  }
  b.sync();
  EXPECT_FALSE(b.store->syncError);
  EXPECT_EQ(b.store->contacts.size(), 2u);
}

// A server busy with the pushes of others tells the device to come back
// (503 with Retry-After): the run ends with a note and no error, the change
// waits in the outbox and goes up by itself once the time has passed.
TEST(StoreSync, ABusyServerPutsThePushOffAndItGoesLaterByItself) {
  Firm firm;
  Device a("a", firm.server), b("b", firm.server);
  a.connect("chefin@example.de");
  b.connect("kim@example.de");
  a.addContact("Kunde");
  const std::int64_t before = firm.server->lastSeq();
  const std::string busy = "Der Server ist ausgelastet. Bitte in 1 Sekunde erneut versuchen.";
  // Only the push is put off: the path in the third field lets the pulls through, and the last
  // field is the waiting time the device is told.
  firm.server->garbage.push_back(
      {503, Json{{"error", busy}}.dump(), "POST /api/v1/changes", std::chrono::seconds(1)});
  const auto notes = a.sync();
  EXPECT_EQ(notes, (std::vector<std::string>{busy, "Der Abgleich wird in 1 Sekunde wiederholt."}));
  EXPECT_FALSE(a.store->syncError) << *a.store->syncError;
  EXPECT_EQ(a.store->pendingChanges(), 1);
  // The server took nothing, so the later push is the first to store this change and not a repeat.
  EXPECT_EQ(firm.server->lastSeq(), before);
  // Waiting must go through co_await: sleeping in a blocking way would stop the event loop, and
  // the device's own retry could not run. Checking syncing as well waits for the whole run, since
  // the outbox can be empty before its last pull is done. The 30 seconds keep a failure from
  // hanging the test.
  runTask([&]() -> QCoro::Task<void> {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((a.store->pendingChanges() > 0 || a.store->syncing) &&
           std::chrono::steady_clock::now() < until)
      co_await QCoro::sleepFor(std::chrono::milliseconds(20));
  }());
  EXPECT_EQ(a.store->pendingChanges(), 0);
  EXPECT_FALSE(a.store->syncError) << *a.store->syncError;
  b.sync();
  EXPECT_NE(b.contactNamed("Kunde"), nullptr);
}

// Both events reach the device during an ordinary sync, without a new login. The session must end
// up with the server's log id and role, and the user gets a note for each.
TEST(StoreSync, NewLogAndRoleChangePullEverythingAgain) {
  Firm firm;
  Device a("a", firm.server);
  a.connect("chefin@example.de");
  a.addContact("Kunde");
  a.sync();
  firm.server->newLog();
  auto notes = a.sync();
  EXPECT_TRUE(has(notes, "Der Server hat ein neues Protokoll begonnen"))
      << ::testing::PrintToString(notes);
  EXPECT_EQ(a.store->session->logId, firm.server->logId);

  firm.server->setRole("chefin@example.de", "accounting");
  notes = a.sync();
  EXPECT_TRUE(
      has(notes, "Ihre Rolle wurde geändert (" + std::string(label(Role::accounting)) + ")"));
  EXPECT_EQ(a.store->role(), Role::accounting);
}

TEST(StoreSync, RefusalsKeepWaitingEntriesAndNameTheOthers) {
  Firm firm;
  Device a("a", firm.server), s("s", firm.server);
  a.connect("chefin@example.de");
  s.connect("stb@example.de");
  // The tax advisor's device may not write; its change is refused and named.
  s.store->session->user.role = Role::owner;  // as if the local role lagged behind
  s.addContact("Kunde");
  auto notes = s.sync();
  EXPECT_TRUE(has(notes, "Abgelehnt: contacts/")) << ::testing::PrintToString(notes);
  // A refusal is final, so the entry leaves the outbox. An unconfirmed push, in contrast, keeps
  // its entry for the next run.
  EXPECT_EQ(s.store->pendingChanges(), 0);
}

// What the device has finalised or locked outranks what arrives. The test calls _apply directly,
// so the incoming batch is exactly the four changes listed and no server rule can filter them
// first.
TEST(StoreSync, IncomingChangesNeitherReopenFinalDocumentsNorLockedPeriods) {
  Firm firm;
  Device a("a", firm.server);
  a.connect("chefin@example.de");
  // A finalised document and a lock, as the device holds them.
  SalesDoc d;
  d.type = DocType::invoice;
  d.number = "RE-1";
  d.status = DocStatus::open;
  d.finalizedAt = LocalDateTime::now();
  d.date = LocalDateTime(Date::parse("2025-05-10"));
  // Written past the store, straight into the database, to set up a finalised invoice without
  // finalising one. The store does not notice such writes, which is why open() has to follow
  // before anything is checked.
  textStore("documents").record(d.id).put(mervask::DatabaseClient(*a.db), d.toJson());
  CompanySettings firmSettings = a.store->company();
  firmSettings.lockedUntil = LocalDateTime(Date::parse("2025-06-30"));
  textStore("settings")
      .record("company")
      .put(mervask::DatabaseClient(*a.db), firmSettings.toJson());
  a.open();

  SalesDoc reopened = d;
  reopened.finalizedAt.reset();
  reopened.number.reset();
  CompanySettings earlier = firmSettings;
  earlier.lockedUntil = LocalDateTime(Date::parse("2024-12-31"));
  earlier.name = "Neuer Name";
  std::vector<std::string> notes;
  // Each of the four meets another rule. The document is refused as a whole, since it would lose
  // its number and finalisation. The company settings are merged: the new name is taken, but the
  // lock stays at 2025-06-30 because 2024-12-31 would move it back. The "sync" settings and the
  // audit entry are passed over.
  a.store->_apply({SyncChange{.entity = "documents", .id = d.id, .data = reopened.toJson()},
                   SyncChange{.entity = "settings", .id = "company", .data = earlier.toJson()},
                   SyncChange{.entity = "settings", .id = "sync", .data = Json::object()},
                   SyncChange{.entity = "audit", .id = "1", .data = Json::object()}},
                  notes);
  // Comparing the full list also shows that the kept lock and the two skipped changes raise no
  // note.
  EXPECT_EQ(notes, std::vector<std::string>{"Abgelehnt: documents/" + d.id});
  EXPECT_EQ(a.store->doc(d.id)->number, "RE-1");
  EXPECT_EQ(a.store->company().name, "Neuer Name");
  EXPECT_EQ(a.store->company().lockedUntil, firmSettings.lockedUntil);
  // Loading again proves that the later lock is in the database too, and not just in memory. The
  // session's address shows that the empty "sync" record did not overwrite the connection.
  a.open();
  EXPECT_EQ(a.store->company().lockedUntil, firmSettings.lockedUntil);
  EXPECT_EQ(a.store->session->serverUrl, "https://sync.example");
}

// Applying changes one by one to the lists in memory must give the same result as reading
// everything from the database. The names are compared in order, so the deleted contact must be
// gone and the one renamed to "Aaa Erster" must stand where a fresh load puts it.
TEST(StoreSync, AppliedChangesMatchAFreshLoad) {
  Firm firm;
  Device a("a", firm.server), b("b", firm.server);
  a.connect("chefin@example.de");
  b.connect("kim@example.de");
  for (int i = 0; i < 5; ++i) a.addContact("Kunde " + std::to_string(i));
  SalesDoc d;
  d.type = DocType::invoice;
  d.buyerName = "Bau GmbH";
  a.store->saveDoc(d);
  a.sync();
  b.sync();
  a.store->deleteContact(*a.contactNamed("Kunde 2"));
  ContactRecord c = *a.contactNamed("Kunde 3");
  c.name = "Aaa Erster";
  a.store->saveContact(c);
  a.sync();
  b.sync();
  auto names = [](Store& s) {
    std::vector<std::string> out;
    for (const auto& c : s.contacts) out.push_back(c.id + c.name);
    return out;
  };
  const auto applied = names(*b.store);
  const std::size_t docs = b.store->docs.size();
  b.open();
  EXPECT_EQ(names(*b.store), applied);
  EXPECT_EQ(b.store->docs.size(), docs);
}

// A second sync() during a run must neither start its own requests nor return early. The server's
// delay keeps the first run open long enough for the second call to meet it.
TEST(StoreSync, ACallDuringARunWaitsForIt) {
  Firm firm;
  Device a("a", firm.server);
  a.connect("chefin@example.de");
  a.addContact("Kunde");
  firm.server->delay = std::chrono::milliseconds(20);
  std::vector<std::string> second;
  bool secondDone = false;
  // A coroutine lambda keeps using its closure after it suspends, so waitSecond and both are named
  // variables that outlive runTask. A temporary would leave the captured references dangling.
  auto waitSecond = [&]() -> QCoro::Task<> {
    second = co_await a.store->sync();
    secondDone = true;
  };
  auto both = [&]() -> QCoro::Task<std::vector<std::string>> {
    // A QCoro task starts running when it is called, up to its first wait. That is why syncing is
    // already true on the next line, before anything is awaited.
    auto first = a.store->sync();
    EXPECT_TRUE(a.store->syncing);
    auto waiter = waitSecond();
    EXPECT_FALSE(secondDone);  // waits for the run under way
    auto notes = co_await std::move(first);
    co_await std::move(waiter);
    co_return notes;
  };
  const std::size_t before = firm.server->requests.size();
  runTask(both());
  EXPECT_TRUE(secondDone);
  EXPECT_EQ(firm.server->requests.size() - before, 3u);  // probe, push, pull: one run
  EXPECT_EQ(a.store->pendingChanges(), 0);
  // One run only: its pull and push, no second round of requests.
  EXPECT_FALSE(a.store->syncing);
}

SalesDoc draftInvoice() { return testing::draftInvoice("Geheimbau GmbH"); }

// Tests that finalise a document call this first to give the firm the details of readyFirm().
// company() hands out a reference, so the assignment changes memory only, and saveCompany() has to
// follow to store it.
void completeFirm(Device& d) {
  d.store->company() = testing::readyFirm();
  d.store->saveCompany();
}

// The number comes from the server in both modes. Plain, the server can read the document; sealed,
// it hands out the number while the buyer's name stays unreadable to it. The second device must
// see the same finished invoice either way.
TEST(StoreSync, ServerNumbersDocumentsPlainAndSealed) {
  for (bool sealed : {false, true}) {
    Firm firm;
    // The suffix is 0 or 1, so the two passes do not share a device name.
    Device a("a" + std::to_string(sealed), firm.server),
        b("b" + std::to_string(sealed), firm.server);
    a.connect("chefin@example.de");
    if (sealed) {
      // Connecting as owner has already sent plain records, and encryption can be set up only on
      // an empty server. Starting a new log empties it; without this, enableE2e() would meet those
      // records.
      firm.server->newLog();
      runTask(a.store->enableE2e());
    }
    completeFirm(a);
    SalesDoc d = draftInvoice();
    a.store->saveDoc(d);
    runTask(a.store->finalizeDocAsync(d));
    EXPECT_EQ(d.number, "S-1");
    EXPECT_TRUE(d.finalizedAt);
    // Sealed, the device fixes what finalising fixes besides the number.
    EXPECT_EQ(d.dueDate.has_value(), sealed);
    EXPECT_EQ(a.store->doc(d.id)->number, "S-1");
    // One line covers both modes: the name must be absent when sealed and present when plain. The
    // plain pass thereby proves that the search would find it.
    EXPECT_EQ(firm.server->dump().find("Geheimbau") == std::string::npos, sealed);
    b.connect("kim@example.de");
    if (sealed) {
      b.store->unlockE2eWithCode(*a.store->firmRecoveryCode());
      b.sync();
    }
    ASSERT_NE(b.store->doc(d.id), nullptr) << sealed;
    EXPECT_EQ(b.store->doc(d.id)->number, "S-1");
    EXPECT_EQ(b.store->doc(d.id)->buyerName, "Geheimbau GmbH");
  }
}

// Cancelling uses up the next number, S-2, and links both documents: the new one names the invoice
// in cancelsId, and the invoice names the new one in cancelledById. The caller's d is updated
// along with the stored record, so its status can be checked directly.
TEST(StoreSync, ServerCancelsPlainAndSealed) {
  for (bool sealed : {false, true}) {
    Firm firm;
    Device a("a" + std::to_string(sealed), firm.server),
        b("b" + std::to_string(sealed), firm.server);
    a.connect("chefin@example.de");
    if (sealed) {
      firm.server->newLog();
      runTask(a.store->enableE2e());
    }
    completeFirm(a);
    SalesDoc d = draftInvoice();
    a.store->saveDoc(d);
    runTask(a.store->finalizeDocAsync(d));
    SalesDoc* storno = runTask(a.store->cancelDocAsync(d));
    ASSERT_NE(storno, nullptr);
    EXPECT_EQ(storno->number, "S-2");
    EXPECT_EQ(storno->cancelsId, d.id);
    EXPECT_EQ(d.status, DocStatus::cancelled);
    EXPECT_EQ(a.store->doc(d.id)->cancelledById, storno->id);
    if (sealed) {
      EXPECT_EQ(storno->subject, "Stornorechnung zu S-1");
    }
    b.connect("kim@example.de");
    if (sealed) {
      b.store->unlockE2eWithCode(*a.store->firmRecoveryCode());
      b.sync();
    }
    ASSERT_NE(b.store->doc(d.id), nullptr);
    EXPECT_EQ(b.store->doc(d.id)->status, DocStatus::cancelled);
  }
}

TEST(StoreSync, LockingAPeriodSyncsAroundTheJournal) {
  Firm firm;
  Device a("a", firm.server);
  a.connect("chefin@example.de");
  // Counted after the connection, so that only the requests of the lock are compared. Two runs of
  // at least two requests each give the lower bound of 4; a run that has something to push needs
  // more.
  const std::size_t before = firm.server->requests.size();
  runTask(a.store->lockUntilSynced(LocalDateTime(Date::parse("2025-03-31"))));
  EXPECT_EQ(a.store->company().lockedUntil, LocalDateTime(Date::parse("2025-03-31")));
  EXPECT_GE(firm.server->requests.size() - before, 4u);  // two runs
  EXPECT_EQ(a.store->pendingChanges(), 0);
}

// A failed finalisation must leave the draft without a number, whether the server is away or its
// answer is useless. Once queued, the draft is finalised by the next ordinary sync, which empties
// the queue and reports the number.
TEST(StoreSync, QueuedFinalisationIsWorkedOffAfterAnOutage) {
  Firm firm;
  Device a("a", firm.server);
  a.connect("chefin@example.de");
  completeFirm(a);
  SalesDoc d = draftInvoice();
  a.store->saveDoc(d);
  firm.server->offline = true;
  EXPECT_THROW(runTask(a.store->finalizeDocAsync(d)), ServerUnreachable);
  EXPECT_FALSE(d.number);
  a.store->queueFinalize(d.id, true);
  firm.server->offline = false;
  auto notes = a.sync();
  EXPECT_TRUE(has(notes, "Vorgemerkt und jetzt abgeschlossen: Rechnung S-1"))
      << ::testing::PrintToString(notes);
  EXPECT_TRUE(a.store->finalizeQueue.empty());
  EXPECT_EQ(a.store->doc(d.id)->number, "S-1");

  // An answer without the finalised document is no success.
  SalesDoc e = draftInvoice();
  a.store->saveDoc(e);
  // The status is 200 and the body well formed, but the list of changes is empty. The device has
  // to look for its document in the answer instead of going by the status.
  firm.server->garbage.push_back({200, R"({"changes":[]})", "POST /api/v1/finalize"});
  EXPECT_THROW(runTask(a.store->finalizeDocAsync(e)), StateError);
  EXPECT_FALSE(e.number);
  EXPECT_FALSE(a.store->doc(e.id)->finalizedAt);
}

TEST(StoreExport, AllStoresWithoutSecretsAndTheOwnIdentity) {
  Firm firm;
  Device a("a", firm.server), b("b", firm.server);
  a.connect("chefin@example.de");
  a.addContact("Kunde");
  a.sync();
  b.connect("kim@example.de");
  const std::string text = a.store->exportAll();
  Json exported = Json::parse(text);
  std::vector<std::string> keys;
  for (auto it = exported.begin(); it != exported.end(); ++it) keys.push_back(it.key());
  // The list is compared in order, so a new store or a changed order in the export fails here and
  // has to be entered on purpose.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"format", "version", "exportedAt", "company", "contacts",
                                      "articles", "documents", "projects", "expenses", "bank",
                                      "recurring", "tasks", "assets", "recurringExpenses",
                                      "employees", "employeeTimes", "cashbooks", "journal",
                                      "bookings", "audit"}));
  EXPECT_EQ(exported["format"], "korvane-backup");
  EXPECT_EQ(exported["contacts"].size(), 1u);
  // The session tokens of this server begin with "tok-u", for example "tok-u1", so this finds the
  // token of whichever user is connected.
  EXPECT_EQ(text.find("tok-u"), std::string::npos);
  // Both devices hold the same records; the export is the owner's.
  EXPECT_THROW((void)b.store->exportAll(), StateError);
  firm.server->setRole("kim@example.de", "owner");
  runTask(b.store->refreshUser());
  Json other = Json::parse(b.store->exportAll());
  EXPECT_EQ(other["contacts"], exported["contacts"]);
  const auto dir = testing::testOutDir("sync");
  std::ofstream(dir / "converge-a.json") << text;
  std::ofstream(dir / "converge-b.json") << other.dump(1);

  // A blank name falls back to "Korvane". The second call finds the identity made by the first, so
  // only the name changes and the key stays; a new key would make everything sealed to the old one
  // unreadable. The stored secret must carry the new name as well.
  SealedIdentity first = ownIdentity(a.secrets, "  ");
  EXPECT_EQ(first.name(), "Korvane");
  SealedIdentity renamed = ownIdentity(a.secrets, "Muster Bau GmbH");
  EXPECT_EQ(renamed.name(), "Muster Bau GmbH");
  EXPECT_TRUE(renamed.publicKey().sameKey(first.publicKey()));
  EXPECT_EQ(
      SealedIdentity::fromSecret(a.secrets.entries.at("korvane.versiegelt.identitaet")).name(),
      "Muster Bau GmbH");
  EXPECT_FALSE(a.fileHolds(a.secrets.entries.at("korvane.versiegelt.identitaet")));

  CompanySettings c;
  // An empty, blank, damaged or foreign text gives no key instead of an exception. Spaces and a
  // line break around a good code do no harm, as the last case shows.
  for (const char* code : {"", "   ", "KORVANE-SCHLUESSEL-1:kaputt", "irgendwas"}) {
    c.consultantKey = code;
    EXPECT_FALSE(consultantKeyOf(c)) << code;
  }
  c.consultantKey = "  " + first.publicKey().code() + "\n";
  ASSERT_TRUE(consultantKeyOf(c));
  EXPECT_TRUE(consultantKeyOf(c)->sameKey(first.publicKey()));
}

// The token lives in the credential store and in the session in memory, but must not reach the
// database file. The contact is added before the file is searched, so that the file has been
// written to since the login.
TEST(SyncConnect, TokenStaysInTheCredentialStoreAndDisconnectGuardsPendingChanges) {
  Firm firm;
  Device a("a", firm.server);
  a.connect("chefin@example.de");
  EXPECT_EQ(a.secrets.entries.at("korvane.sync.token"), "tok-u1");
  a.addContact("Kunde");
  EXPECT_FALSE(a.fileHolds("tok-u1"));
  EXPECT_EQ(a.store->session->token, "tok-u1");

  // With one change unsent, disconnecting throws and leaves both session and outbox as they were.
  // Only the explicit true discards the change, and the audit entry then records how many were
  // lost.
  EXPECT_THROW(a.store->disconnect(), StateError);
  EXPECT_TRUE(a.store->session);
  EXPECT_EQ(a.store->pendingChanges(), 1);
  a.store->disconnect(true);
  EXPECT_FALSE(a.store->session);
  EXPECT_EQ(a.store->pendingChanges(), 0);
  EXPECT_FALSE(a.secrets.entries.contains("korvane.sync.token"));
  std::string detail;
  for (const AuditEntry& e : a.store->auditAll())
    if (e.action == "getrennt") detail = e.detail;
  EXPECT_EQ(detail, "chefin@example.de (1 nicht übertragene Änderung verworfen)");

  EXPECT_THROW(runTask(a.store->connect("http://sync.example.com", "chefin@example.de", "geheim",
                                        std::nullopt)),
               StateError);
}

TEST(SyncConnect, ChangingTheAddressChecksItIsTheSameServer) {
  Firm firm;
  Device a("a", firm.server);
  a.connect("chefin@example.de");
  // The slash at the end is dropped before the address is stored.
  runTask(a.store->changeServerUrl("https://sync.intern.example/"));
  EXPECT_EQ(a.store->session->serverUrl, "https://sync.intern.example");
  // The same server answers under every address here, so a foreign one is imitated from the
  // device's side: it claims to have read up to 99, further than this short log goes. The check
  // must fail and the old address must stay.
  a.store->session->lastSeq = 99;
  EXPECT_THROW(runTask(a.store->changeServerUrl("https://anders.example")), StateError);
  EXPECT_EQ(a.store->session->serverUrl, "https://sync.intern.example");
}

TEST(E2eSync, SetUpUnlockByCodeAndByKeyShare) {
  Firm firm;
  Device a("a", firm.server), b("b", firm.server), c("c", firm.server);
  a.connect("chefin@example.de");
  firm.server->newLog();  // set up on an empty server only
  runTask(a.store->enableE2e());
  EXPECT_FALSE(a.store->syncError);
  a.addContact("Geheimkunde Meier");
  a.sync();
  EXPECT_EQ(firm.server->dump().find("Geheimkunde"), std::string::npos);
  EXPECT_NE(firm.server->dump().find("\"_e2e\":2"), std::string::npos);
  EXPECT_FALSE(a.fileHolds(a.secrets.entries.at("korvane.e2e.firmenschluessel")));

  // A device without the key is locked and applies nothing.
  b.connect("kim@example.de");
  EXPECT_TRUE(b.store->e2eLocked);
  EXPECT_EQ(b.contactNamed("Geheimkunde Meier"), nullptr);
  // This code is well formed but belongs to another, freshly made key. Unlocking has to compare it
  // with the firm's key and not just read it.
  EXPECT_THROW(b.store->unlockE2eWithCode(recoveryCodeOf(newDbKey())), StateError);
  b.store->unlockE2eWithCode(*a.store->firmRecoveryCode());
  b.sync();
  EXPECT_FALSE(b.store->e2eLocked);
  EXPECT_NE(b.contactNamed("Geheimkunde Meier"), nullptr);

  // A key share: declined, then confirmed.
  c.connect("kim@example.de");
  SealedIdentity office = SealedIdentity::generate("Büro");
  SealedIdentity laptop = SealedIdentity::generate("Laptop");
  runTask(a.store->shareFirmKey(office, laptop.publicKey()));
  std::string shown;
  // Builds the question a user would be asked, with the reply fixed in advance. shown is captured
  // by reference, so the test can later check which name and safety number the user got to see.
  auto answer = [&](bool yes) {
    return [&shown, yes](std::string name, std::string safety) -> QCoro::Task<bool> {
      shown = name + " " + safety;
      co_return yes;
    };
  };
  // Declining leaves the device locked but does not use up the share, as the second fetch still
  // finds it.
  EXPECT_THROW(runTask(c.store->fetchKeyShare(laptop, answer(false))), StateError);
  EXPECT_TRUE(c.store->e2eLocked);
  EXPECT_EQ(runTask(c.store->fetchKeyShare(laptop, answer(true))), "Büro");
  EXPECT_EQ(shown, "Büro " + office.publicKey().safetyNumber());
  c.sync();
  EXPECT_NE(c.contactNamed("Geheimkunde Meier"), nullptr);
}

// An owner who connects without naming a mode has not yet decided whether the server may read the
// records. Until then nothing may go up: not by sync, not after a restart, and not by finalising.
// The choice then sends the contacts from before and after the connection.
TEST(SyncConnect, TheOwnersFirstConnectionSendsNothingBeforeTheChoice) {
  Firm firm;
  Device a("a", firm.server), c("c", firm.server);
  a.addContact("Kunde Vorher");
  a.connect("chefin@example.de", std::nullopt);
  EXPECT_TRUE(a.store->syncChoicePending);
  a.addContact("Kunde Danach");
  auto notes = a.sync();
  EXPECT_TRUE(has(notes, "Bitte zuerst wählen")) << ::testing::PrintToString(notes);
  a.open();  // still after a restart
  EXPECT_TRUE(a.store->syncChoicePending);
  a.sync();
  // Finalising would send the document: refused as well.
  a.store->company() = testing::readyFirm();
  a.store->saveCompany();
  SalesDoc d = testing::draftInvoice("Geheimbau GmbH");
  a.store->saveDoc(d);
  EXPECT_THROW(runTask(a.store->finalizeDocAsync(d)), StateError);
  EXPECT_TRUE(firm.server->log.empty());
  EXPECT_EQ(firm.server->dump().find("Geheimbau"), std::string::npos);
  runTask(a.store->chooseSyncMode(SyncMode::plain));
  EXPECT_FALSE(a.store->syncChoicePending);
  EXPECT_EQ(a.store->pendingChanges(), 0);
  for (const char* name : {"Kunde Vorher", "Kunde Danach"})
    EXPECT_NE(firm.server->dump().find(name), std::string::npos) << name;

  // End-to-end asked for on a server that holds plain records: nothing goes.
  c.addContact("Nur auf C");
  // The server already holds the plain records of a. Asking for encryption here must fail instead
  // of falling back to plain, and the choice stays open, so the following sync sends nothing
  // either.
  EXPECT_THROW(runTask(c.store->connect(c.address, "chefin@example.de", "geheim", std::nullopt,
                                        SyncMode::endToEnd)),
               StateError);
  EXPECT_TRUE(c.store->syncChoicePending);
  c.sync();
  EXPECT_EQ(firm.server->dump().find("Nur auf C"), std::string::npos);
}

TEST(StoreSync, AChangeThatDoesNotReadIsSetAsideUntilAGoodOneComes) {
  Firm firm;
  Device a("a", firm.server), b("b", firm.server);
  a.connect("chefin@example.de");
  a.addContact("Kunde 1");
  a.sync();
  b.connect("kim@example.de");
  // Puts a change into the log without a push, so that it can hold what no device would send. The
  // sequence number must continue the log, or the next pull would not see the change as new.
  auto append = [&](Json change) {
    change["seq"] = firm.server->lastSeq() + 1;
    firm.server->log.push_back(std::move(change));
  };
  append(Json{{"entity", "contacts"}, {"id", "c-x"}, {"data", "kaputt"}});
  a.addContact("Kunde 2");
  a.sync();
  b.sync();
  // The unreadable change lies before "Kunde 2" in the log and must not hold it up: both good
  // contacts arrive, and the error names the one set aside.
  EXPECT_EQ(b.store->contacts.size(), 2u);
  EXPECT_EQ(b.store->syncError,
            "1 Datensatz konnte nicht gelesen werden: contacts/c-x: Änderung des Servers "
            "unlesbar (Feld \"data\" ist keine Map)");
  ContactRecord good;
  good.id = "c-x";
  good.name = "Kunde X";
  append(Json{{"entity", "contacts"}, {"id", "c-x"}, {"data", good.toJson()}});
  b.sync();
  EXPECT_FALSE(b.store->syncError);
  EXPECT_TRUE(b.store->syncSetAside.empty());
  EXPECT_EQ(b.store->contacts.size(), 3u);
}

TEST(StoreSync, ThePullReportsItsProgress) {
  Firm firm;
  Device a("a", firm.server), b("b", firm.server);
  a.connect("chefin@example.de");
  for (int i = 0; i < 120; ++i) a.addContact("Kunde " + std::to_string(i));
  a.sync();
  std::vector<std::int64_t> seen;
  // Listeners are called for other changes of the store too, so a value is noted only when it
  // differs from the last. With 120 contacts and pages of 50, the steps are 50, 100 and the end of
  // the log.
  auto listening = b.store->listen([&] {
    if (b.store->syncReceived && (seen.empty() || seen.back() != *b.store->syncReceived))
      seen.push_back(*b.store->syncReceived);
  });
  b.connect("kim@example.de");
  EXPECT_EQ(seen, (std::vector<std::int64_t>{50, 100, firm.server->lastSeq()}));
  EXPECT_FALSE(b.store->syncReceived);
}

// A first upload of more than one batch: the records sent of all reach the
// sync status after each batch, and none is left after the run.
// More contacts than one push batch holds, as an earlier run stored them.
void putContacts(Device& a, int count) {
  a.db->transaction([count](mervask::MervaskTransaction& t) {
    for (int i = 0; i < count; ++i) {
      ContactRecord c;
      c.id = "c-" + std::to_string(i);
      c.name = "Kunde " + std::to_string(i);
      textStore("contacts").record(c.id).put(t, c.toJson());
    }
  });
  a.open();
}

TEST(StoreSync, ThePushReportsItsProgress) {
  Firm firm;
  Device a("a", firm.server);
  putContacts(a, 2050);
  std::vector<std::pair<std::size_t, std::size_t>> seen;
  auto listening = a.store->listen([&] {
    if (a.store->syncSent && a.store->syncSent->sent > 0 &&
        (seen.empty() || seen.back().first != a.store->syncSent->sent))
      seen.emplace_back(a.store->syncSent->sent, a.store->syncSent->of);
  });
  a.connect("chefin@example.de");
  ASSERT_EQ(seen.size(), 2u);
  // The total can exceed 2050, because other records of the firm go up with the contacts. The
  // first batch carries 2000, the second the rest.
  const std::size_t all = seen.back().second;
  EXPECT_GE(all, 2050u);
  EXPECT_EQ(seen, (std::vector<std::pair<std::size_t, std::size_t>>{{2000, all}, {all, all}}));
  EXPECT_FALSE(a.store->syncSent);
  EXPECT_EQ(a.store->pendingChanges(), 0);
}

// Everything is queued in parts, under a mark: a queueing cut off midway
// (the mark still in the file, the records not in the outbox) is done by
// the next run, and nothing of the firm stays behind.
TEST(StoreSync, AQueueingCutOffMidwayIsDoneByTheNextRun) {
  Firm firm;
  Device a("a", firm.server);
  a.connect("chefin@example.de");
  const std::size_t before = firm.server->log.size();
  a.db->transaction([](mervask::MervaskTransaction& t) {
    // The mark alone, with nothing excepted, is what a cut-off queueing leaves behind. The
    // contacts written next are not in the outbox, so the run can learn only from the mark that
    // they still have to be sent.
    textStore("local").record("syncQueueing").put(mervask::DatabaseClient(t),
                                                  Json{{"except", Json::array()}});
  });
  putContacts(a, 5000);  // more than one part
  ASSERT_EQ(a.store->pendingChanges(), 0);
  a.sync();
  EXPECT_FALSE(a.store->syncError);
  EXPECT_EQ(a.store->pendingChanges(), 0);
  std::set<std::string> contacts;
  for (std::size_t i = before; i < firm.server->log.size(); ++i)
    if (firm.server->log[i]["entity"] == "contacts")
      contacts.insert(firm.server->log[i]["id"].get<std::string>());
  EXPECT_EQ(contacts.size(), 5000u);
  // Done once: the next run sends nothing.
  const std::size_t after = firm.server->log.size();
  a.sync();
  EXPECT_EQ(firm.server->log.size(), after);
}

// The next batch is made ready while one travels: when the first answer
// is lost, the next run sends everything again, each change stored once.
TEST(StoreSync, ALostAnswerAmidBatchesStoresEachChangeOnce) {
  Firm firm;
  Device a("a", firm.server);
  putContacts(a, 2050);
  firm.server->dropAfterStoring = 1;
  a.connect("chefin@example.de");
  ASSERT_TRUE(a.store->syncError);
  // The server has stored the first batch, but the device cannot know that. All entries must stay
  // pending, so more than 2000.
  EXPECT_GT(a.store->pendingChanges(), 2000);
  a.sync();
  ASSERT_FALSE(a.store->syncError) << *a.store->syncError;
  EXPECT_EQ(a.store->pendingChanges(), 0);
  std::set<std::string> stored;
  // insert() reports false for a pair of store and id that is already there, so a change stored
  // twice by the repeated push fails here.
  for (const Json& c : firm.server->log)
    EXPECT_TRUE(
        stored.insert(c["entity"].get<std::string>() + "/" + c["id"].get<std::string>()).second)
        << c["id"];
  EXPECT_GE(stored.size(), 2050u);
  EXPECT_EQ(a.store->contacts.size(), 2050u);
}

// The device must already hold the firm key, by setting up encryption or by unlocking; otherwise
// at() throws.
FirmKey firmKeyOf(Device& d) {
  return FirmKey::fromBytes(base64Decode(d.secrets.entries.at("korvane.e2e.firmenschluessel")));
}

TEST(E2eSync, EnvelopesOfTheFirstFormatStayReadableUntilANewerVersion) {
  Firm firm;
  Device a("a", firm.server), b("b", firm.server);
  a.connect("chefin@example.de", SyncMode::endToEnd);
  // What a device of an earlier version left on the server.
  ContactRecord old;
  old.name = "Kunde von früher";
  const Json oldEnvelope =
      testing::firstFormatEnvelope(firmKeyOf(a), "contacts", old.id, old.toJson());
  firm.server->log.push_back(Json{{"seq", firm.server->lastSeq() + 1},
                                  {"entity", "contacts"},
                                  {"id", old.id},
                                  {"data", oldEnvelope}});
  b.connect("kim@example.de");
  b.store->unlockE2eWithCode(*a.store->firmRecoveryCode());
  b.sync();
  a.sync();
  ASSERT_NE(b.store->contact(old.id), nullptr);
  EXPECT_EQ(b.store->contact(old.id)->name, "Kunde von früher");
  // The sync of a above is needed for this line: a did not write the old record itself and has to
  // pull it before it can be edited. Saving it again seals it in the newer, versioned format.
  ContactRecord renamed = *a.store->contact(old.id);
  renamed.city = "Bonn";
  a.store->saveContact(renamed);
  a.sync();
  b.sync();
  EXPECT_EQ(b.store->contact(old.id)->city, "Bonn");
  // Once a versioned one is held, the old one is an older version.
  firm.server->log.push_back(Json{{"seq", firm.server->lastSeq() + 1},
                                  {"entity", "contacts"},
                                  {"id", old.id},
                                  {"data", oldEnvelope}});
  auto notes = b.sync();
  EXPECT_TRUE(has(notes, "Kontakt " + old.id + ": ältere Fassung vom Server abgelehnt"))
      << ::testing::PrintToString(notes);
  EXPECT_EQ(b.store->contact(old.id)->city, "Bonn");
}

TEST(E2eSync, ChangesMadeAtOnceEndAlikeOnBothDevices) {
  Firm firm;
  Device a("a", firm.server), b("b", firm.server);
  a.connect("chefin@example.de", SyncMode::endToEnd);
  const std::string id = a.addContact("Kunde").id;
  a.sync();
  b.connect("kim@example.de");
  b.store->unlockE2eWithCode(*a.store->firmRecoveryCode());
  b.sync();
  // Both copies are taken before either is saved, so the two edits start from the same version and
  // neither device knows of the other's.
  ContactRecord ca = *a.store->contact(id), cb = *b.store->contact(id);
  ca.city = "Köln";
  cb.city = "Bonn";
  a.store->saveContact(ca);
  b.store->saveContact(cb);
  a.sync();
  auto notes = b.sync();
  // Device b meets the conflict, as it syncs second; a needs this further run to learn the
  // outcome. The test leaves open which city wins and demands only that both devices hold the same
  // one.
  a.sync();
  EXPECT_TRUE(has(notes, "Gleichzeitig geändert: contacts/" + id));
  EXPECT_FALSE(has(notes, "ältere Fassung"));
  EXPECT_EQ(a.store->contact(id)->city, b.store->contact(id)->city);
  // A later change of either wins on both.
  ContactRecord later = *a.store->contact(id);
  later.city = "Aachen";
  a.store->saveContact(later);
  a.sync();
  b.sync();
  EXPECT_EQ(b.store->contact(id)->city, "Aachen");
  EXPECT_FALSE(b.store->syncError);
}

TEST(E2eSync, SetUpSurvivesALostAnswer) {
  Firm firm;
  Device a("a", firm.server);
  a.connect("chefin@example.de", std::nullopt);
  firm.server->dropAfterStoring = 1;  // the encryption record stored, its answer lost
  runTask(a.store->chooseSyncMode(SyncMode::endToEnd));
  // The device must have kept the key although the answer was lost. Had it given the key up, the
  // server would hold an encryption record that nobody can open.
  ASSERT_TRUE(a.store->firmRecoveryCode());
  a.addContact("Geheimkunde");
  a.sync();
  EXPECT_FALSE(a.store->syncError) << *a.store->syncError;
  EXPECT_EQ(a.store->pendingChanges(), 0);
  EXPECT_EQ(firm.server->dump().find("Geheimkunde"), std::string::npos);
}

// A sealed device's own changes come back from the server once; a peer's
// changes among that echo arrive all the same, also one the server names as
// this device's own: only the sealed version tells whose a change is.
TEST(E2eSync, PeersChangesAmongTheOwnEchoArrive) {
  Firm firm;
  Device a("a", firm.server), b("b", firm.server);
  a.connect("chefin@example.de", SyncMode::endToEnd);
  b.connect("kim@example.de");
  b.store->unlockE2eWithCode(*a.store->firmRecoveryCode());
  b.sync();
  a.sync();
  std::vector<std::string> ids;
  for (int i = 0; i < 120; ++i) ids.push_back(a.addContact("Kunde " + std::to_string(i)).id);
  // Sent, but the answer to the pull is lost: the echo is still to come.
  firm.server->dropPullRequest = 1;
  a.sync();
  ASSERT_TRUE(a.store->syncError);
  // Position of the first of the 120 contacts a has just pushed. Everything from here on is still
  // unread by a, because the pull after its push was lost.
  const std::size_t echoFrom = firm.server->log.size() - ids.size();

  b.sync();
  const std::string inEcho = b.addContact("Mitten im Echo").id;
  const std::string named = b.addContact("Als Gerät a ausgegeben").id;
  ContactRecord edited = *b.store->contact(ids[10]);
  edited.city = "Bonn";
  b.store->saveContact(edited);
  b.sync();
  std::vector<Json>& log = firm.server->log;
  // Two new contacts and one edit by b follow the echo, which makes 3.
  ASSERT_EQ(log.size(), echoFrom + ids.size() + 3);
  // The server puts the laptop's changes amid the office's echo and claims
  // one of them came from the office.
  auto moved = [&](const std::string& id) {
    auto it = std::find_if(log.begin() + static_cast<std::ptrdiff_t>(echoFrom), log.end(),
                           [&](const Json& c) { return c["id"] == id; });
    Json c = *it;
    log.erase(it);
    return c;
  };
  Json middle = moved(inEcho), lying = moved(named), edit = moved(ids[10]);
  lying["device"] = a.store->session->deviceId;
  log.insert(log.begin() + static_cast<std::ptrdiff_t>(echoFrom + 60), middle);
  log.insert(log.begin() + static_cast<std::ptrdiff_t>(echoFrom + 70), lying);
  log.insert(log.begin() + static_cast<std::ptrdiff_t>(echoFrom + 80), edit);
  // The moved entries still carry their old numbers. Renumbering from 1 makes the sequence follow
  // the new order, and the entries before the echo keep theirs, so the position a has read up to
  // stays valid.
  for (std::size_t i = 0; i < log.size(); ++i) log[i]["seq"] = static_cast<std::int64_t>(i + 1);

  auto notes = a.sync();
  EXPECT_FALSE(a.store->syncError) << *a.store->syncError;
  EXPECT_FALSE(has(notes, "ältere Fassung")) << ::testing::PrintToString(notes);
  ASSERT_NE(a.store->contact(inEcho), nullptr);
  ASSERT_NE(a.store->contact(named), nullptr);
  EXPECT_EQ(a.store->contact(named)->name, "Als Gerät a ausgegeben");
  EXPECT_EQ(a.store->contact(ids[10])->city, "Bonn");
  EXPECT_EQ(a.store->contacts.size(), ids.size() + 2);
  EXPECT_EQ(a.store->pendingChanges(), 0);
  // The echo is used up: the same envelopes once more are older versions.
  Json again = log[echoFrom];
  again["seq"] = firm.server->lastSeq() + 1;
  log.push_back(again);
  notes = a.sync();
  EXPECT_TRUE(has(notes, "Kontakt " + ids[0] + ": ältere Fassung vom Server abgelehnt"))
      << ::testing::PrintToString(notes);
  EXPECT_EQ(a.store->contact(ids[0])->name, "Kunde 0");
}

// A sealed device's own documents come back as it wrote them, those with
// the entries their type writes only when set (cost centre, revenue
// account, delivery address, language) too: set aside, not written again,
// and used up like every echo.
TEST(E2eSync, OwnDocumentsComeBackAndStayAsWritten) {
  Firm firm;
  Device a("a", firm.server);
  a.connect("chefin@example.de", SyncMode::endToEnd);
  SalesDoc plain = testing::draftInvoice();
  SalesDoc full = testing::draftInvoice("Müller GmbH");
  full.costCenter = "KST 10";
  full.revenueAccount = "8400";
  full.language = "en";
  full.deliveryName = "Baustelle Süd";
  full.deliveryCity = "Bonn";
  const std::vector<std::string> ids{a.store->saveDoc(plain).id, a.store->saveDoc(full).id};
  std::vector<std::string> written;
  // The stored text is taken before the sync and compared character by character afterwards. A
  // record rewritten from its parsed form could differ in its optional entries even if its meaning
  // were the same.
  for (const std::string& id : ids) written.push_back(a.store->_read("documents", id)->dump());
  a.sync();
  ASSERT_FALSE(a.store->syncError) << *a.store->syncError;
  for (std::size_t i = 0; i < ids.size(); ++i)
    EXPECT_EQ(a.store->_read("documents", ids[i])->dump(), written[i]) << ids[i];
  EXPECT_EQ(a.store->doc(ids[1])->costCenter, "KST 10");
  const std::vector<Json>& log = firm.server->log;
  auto sent =
      std::find_if(log.begin(), log.end(), [&](const Json& c) { return c["id"] == ids[0]; });
  ASSERT_NE(sent, log.end());
  // The same envelope under a new number imitates a server that repeats an old state. It must be
  // refused with a note, and the stored text must stay as first written.
  Json again = *sent;
  again["seq"] = firm.server->lastSeq() + 1;
  firm.server->log.push_back(again);
  auto notes = a.sync();
  EXPECT_TRUE(has(notes, "Beleg " + ids[0] + ": ältere Fassung vom Server abgelehnt"))
      << ::testing::PrintToString(notes);
  EXPECT_EQ(a.store->_read("documents", ids[0])->dump(), written[0]);
}

}  // namespace
}  // namespace korvane
