// The desktop's sync main roads against korvane-sync over HTTPS, on SQLite
// and on PostgreSQL.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/src/base/base64.h"
#include "core/src/sync/record_parts.h"
#include "server/src/cli.h"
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

TEST_P(ServerRoad, UnsentChangesSurviveANewLog) {
  LiveServer firm(GetParam());
  testing::unsentChangesSurviveANewLog(firm);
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
      a.connect("chefin@example.de");
      if (sealed) {
        firm.newLog();
        testing::runTask(a.store->enableE2e());
      }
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

INSTANTIATE_TEST_SUITE_P(Engines, ServerRoad, KORVANE_ENGINES, testing::engineName);
INSTANTIATE_TEST_SUITE_P(Engines, ServerRoadFiles, KORVANE_ENGINES, testing::engineName);

}  // namespace
}  // namespace korvane
