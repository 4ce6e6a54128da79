// The desktop's sync main roads against korvane-sync over HTTPS, on SQLite
// and on PostgreSQL.

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/src/base/base64.h"
#include "core/src/sync/record_parts.h"
#include "server/src/cli.h"
#include "server/tests/support/live_server.h"
#include "server/tests/support/raw_line.h"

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

TEST_P(ServerRoad, UnsentChangesSurviveANewLog) {
  LiveServer firm(GetParam());
  testing::unsentChangesSurviveANewLog(firm);
}

TEST_P(ServerRoad, ServerNumbersAndCancelsPlainAndSealed) {
  int n = 0;
  testing::serverNumbersAndCancelsPlainAndSealed(
      [&] { return std::make_unique<LiveServer>(GetParam(), "-" + std::to_string(++n)); });
}

// Another push holds the server's memory budget (of a megabyte here) when
// the device sends a contact of 400 KB: told to come back (503 with
// Retry-After), the run ends with the server's note and no error, the
// contact waits on the device, and the next run after the other push takes
// it up to the other device.
TEST_P(ServerRoad, APushThatFindsTheServerBusyGoesAgainLater) {
  LiveServer firm(GetParam(), "", server::ListenOptions{.memoryBudget = 1u << 20});
  testing::Device a("a", firm.exchange(), firm.address()), b("b", firm.exchange(), firm.address());
  a.connect("chefin@example.de");
  b.connect("kim@example.de");
  ContactRecord large;
  large.name = "Großkunde";
  large.notes = std::string(400'000, 'x');
  a.store->saveContact(large);

  const server::Response login = firm.service->handle(server::Request{
      "POST", "/api/v1/login", "", R"({"email":"chefin@example.de","password":"geheim"})", "::1"});
  const std::string token = Json::parse(login.body).value("token", "");
  const std::string other = testing::pushOfSize("anderer", 600'000);
  testing::LineConnection holding(firm.http->port(), true);
  ASSERT_TRUE(
      holding.send("POST /api/v1/changes HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                   "Authorization: Bearer " +
                   token + "\r\nContent-Length: " + std::to_string(other.size()) + "\r\n\r\n" +
                   other.substr(0, 300'000)));
  ASSERT_TRUE(testing::readsBody(firm.http->port(), holding.localPort()));

  const auto notes = a.sync();
  EXPECT_TRUE(testing::has(notes, "Der Server ist ausgelastet")) << ::testing::PrintToString(notes);
  EXPECT_TRUE(testing::has(notes, "Der Abgleich wird in 30 Sekunden wiederholt."))
      << ::testing::PrintToString(notes);
  EXPECT_FALSE(a.store->syncError) << *a.store->syncError;
  EXPECT_EQ(a.store->pendingChanges(), 1);

  ASSERT_TRUE(holding.send(other.substr(300'000)));
  EXPECT_TRUE(holding.answer().starts_with("HTTP/1.1 200"));
  a.sync();
  EXPECT_FALSE(a.store->syncError) << *a.store->syncError;
  EXPECT_EQ(a.store->pendingChanges(), 0);
  b.sync();
  const ContactRecord* got = b.contactNamed("Großkunde");
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->notes, large.notes);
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

// Whatever a member of staff may do on a device goes through to the server:
// the server's rules follow the device's permissions.
TEST_P(ServerRoad, StaffsOwnWorkIsNeverRefused) {
  LiveServer firm(GetParam());
  testing::Device a("a", firm.exchange(), firm.address()), b("b", firm.exchange(), firm.address());
  a.connect("chefin@example.de");
  a.store->company() = testing::readyFirm();
  a.store->saveCompany();
  SalesDoc invoice = testing::draftInvoice("Kunde Bau");
  a.store->saveDoc(invoice);
  testing::runTask(a.store->finalizeDocAsync(invoice));
  ASSERT_TRUE(invoice.number);
  b.connect("kim@example.de");
  Store& s = *b.store;
  ASSERT_NE(s.doc(invoice.id), nullptr);

  b.addContact("Neukunde");
  Article article;
  article.name = "Fliesenkleber";
  article.price = Decimal(12);
  s.saveArticle(article);
  Project p;
  p.name = "Kita Nord";
  p.positions.push_back(
      {.oz = "01.0010", .shortText = "Mauerwerk", .unit = "m²", .quantity = 100, .unitPrice = 10});
  Project& project = s.saveProject(p, "angelegt");
  const std::string projectId = project.id;
  MeasurementSheet& sheet = s.createSheet(*s.project(projectId), {.title = "Keller"});
  s.addSheetPhoto(*s.project(projectId), sheet, "wand.jpg", "JPEGBYTES");
  s.saveProjectFile(projectId, "<GAEB/>");
  SalesDoc draft = testing::draftInvoice("Entwurf GmbH");
  s.saveDoc(draft);
  s.addAttachment("doc", draft.id, "plan.pdf", "%PDF-1.4");
  SalesDoc gone = testing::draftInvoice("Verworfen GmbH");
  s.saveDoc(gone);
  s.deleteDraft(*s.doc(gone.id));
  ManualTask task;
  task.title = "Aufmaß nachreichen";
  s.saveTask(task);
  RecurringPlan plan;
  plan.name = "Wartung";
  plan.template_ = testing::draftInvoice("Wartung GmbH");
  plan.nextDate = LocalDateTime::now().addDays(30);
  s.savePlan(plan);
  SalesDoc& held = *s.doc(invoice.id);
  s.addPayment(held, Payment{.date = LocalDateTime::now(), .amount = Decimal(20)});
  s.addReminder(*s.doc(invoice.id), ReminderEntry{.level = 1, .date = LocalDateTime::now()});
  s.saveSentMail(*s.doc(invoice.id), "%PDF-1.4", "Rechnung", "kunde@example.de");

  std::set<std::string> stores;
  for (const auto& snap : textStore("outbox").find(mervask::DatabaseClient(*b.db))) {
    const std::string key = snap.key().text();
    stores.insert(key.substr(0, key.find('/')) +
                  (key.starts_with("files/") ? "/" + key.substr(6, key.find('-') - 5) : ""));
  }
  const std::set<std::string> want{"articles",   "contacts",    "documents",
                                   "files/att-", "files/gaeb-", "files/mail-",
                                   "projects",   "recurring",   "tasks"};
  EXPECT_EQ(stores, want);
  const std::vector<std::string> notes = b.sync();
  for (const std::string& n : notes) EXPECT_FALSE(n.starts_with("Abgelehnt")) << n;
  EXPECT_EQ(s.pendingChanges(), 0);
  a.sync();
  EXPECT_EQ(a.store->doc(invoice.id)->payments.size(), 1u);
  EXPECT_NE(a.store->doc(draft.id), nullptr);
  EXPECT_NE(a.contactNamed("Neukunde"), nullptr);

  // A record of a store staff may not write is refused once, not kept
  // waiting for a newer server.
  textStore("outbox")
      .record("employees/m1")
      .put(mervask::DatabaseClient(*b.db),
           Json{{"entity", "employees"}, {"id", "m1"}, {"data", {{"name", "X"}}}});
  EXPECT_TRUE(testing::has(b.sync(),
                           "Abgelehnt: employees/m1: keine Berechtigung: Mitarbeiter, "
                           "Zeiten und Löhne bearbeiten (Rolle Mitarbeiter)"));
  EXPECT_EQ(s.pendingChanges(), 0);
}

// The owner's device connects first; a sealed firm then sets up the
// encryption on a new log.
void ownerConnects(LiveServer& firm, testing::Device& owner, bool sealed) {
  owner.connect("chefin@example.de");
  if (sealed) {
    firm.newLog();
    testing::runTask(owner.store->enableE2e());
  }
}

// The administrator restores an older backup: the server begins a new log,
// the devices bring back what the backup lacked, and no number is handed
// out twice.
Json restoreRoad(const std::string& engine, bool sealed) {
  const std::string tag = sealed ? "-versiegelt" : "";
  LiveServer firm(engine, tag);
  testing::Device a("a" + tag, firm.exchange(), firm.address()),
      b("b" + tag, firm.exchange(), firm.address());
  ownerConnects(firm, a, sealed);
  auto join = [&](testing::Device& d) {
    d.connect("kim@example.de");
    if (sealed) {
      d.store->unlockE2eWithCode(*a.store->firmRecoveryCode());
      d.sync();
    }
  };
  a.store->company() = testing::readyFirm();
  a.store->saveCompany();
  auto finalise = [&](const std::string& buyer) {
    SalesDoc d = testing::draftInvoice(buyer);
    a.store->saveDoc(d);
    testing::runTask(a.store->finalizeDocAsync(d));
    EXPECT_TRUE(d.number) << buyer;
    return d.number.value_or("");
  };
  const std::vector<std::string> before{finalise("Vorher Eins"), finalise("Vorher Zwei")};
  a.addContact("Kunde bleibt");
  const std::string edited = a.addContact("Kunde alt").id;
  const std::string dropped = a.addContact("Kunde geht").id;
  a.sync();
  join(b);
  const std::string oldLog = a.store->session->logId.value_or("");
  const auto backup =
      testing::serverOut("restore-" + engine + tag + (engine == "sqlite" ? ".db" : ".pgdump"));
  std::filesystem::remove(backup);
  firm.db->backup(backup.string());

  const std::vector<std::string> after{finalise("Danach Eins"), finalise("Danach Zwei")};
  ContactRecord renamed = *a.store->contact(edited);
  renamed.name = "Kunde neu";
  a.store->saveContact(renamed);
  a.store->deleteContact(*a.store->contact(dropped));
  a.addContact("Kunde danach");
  a.sync();
  b.sync();
  b.addContact("Kims Kunde");
  b.sync();
  a.sync();

  firm.restart([&] {
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(
        server::runCli({"admin", "--db", firm.spec, "restore", backup.string()}, in, out, err), 0)
        << err.str();
    EXPECT_NE(out.str().find("neues Protokoll"), std::string::npos) << out.str();
  });
  for (testing::Device* d : {&a, &b}) {
    const std::vector<std::string> notes = d->sync();
    EXPECT_TRUE(testing::has(notes, "neues Protokoll")) << ::testing::PrintToString(notes);
    for (const std::string& n : notes) EXPECT_FALSE(n.starts_with("Abgelehnt")) << n;
    EXPECT_FALSE(d->store->syncError) << *d->store->syncError;
    EXPECT_EQ(d->store->pendingChanges(), 0);
  }
  EXPECT_NE(a.store->session->logId.value_or(""), oldLog);
  const std::vector<std::string> restored{finalise("Nach Rückspielen Eins"),
                                          finalise("Nach Rückspielen Zwei")};
  a.sync();
  b.sync();

  std::set<std::string> all;
  for (const auto* list : {&before, &after, &restored}) all.insert(list->begin(), list->end());
  EXPECT_EQ(all.size(), 6u);
  EXPECT_EQ(restored.front(), "RE-25-1004");
  EXPECT_EQ(firm.dump().find("Kunde neu") == std::string::npos, sealed);

  // A new device receives the firm as the devices held it.
  testing::Device c("c" + tag, firm.exchange(), firm.address());
  join(c);
  std::set<std::string> names, numbers;
  for (const auto& k : c.store->contacts) names.insert(k.name);
  EXPECT_EQ(names,
            (std::set<std::string>{"Kunde bleibt", "Kunde neu", "Kunde danach", "Kims Kunde"}));
  for (const auto& d : c.store->docs)
    if (d.number) numbers.insert(*d.number);
  EXPECT_EQ(numbers, all);
  EXPECT_EQ(b.store->contacts.size(), 4u);
  return Json{{"engine", engine},
              {"sealed", sealed},
              {"logs", {oldLog, a.store->session->logId.value_or("")}},
              {"beforeBackup", before},
              {"afterBackup", after},
              {"afterRestoreAndUpload", restored}};
}

TEST_P(ServerRoad, RestoreBeginsANewLogAndHandsOutNoNumberTwice) {
  Json out = Json::array();
  for (bool sealed : {false, true}) out.push_back(restoreRoad(GetParam(), sealed));
  std::ofstream(testing::serverOut(GetParam() == "sqlite" ? "restore-numbers.json"
                                                          : "restore-numbers-postgresql.json"))
      << out.dump(2) << "\n";
}

// The administrator's command on the firm's database, its output.
std::string admin(const LiveServer& firm, std::vector<std::string> words,
                  const std::string& input = "") {
  std::vector<std::string> args{"admin", "--db", firm.spec};
  args.insert(args.end(), words.begin(), words.end());
  std::istringstream in(input);
  std::ostringstream out, err;
  EXPECT_EQ(server::runCli(args, in, out, err), 0) << err.str();
  return out.str();
}

// The database is lost: in its place one that create-owner made anew.
void loseDatabase(LiveServer& firm) {
  if (firm.spec.starts_with("sqlite:")) {
    for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(firm.path.string() + end);
  } else {
    server::openDb(firm.spec)->transaction(true, [](server::Tx& tx) {
      tx.exec(
          "DROP TABLE meta, users, tokens, changes, archive, outcomes, ranges, numbers, "
          "number_hold, number_reports, finalised, uploads, parts");
    });
  }
  admin(firm, {"create-owner", "inhaber@example.de"}, "neuesKennwort1\n");
}

// A new invoice the device finalises through the server.
SalesDoc finalised(testing::Device& d, const std::string& buyer) {
  SalesDoc doc = testing::draftInvoice(buyer);
  d.store->saveDoc(doc);
  testing::runTask(d.store->finalizeDocAsync(doc));
  EXPECT_TRUE(doc.number) << buyer;
  return doc;
}

std::string heldBack(testing::Device& d, SalesDoc& draft) {
  try {
    testing::runTask(d.store->finalizeDocAsync(draft));
  } catch (const StateError& e) {
    EXPECT_FALSE(draft.number);
    return e.what();
  }
  ADD_FAILURE() << "abgeschlossen als " << draft.number.value_or("?");
  return "";
}

// A backup, then the owner's first device finalises two invoices and the
// staff device takes them; the server is restored and another device of
// the owner finalises first. Over the database the server ran on, the two
// numbers stay taken at once. Over a database that was lost, numbering
// waits for the administrator, and finalising and `status` name the
// devices of the backup that have not told their numbers yet. The staff
// device's numbers count only once the owner's device has brought back
// the invoices that carry them.
void anotherDeviceFirst(const std::string& engine, bool lost) {
  const std::string tag = lost ? "-verloren" : "";
  LiveServer firm(engine, tag);
  testing::Device a("a" + tag, firm.exchange(), firm.address()),
      b("b" + tag, firm.exchange(), firm.address()), k("k" + tag, firm.exchange(), firm.address());
  a.connect("chefin@example.de");
  a.store->company() = testing::readyFirm();
  a.store->saveCompany();
  auto finalise = [](testing::Device& d, const std::string& buyer) {
    return finalised(d, buyer).number.value_or("");
  };
  const std::string first = finalise(a, "Vorher");
  b.connect("chefin@example.de");
  k.connect("kim@example.de");
  const auto backup = testing::serverOut("order-" + engine + tag + ".backup");
  std::filesystem::remove(backup);
  firm.db->backup(backup.string());
  const std::set<std::string> onA{finalise(a, "Danach Eins"), finalise(a, "Danach Zwei")};
  k.sync();
  for (const auto& d : k.store->docs) EXPECT_TRUE(d.number) << d.buyerName;
  ASSERT_EQ(k.store->docs.size(), 3u);

  std::string said;
  firm.restart([&] {
    if (lost) loseDatabase(firm);
    said = admin(firm, {"restore", backup.string()});
  });
  SalesDoc draft = testing::draftInvoice("Zuerst B");
  b.store->saveDoc(draft);
  if (!lost) {
    EXPECT_NE(said.find("Die 2 Belegnummern, die der Server seit der Sicherung vergeben hat, "
                        "bleiben vergeben."),
              std::string::npos)
        << said;
  } else {
    EXPECT_NE(said.find("Belegnummern vergibt er erst wieder nach „korvane-sync admin --db … "
                        "release-numbers“"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("in der Sicherung angemeldet: 3 Geräte;"), std::string::npos) << said;
    std::string why = heldBack(b, draft);
    EXPECT_NE(why.find("Nach dem Zurückspielen einer Sicherung auf eine neue Datenbank vergibt "
                       "der Server erst wieder Belegnummern, wenn der Administrator die "
                       "Nummernvergabe freigibt"),
              std::string::npos)
        << why;
    EXPECT_NE(why.find("Noch nicht abgeglichen: chefin@example.de (angemeldet am "),
              std::string::npos)
        << why;
    EXPECT_NE(why.find("kim@example.de"), std::string::npos) << why;
    EXPECT_NE(why.find("release-numbers"), std::string::npos) << why;
    // The staff device tells numbers whose invoices only the owner's first
    // device can bring back: they do not count yet.
    k.sync();
    ASSERT_TRUE(k.store->syncError);
    EXPECT_NE(k.store->syncError->find("Diese Belegnummern trägt kein abgeschlossener Beleg auf "
                                       "dem Server: "),
              std::string::npos)
        << *k.store->syncError;
    for (const std::string& n : onA)
      EXPECT_NE(k.store->syncError->find(n), std::string::npos) << *k.store->syncError;
    // The owner's first device brings them back, then the staff device's
    // numbers count; numbering still waits for the administrator.
    for (const std::string& n : a.sync()) EXPECT_FALSE(n.starts_with("Abgelehnt")) << n;
    EXPECT_FALSE(a.store->syncError) << *a.store->syncError;
    k.sync();
    EXPECT_FALSE(k.store->syncError) << *k.store->syncError;
    // Every device of the backup has told; numbering still waits.
    why = heldBack(b, draft);
    EXPECT_NE(why.find("Die Geräte der Sicherung haben alle abgeglichen."), std::string::npos)
        << why;
    const std::string status = admin(firm, {"status"});
    EXPECT_NE(status.find("Nummernvergabe angehalten, bis der Administrator sie freigibt "
                          "(release-numbers).\nAbgeglichen: chefin@example.de (angemeldet am "),
              std::string::npos)
        << status;
    EXPECT_NE(
        status.find("): 2 Belegnummern gemeldet (" + *onA.begin() + ", " + *onA.rbegin() + ")"),
        std::string::npos)
        << status;
    EXPECT_NE(status.find("kim@example.de (angemeldet am "), std::string::npos) << status;
    EXPECT_EQ(status.find("Noch nicht abgeglichen"), std::string::npos) << status;
    EXPECT_EQ(admin(firm, {"release-numbers"}), "Nummernvergabe freigegeben.\n");
    EXPECT_EQ(admin(firm, {"status"}).find("Nummernvergabe"), std::string::npos);
  }
  testing::runTask(b.store->finalizeDocAsync(draft));
  ASSERT_TRUE(draft.number);
  EXPECT_FALSE(onA.contains(*draft.number)) << *draft.number;
  EXPECT_NE(*draft.number, first);

  // The owner's first device comes back; nothing of it is refused.
  for (const std::string& n : a.sync()) EXPECT_FALSE(n.starts_with("Abgelehnt")) << n;
  EXPECT_FALSE(a.store->syncError) << *a.store->syncError;
  EXPECT_EQ(a.store->pendingChanges(), 0);
  testing::Device c("c" + tag, firm.exchange(), firm.address());
  c.connect("chefin@example.de");
  std::multiset<std::string> numbers;
  for (const auto& d : c.store->docs)
    if (d.number) numbers.insert(*d.number);
  std::multiset<std::string> want(onA.begin(), onA.end());
  want.insert({first, *draft.number});
  EXPECT_EQ(numbers, want);
}

TEST_P(ServerRoad, AfterARestoreNoNumberADeviceHoldsIsHandedOutAgain) {
  for (bool lost : {false, true}) {
    SCOPED_TRACE(lost ? "Datenbank verloren" : "über die eigene Datenbank");
    anotherDeviceFirst(GetParam(), lost);
  }
}

// A device that signed in only after the backup finalises two invoices,
// then the database is lost and the backup restored onto one made anew.
// The server cannot know that device: when every device the backup knows
// has told its numbers, numbering still waits for the administrator, and
// once the device has signed in anew and synced, none of its numbers is
// handed out again.
TEST_P(ServerRoad, AfterARestoreOntoANewDatabaseNumberingWaitsForTheAdministrator) {
  LiveServer firm(GetParam());
  testing::Device a("a", firm.exchange(), firm.address()), k("k", firm.exchange(), firm.address()),
      c("c", firm.exchange(), firm.address());
  a.connect("chefin@example.de");
  a.store->company() = testing::readyFirm();
  a.store->saveCompany();
  std::multiset<std::string> given{*finalised(a, "Vorher").number};
  k.connect("kim@example.de");
  const auto backup = testing::serverOut("later-device-" + GetParam() + ".backup");
  std::filesystem::remove(backup);
  firm.db->backup(backup.string());
  c.connect("chefin@example.de");
  for (const char* buyer : {"Danach Eins", "Danach Zwei"})
    given.insert(finalised(c, buyer).number.value_or(""));

  std::string said;
  firm.restart([&] {
    loseDatabase(firm);
    said = admin(firm, {"restore", backup.string()});
  });
  EXPECT_NE(said.find("in der Sicherung angemeldet: 2 Geräte;"), std::string::npos) << said;
  SalesDoc draft = testing::draftInvoice("Nach dem Zurückspielen");
  a.store->saveDoc(draft);
  for (testing::Device* d : {&a, &k}) {
    d->sync();
    EXPECT_FALSE(d->store->syncError) << *d->store->syncError;
  }
  c.sync();
  ASSERT_TRUE(c.store->syncError);
  EXPECT_NE(c.store->syncError->find("Anmeldung abgelaufen"), std::string::npos)
      << *c.store->syncError;
  const std::string why = heldBack(a, draft);
  EXPECT_NE(why.find("Die Geräte der Sicherung haben alle abgeglichen."), std::string::npos) << why;
  EXPECT_NE(why.find("release-numbers"), std::string::npos) << why;

  // The device signs in anew and brings its invoices back; then the
  // administrator releases numbering.
  c.connect("chefin@example.de");
  EXPECT_FALSE(c.store->syncError) << *c.store->syncError;
  EXPECT_EQ(c.store->pendingChanges(), 0);
  const std::string status = admin(firm, {"status"});
  std::size_t told = 0;
  for (std::size_t at = 0; (at = status.find("(angemeldet am ", at)) != std::string::npos; ++at)
    ++told;
  EXPECT_EQ(told, 3u) << status;
  EXPECT_EQ(status.find("Noch nicht abgeglichen"), std::string::npos) << status;
  EXPECT_EQ(admin(firm, {"release-numbers"}), "Nummernvergabe freigegeben.\n");
  testing::runTask(a.store->finalizeDocAsync(draft));
  ASSERT_TRUE(draft.number);
  EXPECT_FALSE(given.contains(*draft.number)) << *draft.number;
  given.insert(*draft.number);

  testing::Device d("d", firm.exchange(), firm.address());
  d.connect("chefin@example.de");
  std::multiset<std::string> numbers;
  for (const auto& doc : d.store->docs)
    if (doc.number) numbers.insert(*doc.number);
  EXPECT_EQ(numbers, given);
}

// What a login tells of the numbers it carries counts only while numbering
// waits for it, only from a request that is whole, and only where the
// server holds the finalised document that carries the number: no role
// moves the counter with a number no document carries.
TEST_P(ServerRoad, ToldNumbersCountOnlyWithTheirDocumentsWhileNumberingWaits) {
  LiveServer firm(GetParam());
  server::Service& service = *firm.service;
  auto call = [&](const std::string& target, const Json& body, const std::string& token) {
    return service.handle({body.is_null() ? "GET" : "POST", target,
                           token.empty() ? "" : "Bearer " + token,
                           body.is_null() ? "" : body.dump(), "x"});
  };
  auto login = [&](const std::string& email, const std::string& password = "geheim") {
    const server::Response r =
        call("/api/v1/login", Json{{"email", email}, {"password", password}}, "");
    return Json::parse(r.body).value("token", "");
  };
  const std::string owner = login("chefin@example.de");
  ASSERT_EQ(
      call(
          "/api/v1/users",
          Json{{"email", "buch@example.de"}, {"role", "accounting"}, {"password", "geheim-geheim"}},
          owner)
          .status,
      200);
  const std::map<std::string, std::string> roles{
      {"Inhaber", owner},
      {"Buchhaltung", login("buch@example.de", "geheim-geheim")},
      {"Mitarbeiter", login("kim@example.de")},
      {"Steuerberater", login("stb@example.de")}};
  const std::string kim = roles.at("Mitarbeiter");
  ASSERT_EQ(call("/api/v1/changes",
                 Json{{"device", "A"},
                      {"baseSeq", 0},
                      {"changes",
                       {{{"entity", "settings"},
                         {"id", "company"},
                         {"data", testing::readyFirm().toJson()}}}}},
                 owner)
                .status,
            200);
  auto finalise = [&](const std::string& id) {
    Json doc = testing::draftInvoice().toJson();
    doc["id"] = id;
    const server::Response r = call("/api/v1/finalize", Json{{"device", "A"}, {"doc", doc}}, owner);
    return r.status == 200 ? Json::parse(r.body)["changes"][0]["data"].value("number", "")
                           : Json::parse(r.body).value("error", "");
  };
  const std::string carried = finalise("d1");
  ASSERT_EQ(carried, "RE-25-1000");
  auto tell = [&](const std::string& token, const Json& body) {
    return call("/api/v1/numbers", body, token);
  };
  auto asked = [&](const std::string& token) {
    return Json::parse(call("/api/v1/changes?since=0", nullptr, token).body)
        .value("reportNumbers", false);
  };
  auto count = [&](const char* table) {
    std::int64_t n = 0;
    firm.db->transaction(false, [&](server::Tx& tx) {
      n = tx.integer(std::string("SELECT COUNT(*) FROM ") + table).value_or(0);
    });
    return n;
  };
  const Json invoice{{"id", "d1"}, {"type", "invoice"}, {"number", carried}};
  const Json whole{{"device", "K"}, {"documents", {invoice}}, {"done", true}};
  EXPECT_EQ(tell(kim, whole).body, R"({"held":false})");
  EXPECT_EQ(count("number_reports"), 0);
  EXPECT_FALSE(asked(kim));

  // As after a restore over a database made anew.
  firm.db->transaction(true,
                       [&](server::Tx& tx) { server::beginRestoredLog(tx, std::nullopt, 0); });
  ASSERT_TRUE(asked(kim));
  Json many = Json::array();
  for (int i = 0; i < 5001; ++i) many.push_back(invoice);
  const struct {
    const char* key;
    Json value;
    int status;
    const char* why;
  } cases[] = {
      {"documents", nullptr, 400, "Ungültige Anfrage: Liste der Belege fehlt."},
      {"documents",
       {{{"id", "d1"}, {"type", "rechnung"}, {"number", "RE-1"}}},
       400,
       "Ungültiger Beleg: unbekannte Belegart."},
      {"documents",
       {{{"id", "d1"}, {"type", "invoice"}, {"number", 1500}}},
       400,
       "Ungültige Anfrage: Belegnummer fehlt."},
      {"documents", {"RE-25-1000"}, 400, "Ungültige Anfrage: ein Beleg ist kein JSON-Objekt."},
      {"documents", many, 413, "Zu viele Belege in einer Anfrage (höchstens 5000)."},
      {"done", "ja", 400, "Ungültige Anfrage: \"done\" ist kein Wahrheitswert."},
      {"logId", "log-anderes", 409, "Der Server hat ein neues Protokoll begonnen ("},
  };
  for (const auto& c : cases) {
    Json body = whole;
    body[c.key] = c.value;
    const server::Response r = tell(kim, body);
    EXPECT_EQ(r.status, c.status) << c.why;
    EXPECT_TRUE(Json::parse(r.body)["error"].get<std::string>().starts_with(c.why)) << r.body;
    EXPECT_EQ(count("number_reports"), 0) << c.why;
    EXPECT_TRUE(asked(kim)) << c.why;
  }
  // Numbers no finalised document on the server carries, alone or beside
  // one that counts: made up, another document's, another range's.
  const struct {
    Json documents;
    const char* named;
  } madeUp[] = {
      {{{{"id", "erfunden"}, {"type", "invoice"}, {"number", "RE-25-1001"}}}, "RE-25-1001"},
      {{{{"id", "d2"}, {"type", "invoice"}, {"number", carried}}}, "RE-25-1000"},
      {{{{"id", "d1"}, {"type", "creditNote"}, {"number", carried}}}, "RE-25-1000"},
      {{invoice, {{"id", "e"}, {"type", "invoice"}, {"number", "RE-25-101003"}}}, "RE-25-101003"},
  };
  for (const auto& [role, token] : roles) {
    const std::int64_t reported = count("number_reports");
    for (const auto& m : madeUp) {
      Json body = whole;
      body["documents"] = m.documents;
      const server::Response r = tell(token, body);
      EXPECT_EQ(r.status, 409) << role << " " << m.named;
      const std::string why = Json::parse(r.body).value("error", "");
      EXPECT_TRUE(
          why.starts_with("Diese Belegnummern trägt kein abgeschlossener Beleg auf dem "
                          "Server: " +
                          std::string(m.named) + "."))
          << why;
      EXPECT_EQ(count("number_reports"), reported) << role;
      EXPECT_EQ(count("numbers"), 1) << role;
      EXPECT_TRUE(asked(token)) << role;
    }
    EXPECT_EQ(tell(token, whole).body, R"({"held":true})") << role;
    EXPECT_FALSE(asked(token)) << role;
  }
  EXPECT_EQ(count("number_reports"), 4);
  // Numbering goes on only when the administrator releases it, and then
  // right after the number the document carries.
  const std::string waiting = finalise("d3");
  EXPECT_TRUE(waiting.starts_with("Nach dem Zurückspielen einer Sicherung")) << waiting;
  EXPECT_NE(waiting.find("Die Geräte der Sicherung haben alle abgeglichen."), std::string::npos)
      << waiting;
  const std::string status = admin(firm, {"status"});
  std::size_t told = 0;
  for (std::size_t at = 0;
       (at = status.find("): 1 Belegnummer gemeldet (RE-25-1000)", at)) != std::string::npos; ++at)
    ++told;
  EXPECT_EQ(told, 4u) << status;
  for (const char* email :
       {"buch@example.de", "chefin@example.de", "kim@example.de", "stb@example.de"})
    EXPECT_NE(status.find(std::string(email) + " (angemeldet am "), std::string::npos) << status;
  EXPECT_EQ(status.find("Noch nicht abgeglichen"), std::string::npos) << status;
  admin(firm, {"release-numbers"});
  EXPECT_EQ(finalise("d3"), "RE-25-1001");
}

// Drops the answer to the next finalisation, as a line that breaks while
// the server works.
class LosingAnswers : public HttpExchange {
 public:
  explicit LosingAnswers(std::shared_ptr<HttpExchange> line) : line_(std::move(line)) {}
  QCoro::Task<HttpAnswer> send(HttpRequest request) override {
    const bool lose = loseNextFinalisation && request.url.ends_with("/api/v1/finalize");
    if (lose) loseNextFinalisation = false;
    HttpAnswer answer = co_await line_->send(std::move(request));
    if (lose) throw HttpTimeout("keine Antwort");
    co_return answer;
  }
  bool loseNextFinalisation = false;

 private:
  std::shared_ptr<HttpExchange> line_;
};

// The administrator archives the log while a finalisation's answer was
// lost: finalising goes on at once with the firm's settings the archive
// kept, and the finalisation sent again gets the number it was given.
TEST_P(ServerRoad, AfterAnArchiveFinalisingGoesOnAndARepeatKeepsItsNumber) {
  LiveServer firm(GetParam());
  auto line = std::make_shared<LosingAnswers>(firm.exchange());
  testing::Device a("a", line, firm.address());
  a.connect("chefin@example.de");
  a.store->company() = testing::readyFirm();
  a.store->saveCompany();
  const SalesDoc before = finalised(a, "Vorher");
  ASSERT_TRUE(before.number);
  SalesDoc lostAnswer = testing::draftInvoice("Antwort verloren");
  a.store->saveDoc(lostAnswer);
  line->loseNextFinalisation = true;
  EXPECT_THROW(testing::runTask(a.store->finalizeDocAsync(lostAnswer)), ServerUnreachable);
  ASSERT_FALSE(lostAnswer.number);
  auto numbersOf = [&](const std::string& doc) {
    std::vector<std::string> out;
    firm.db->transaction(false, [&](server::Tx& tx) {
      for (const server::Row& r :
           tx.rows("SELECT number FROM numbers WHERE doc = ? ORDER BY number", {doc}))
        out.push_back(server::asText(r[0]));
    });
    return out;
  };
  const std::vector<std::string> given = numbersOf(lostAnswer.id);
  ASSERT_EQ(given.size(), 1u);

  EXPECT_NE(admin(firm, {"archive"}).find("archiviert, neues Protokoll"), std::string::npos);
  testing::runTask(a.store->finalizeDocAsync(lostAnswer));
  EXPECT_EQ(lostAnswer.number, given.front());
  EXPECT_EQ(a.store->doc(lostAnswer.id)->number, given.front());
  EXPECT_EQ(numbersOf(lostAnswer.id), given);
  const SalesDoc after = finalised(a, "Danach");
  ASSERT_TRUE(after.number);
  EXPECT_NE(*after.number, given.front());
  EXPECT_NE(*after.number, *before.number);
  EXPECT_TRUE(after.dueDate);
  a.open();
  EXPECT_EQ(a.store->doc(after.id)->number, after.number);
}

// An archive on a sealed firm keeps the firm sealed: its encryption record
// and key shares go on in the new log, so what the devices seal is still
// taken, and a device unlocked afterwards reads what came after.
TEST_P(ServerRoad, ASealedFirmStaysSealedOverAnArchive) {
  LiveServer firm(GetParam());
  testing::Device a("a", firm.exchange(), firm.address()), b("b", firm.exchange(), firm.address());
  a.connect("chefin@example.de");
  firm.newLog();
  testing::runTask(a.store->enableE2e());
  a.addContact("Vor dem Archiv");
  EXPECT_TRUE(a.sync().empty());

  EXPECT_NE(admin(firm, {"archive"}).find("archiviert, neues Protokoll"), std::string::npos);
  a.addContact("Nach dem Archiv");
  a.sync();
  EXPECT_FALSE(a.store->syncError) << *a.store->syncError;
  EXPECT_EQ(a.store->pendingChanges(), 0);
  EXPECT_EQ(firm.dump().find("Nach dem Archiv"), std::string::npos);
  EXPECT_NE(firm.dump().find("settings/e2e"), std::string::npos);

  b.connect("kim@example.de");
  b.store->unlockE2eWithCode(*a.store->firmRecoveryCode());
  b.sync();
  EXPECT_FALSE(b.store->syncError) << *b.store->syncError;
  EXPECT_NE(b.contactNamed("Nach dem Archiv"), nullptr);
}

// Bytes that do not repeat, so that no two parts of a file are alike.
std::string fileOfSize(std::size_t size, std::uint64_t seed) {
  std::string out(size, '\0');
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t i = 0; i < size; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(out.data() + i, &x, std::min<std::size_t>(8, size - i));
  }
  return out;
}

// A suite of its own, run beside the others: its files take minutes.
class ServerRoadFiles : public ServerRoad {};

// The largest files the desktop takes, a GAEB file of 100 MB and a receipt
// of 50 MB, go up from one device in parts of a few megabytes and reach the
// other byte for byte, plain and sealed.
TEST_P(ServerRoadFiles, TheLargestFilesReachTheOtherDevicePlainAndSealed) {
  const std::string gaeb = fileOfSize(100u << 20, 1);
  const std::string receipt = fileOfSize(50u << 20, 2);
  // The files as the receiving device stores them, in Base64.
  const std::string gaebText = base64Encode(gaeb), receiptText = base64Encode(receipt);
  for (bool sealed : {false, true}) {
    const std::string tag = sealed ? "-versiegelt" : "";
    std::vector<std::filesystem::path> files;
    {
      LiveServer firm(GetParam(), tag);
      testing::Device a("a" + tag, firm.exchange(), firm.address()),
          b("b" + tag, firm.exchange(), firm.address());
      ownerConnects(firm, a, sealed);
      Project project;
      project.name = "Klinikum Süd";
      const std::string projectId = a.store->saveProject(project, "aus GAEB importiert").id;
      a.store->saveProjectFile(projectId, gaeb);
      Expense expense;
      expense.supplierName = "Baustoffe Meyer";
      expense.fileName = "quittung.pdf";
      a.store->saveExpense(expense, [&](Store::Client t) {
        a.store->saveExpenseFile(expense.id, "quittung.pdf", receipt, t);
      });
      for (const std::string& n : a.sync()) EXPECT_FALSE(n.starts_with("Abgelehnt")) << n;
      EXPECT_FALSE(a.store->syncError) << *a.store->syncError;
      EXPECT_EQ(a.store->pendingChanges(), 0);

      b.connect("kim@example.de");
      if (sealed) {
        b.store->unlockE2eWithCode(*a.store->firmRecoveryCode());
        b.sync();
      }
      EXPECT_FALSE(b.store->syncError) << *b.store->syncError;
      const std::optional<Json> gotGaeb = b.store->_read("files", "gaeb-" + projectId);
      ASSERT_TRUE(gotGaeb) << sealed;
      EXPECT_TRUE(readText(*gotGaeb, "data") == gaebText) << readText(*gotGaeb, "data").size();
      const std::optional<Json> gotReceipt = b.store->_read("files", "expense-" + expense.id);
      ASSERT_TRUE(gotReceipt) << sealed;
      EXPECT_EQ(readText(*gotReceipt, "name"), "quittung.pdf");
      EXPECT_TRUE(readText(*gotReceipt, "data") == receiptText)
          << readText(*gotReceipt, "data").size();
      // Both went in parts, sealed where the firm seals, none above a part's size.
      firm.db->transaction(false, [&](server::Tx& tx) {
        EXPECT_EQ(tx.integer("SELECT COUNT(*) FROM uploads WHERE committed = 1 AND sealed = ?",
                             {std::int64_t{sealed}}),
                  2);
        EXPECT_LE(tx.integer("SELECT MAX(length(body)) FROM parts").value_or(0),
                  static_cast<std::int64_t>(kPartBytes));
      });
      files = {firm.path, a.path, b.path};
    }
    // Half a gigabyte each run, of no use afterwards.
    for (const auto& f : files)
      for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(f.string() + end);
  }
}

// A draft larger than the server takes as one record is set aside on the
// device that made it, named as its user knows it, and stays there as it
// was made; the rest goes up, and later runs do not fail on it. Made small
// again, it goes up as well.
TEST_P(ServerRoad, ARecordTheServerRefusesIsSetAsideAndTheRestSyncsOn) {
  LiveServer firm(GetParam());
  testing::Device a("a", firm.exchange(), firm.address()), b("b", firm.exchange(), firm.address());
  a.connect("chefin@example.de");
  b.connect("kim@example.de");
  SalesDoc draft = testing::draftInvoice("Großkunde AG");
  const std::string note(49u << 20, 'n');
  draft.internalNote = note;
  a.store->saveDoc(draft);
  a.addContact("Kunde Neu");
  const std::vector<std::string> notes = a.sync();
  EXPECT_TRUE(testing::has(notes, "Abgelehnt: documents/" + draft.id +
                                      ": Datensatz größer als 48 MB – Rechnung (Entwurf) an "
                                      "Großkunde AG bleibt nur auf diesem Gerät."))
      << ::testing::PrintToString(notes);
  ASSERT_TRUE(a.store->syncError);
  EXPECT_EQ(*a.store->syncError,
            "1 Datensatz hat der Server nicht angenommen: Rechnung (Entwurf) an Großkunde AG: "
            "Datensatz größer als 48 MB.");
  EXPECT_EQ(a.store->pendingChanges(), 0);
  EXPECT_TRUE(a.store->doc(draft.id)->internalNote.str() == note);
  for (const std::string& n : a.sync()) EXPECT_FALSE(n.starts_with("Abgelehnt")) << n;
  b.sync();
  EXPECT_NE(b.contactNamed("Kunde Neu"), nullptr);
  EXPECT_EQ(b.store->doc(draft.id), nullptr);
  // Set aside across a restart of the program as well.
  a.open();
  EXPECT_EQ(a.store->pendingChanges(), 0);

  SalesDoc smaller = *a.store->doc(draft.id);
  smaller.internalNote = "Rest folgt";
  a.store->saveDoc(smaller);
  for (const std::string& n : a.sync()) EXPECT_FALSE(n.starts_with("Abgelehnt")) << n;
  EXPECT_FALSE(a.store->syncError) << *a.store->syncError;
  b.sync();
  ASSERT_NE(b.store->doc(draft.id), nullptr);
  EXPECT_EQ(b.store->doc(draft.id)->internalNote.str(), "Rest folgt");
}

// Drafts the server would refuse for their size leave no device stuck:
// one over 48 MB as it goes (a plain one of 65 MB, over the server's 64 MB
// a push; a sealed one of 49 MB, over 64 MB once sealed) is set aside
// before it goes; one of 20 MB, to a server whose administrator set a body
// limit of 16 MB, goes, and the line the server cuts under it is its
// refusal. Each is named as its user knows it, the other records go up,
// the device takes what the other device sent.
TEST_P(ServerRoad, ADraftTooLargeForTheServerIsSetAsideAndTheRestSyncsOn) {
  struct Case {
    bool sealed;
    std::size_t megabytes;
    std::size_t bodyLimit;
    std::string reason;
  };
  const std::vector<Case> cases{
      {false, 65, 64u << 20, "Datensatz größer als 48 MB"},
      {true, 49, 64u << 20, "Datensatz größer als 48 MB"},
      {false, 20, 16u << 20,
       "Anfrage zu groß (der Server hat die Verbindung beim Senden getrennt)"},
  };
  for (const Case& c : cases) {
    const std::string tag = (c.sealed ? "-versiegelt-" : "-") + std::to_string(c.megabytes);
    LiveServer firm(GetParam(), tag, server::ListenOptions{.bodyLimit = c.bodyLimit});
    testing::Device a("a" + tag, firm.exchange(), firm.address()),
        b("b" + tag, firm.exchange(), firm.address());
    ownerConnects(firm, a, c.sealed);
    b.connect("kim@example.de");
    if (c.sealed) b.store->unlockE2eWithCode(*a.store->firmRecoveryCode());
    b.addContact("Kunde von B");
    b.sync();
    SalesDoc draft = testing::draftInvoice("Großkunde AG");
    draft.internalNote = std::string(c.megabytes << 20, 'n');
    a.store->saveDoc(draft);
    a.addContact("Kunde Neu");
    const std::vector<std::string> notes = a.sync();
    EXPECT_TRUE(testing::has(notes, "Abgelehnt: documents/" + draft.id + ": " + c.reason +
                                        " – Rechnung (Entwurf) an Großkunde AG bleibt nur auf "
                                        "diesem Gerät."))
        << tag << ::testing::PrintToString(notes);
    EXPECT_EQ(a.store->pendingChanges(), 0) << tag;
    EXPECT_EQ(a.store->session->lastSeq, firm.lastSeq()) << tag;
    EXPECT_NE(a.contactNamed("Kunde von B"), nullptr) << tag;
    for (const std::string& n : a.sync()) EXPECT_FALSE(n.starts_with("Abgelehnt")) << n;
    b.sync();
    EXPECT_NE(b.contactNamed("Kunde Neu"), nullptr) << tag;
    EXPECT_EQ(b.store->doc(draft.id), nullptr) << tag;
    EXPECT_EQ(firm.dump().find(draft.id), std::string::npos) << tag;
  }
}

// A proxy on the line that lies about records in parts: it cuts a part in
// half, swaps two, on their way up or down, or lets a part grow beyond what
// any part holds on its way up.
class LyingProxy : public HttpExchange {
 public:
  enum class Lie { none, cutUp, swapUp, cutDown, swapDown, growUp };
  Lie lie = Lie::none;

  explicit LyingProxy(std::shared_ptr<HttpExchange> line) : line_(std::move(line)) {}

  QCoro::Task<HttpAnswer> send(HttpRequest request) override {
    const std::size_t at = request.url.find("&part=");
    if (lie == Lie::none || request.url.find("/api/v1/parts?") == std::string::npos ||
        at == std::string::npos)
      co_return co_await line_->send(std::move(request));
    const std::string base = request.url.substr(0, at + 6);
    const int part = std::stoi(request.url.substr(at + 6));
    if (request.method == "POST" && lie == Lie::cutUp && part == 1)
      request.body.resize(request.body.size() / 2);
    if (request.method == "POST" && lie == Lie::growUp && part == 1)
      request.body.resize(kPartBytes + 1, ' ');
    if (request.method == "POST" && lie == Lie::swapUp) {
      // The first part waits for the second; each goes in the other's place.
      if (part == 0) {
        held_ = std::move(request.body);
        co_return HttpAnswer{200, R"({"complete":false})"};
      }
      if (part == 1) {
        HttpRequest first = request;
        first.url = base + "0";
        co_await line_->send(std::move(first));
        request.url = base + "1";
        request.body = std::move(held_);
      }
    }
    const bool down = request.method == "GET";
    if (down && lie == Lie::swapDown && part < 2) request.url = base + std::to_string(1 - part);
    HttpAnswer answer = co_await line_->send(std::move(request));
    if (down && lie == Lie::cutDown && part == 0) answer.body.resize(answer.body.size() / 2);
    co_return answer;
  }

 private:
  std::shared_ptr<HttpExchange> line_;
  std::string held_;
};

// A receipt whose parts a lying proxy damaged on their way up is refused
// for that, and no record of it is stored; at the next run without the proxy
// it goes up again and reaches the other device byte for byte. One whose
// parts came down damaged is fetched again at the next run. Plain and sealed.
TEST_P(ServerRoad, PartsDamagedOnTheWayAreSentAndFetchedAgain) {
  using Lie = LyingProxy::Lie;
  struct Case {
    Lie lie;
    bool sealed;
    std::string name;
    std::string reason;
  };
  const std::vector<Case> cases{
      {Lie::cutUp, false, "halb-hoch",
       "Die Teile ergeben keinen Datensatz: die Teile sind kleiner als angegeben"},
      {Lie::swapUp, false, "vertauscht-hoch",
       "Die Teile ergeben keinen Datensatz: die Prüfsumme stimmt nicht"},
      {Lie::swapUp, true, "vertauscht-hoch-versiegelt",
       "Die Teile ergeben keinen Datensatz: die Prüfsumme stimmt nicht"},
      {Lie::growUp, false, "gewachsen-hoch", "Teil zu groß (höchstens 4 MB je Teil)"},
      {Lie::cutDown, false, "halb-herunter",
       "Datensatz in Teilen unbrauchbar (die Teile sind kleiner als angegeben), wird beim "
       "nächsten Abgleich neu geholt"},
      {Lie::swapDown, false, "vertauscht-herunter",
       "Datensatz in Teilen unbrauchbar (die Prüfsumme stimmt nicht), wird beim nächsten "
       "Abgleich neu geholt"},
      {Lie::swapDown, true, "vertauscht-herunter-versiegelt",
       "Datensatz in Teilen unbrauchbar (die Prüfsumme stimmt nicht), wird beim nächsten "
       "Abgleich neu geholt"},
  };
  const std::string receipt = fileOfSize(5u << 20, 3);
  for (const Case& c : cases) {
    const bool up = c.lie == Lie::cutUp || c.lie == Lie::swapUp || c.lie == Lie::growUp;
    LiveServer firm(GetParam(), "-" + c.name);
    auto proxy = std::make_shared<LyingProxy>(firm.exchange());
    testing::Device a("a-" + c.name, up ? proxy : firm.exchange(), firm.address()),
        b("b-" + c.name, up ? firm.exchange() : proxy, firm.address());
    ownerConnects(firm, a, c.sealed);
    Expense expense;
    expense.supplierName = "Baustoffe Meyer";
    expense.fileName = "quittung.pdf";
    a.store->saveExpense(expense, [&](Store::Client t) {
      a.store->saveExpenseFile(expense.id, "quittung.pdf", receipt, t);
    });
    const std::string key = "files/expense-" + expense.id;
    proxy->lie = c.lie;
    std::vector<std::string> notes = a.sync();
    if (up) {
      EXPECT_TRUE(testing::has(notes, "Nicht übertragen: " + key + ": " + c.reason +
                                          " – Beleg „quittung.pdf“ der Ausgabe „Baustoffe "
                                          "Meyer“ geht beim nächsten Abgleich noch einmal an den "
                                          "Server."))
          << c.name << ::testing::PrintToString(notes);
      EXPECT_EQ(a.store->pendingChanges(), 1) << c.name;
      firm.db->transaction(false, [&](server::Tx& tx) {
        EXPECT_EQ(tx.integer("SELECT COUNT(*) FROM uploads WHERE verified = 1"), 0) << c.name;
        EXPECT_EQ(tx.integer("SELECT COUNT(*) FROM changes WHERE entity = 'files'"), 0) << c.name;
      });
      proxy->lie = Lie::none;
      notes = a.sync();
    }
    for (const std::string& n : notes)
      EXPECT_FALSE(n.starts_with("Abgelehnt") || n.starts_with("Nicht übertragen")) << n;
    EXPECT_EQ(a.store->pendingChanges(), 0) << c.name;

    b.connect("kim@example.de");
    if (c.sealed) {
      b.store->unlockE2eWithCode(*a.store->firmRecoveryCode());
      b.sync();
    }
    if (!up) {
      EXPECT_FALSE(b.store->_read("files", "expense-" + expense.id)) << c.name;
      ASSERT_TRUE(b.store->syncError) << c.name;
      EXPECT_NE(b.store->syncError->find(key + ": " + c.reason), std::string::npos)
          << *b.store->syncError;
      proxy->lie = Lie::none;
      b.sync();
    }
    EXPECT_FALSE(b.store->syncError) << c.name << *b.store->syncError;
    EXPECT_EQ(b.store->session->lastSeq, firm.lastSeq()) << c.name;
    const std::optional<Json> got = b.store->_read("files", "expense-" + expense.id);
    ASSERT_TRUE(got) << c.name;
    EXPECT_TRUE(readText(*got, "data") == base64Encode(receipt)) << c.name;
  }
}

// The login's unfinished uploads leave no room for a receipt in parts (its
// other device broke off uploads of 252 MB): the device names the
// server's reason, sends the rest and takes the other device's changes;
// once there is room, the receipt goes at the next run.
TEST_P(ServerRoad, AReceiptWithoutRoomOnTheServerGoesLaterAndTheRestSyncsOn) {
  LiveServer firm(GetParam());
  testing::Device a("a", firm.exchange(), firm.address()), b("b", firm.exchange(), firm.address());
  a.connect("chefin@example.de");
  b.connect("kim@example.de");
  b.addContact("Kunde von B");
  b.sync();
  firm.db->transaction(true, [](server::Tx& tx) {
    for (int i = 0; i < 63; ++i)
      tx.exec(
          "INSERT INTO uploads(id, user_id, device, entity, rid, pieces, bytes, sha256, created) "
          "VALUES(?, 'u1', 'anderes-geraet', 'files', ?, 1, ?, ?, ?)",
          {"alt" + std::to_string(i), "att-" + std::to_string(i),
           static_cast<std::int64_t>(kPartBytes), std::string(64, 'a'),
           static_cast<std::int64_t>(std::time(nullptr))});
  });
  const std::string receipt = fileOfSize(5u << 20, 4);
  Expense expense;
  expense.supplierName = "Baustoffe Meyer";
  expense.fileName = "quittung.pdf";
  a.store->saveExpense(expense, [&](Store::Client t) {
    a.store->saveExpenseFile(expense.id, "quittung.pdf", receipt, t);
  });
  a.addContact("Kunde von A");
  const std::string key = "files/expense-" + expense.id;
  const std::vector<std::string> notes = a.sync();
  EXPECT_TRUE(testing::has(
      notes, "Nicht übertragen: " + key +
                 ": Dieser Zugang hat schon unfertige Übertragungen von 252 MB auf dem Server "
                 "(höchstens 256 MB zugleich). Eine Übertragung zählt nicht mehr, sobald ihr "
                 "Gerät den Datensatz abgeglichen hat; abgebrochene löscht der Server nach 24 "
                 "Stunden – Beleg „quittung.pdf“ der Ausgabe „Baustoffe Meyer“ geht beim "
                 "nächsten Abgleich noch einmal an den Server."))
      << ::testing::PrintToString(notes);
  EXPECT_EQ(a.store->pendingChanges(), 1);
  EXPECT_NE(a.contactNamed("Kunde von B"), nullptr);
  EXPECT_EQ(a.store->session->lastSeq, firm.lastSeq());
  b.sync();
  EXPECT_NE(b.contactNamed("Kunde von A"), nullptr);

  firm.db->transaction(true, [](server::Tx& tx) { tx.exec("DELETE FROM uploads"); });
  for (const std::string& n : a.sync())
    EXPECT_FALSE(n.starts_with("Abgelehnt") || n.starts_with("Nicht übertragen")) << n;
  EXPECT_EQ(a.store->pendingChanges(), 0);
  b.sync();
  const std::optional<Json> got = b.store->_read("files", "expense-" + expense.id);
  ASSERT_TRUE(got);
  EXPECT_TRUE(readText(*got, "data") == base64Encode(receipt));
}

// The owner's second device, not yet synced, takes a payment on an invoice
// the first device has cancelled meanwhile: its version is refused and set
// aside there, the server and both devices keep the invoice cancelled by
// its one cancellation, and cancelling it again makes no second one.
TEST_P(ServerRoad, APaymentOnAnOlderCopyOpensNoCancelledInvoiceAgain) {
  LiveServer firm(GetParam());
  testing::Device a("a", firm.exchange(), firm.address()), b("b", firm.exchange(), firm.address());
  a.connect("chefin@example.de");
  a.store->company() = testing::readyFirm();
  a.store->saveCompany();
  SalesDoc invoice = testing::draftInvoice("Kunde");
  a.store->saveDoc(invoice);
  testing::runTask(a.store->finalizeDocAsync(invoice));
  b.connect("chefin@example.de");
  SalesDoc older = *b.store->doc(invoice.id);
  const SalesDoc* storno = testing::runTask(a.store->cancelDocAsync(invoice));
  ASSERT_NE(storno, nullptr);
  const std::string stornoId = storno->id;
  b.store->addPayment(older, Payment{.date = LocalDateTime::now(), .amount = Decimal::parse("10")});
  const std::vector<std::string> notes = b.sync();
  EXPECT_TRUE(testing::has(notes, "Abgelehnt: documents/" + invoice.id +
                                      ": Ein stornierter Beleg bleibt storniert (GoBD), mit "
                                      "seiner Stornorechnung"))
      << ::testing::PrintToString(notes);
  a.sync();
  b.sync();
  const SalesDoc* onB = b.store->doc(invoice.id);
  ASSERT_NE(onB, nullptr);
  EXPECT_EQ(onB->cancelledById, stornoId);
  EXPECT_EQ(b.store->pendingChanges(), 0);
  const SalesDoc* held = a.store->doc(invoice.id);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->status, DocStatus::cancelled);
  EXPECT_EQ(held->cancelledById, stornoId);
  const std::string log = firm.dump();
  EXPECT_NE(log.rfind("\"status\":\"cancelled\""), std::string::npos);
  EXPECT_EQ(log.rfind("\"status\":\"partiallyPaid\""), std::string::npos) << log.substr(0, 2000);
  // Cancelled again, it gives back its one cancellation.
  SalesDoc again = *held;
  const SalesDoc* second = testing::runTask(a.store->cancelDocAsync(again));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->id, stornoId);
  std::size_t stornos = 0;
  for (const SalesDoc& d : a.store->docs) stornos += d.cancelsId == invoice.id;
  EXPECT_EQ(stornos, 1u);
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerRoad, KORVANE_ENGINES, testing::engineName);
// One suite an engine: each takes minutes, and the two run side by side.
INSTANTIATE_TEST_SUITE_P(Sqlite, ServerRoadFiles, ::testing::Values(std::string("sqlite")),
                         testing::engineName);
INSTANTIATE_TEST_SUITE_P(Postgresql, ServerRoadFiles, ::testing::Values(std::string("postgresql")),
                         testing::engineName);

}  // namespace
}  // namespace korvane
