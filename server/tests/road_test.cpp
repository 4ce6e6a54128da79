// The desktop's sync main roads against korvane-sync over HTTPS, on SQLite
// and on PostgreSQL.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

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

// The administrator restores an older backup: the server begins a new log,
// the devices bring back what the backup lacked, and no number is handed
// out twice.
Json restoreRoad(const std::string& engine, bool sealed) {
  const std::string tag = sealed ? "-versiegelt" : "";
  LiveServer firm(engine, tag);
  testing::Device a("a" + tag, firm.exchange(), firm.address()),
      b("b" + tag, firm.exchange(), firm.address());
  a.connect("chefin@example.de");
  if (sealed) {
    firm.newLog();
    testing::runTask(a.store->enableE2e());
  }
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

INSTANTIATE_TEST_SUITE_P(Engines, ServerRoad, KORVANE_ENGINES,
                         testing::engineName);

}  // namespace
}  // namespace korvane
