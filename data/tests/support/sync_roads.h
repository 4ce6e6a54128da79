#pragma once

// The sync main roads as functions of the server they run against: the
// tests' server in memory, or the firm's own korvane-sync (server/tests).

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/tests/support/draft_invoice.h"
#include "core/tests/support/run_task.h"
#include "data/tests/support/memory_sync_server.h"
#include "data/tests/support/sync_device.h"

namespace korvane::testing {

// What a road needs of its server, beside the firm's three users
// (addFirmUsers, password "geheim").
class SyncFirm {
 public:
  virtual ~SyncFirm() = default;
  virtual std::shared_ptr<HttpExchange> exchange() = 0;
  virtual std::string address() = 0;
  virtual std::int64_t lastSeq() = 0;
  // Everything the server keeps of the log, as one text.
  virtual std::string dump() = 0;
  // The administrator archives the log and starts a new one.
  virtual void newLog() = 0;
  // The server runs the finalising rules on plain documents (due dates).
  virtual bool finalisesPlain() const = 0;
};

class MemoryFirm : public SyncFirm {
 public:
  std::shared_ptr<MemorySyncServer> server = std::make_shared<MemorySyncServer>();
  MemoryFirm() { addFirmUsers(*server); }
  std::shared_ptr<HttpExchange> exchange() override { return server; }
  std::string address() override { return "https://sync.example/"; }
  std::int64_t lastSeq() override { return server->lastSeq(); }
  std::string dump() override { return server->dump(); }
  void newLog() override { server->newLog(); }
  bool finalisesPlain() const override { return false; }
};

inline void twoDevicesConvergeAfterEditsAndDeletions(SyncFirm& firm) {
  Device a("a", firm.exchange(), firm.address()), b("b", firm.exchange(), firm.address());
  a.addContact("Kunde Alt");
  a.connect("chefin@example.de");  // the owner uploads what the server lacks
  EXPECT_EQ(a.store->pendingChanges(), 0);
  b.connect("kim@example.de");
  ASSERT_NE(b.contactNamed("Kunde Alt"), nullptr);
  EXPECT_FALSE(b.store->syncError);

  ContactRecord edited = *b.contactNamed("Kunde Alt");
  edited.name = "Kunde Neu";
  b.store->saveContact(edited);
  b.addContact("Zweiter Kunde");
  EXPECT_TRUE(b.sync().empty());
  a.sync();
  ASSERT_NE(a.contactNamed("Kunde Neu"), nullptr);
  ASSERT_NE(a.contactNamed("Zweiter Kunde"), nullptr);
  EXPECT_EQ(a.contactNamed("Kunde Alt"), nullptr);

  a.store->deleteContact(*a.contactNamed("Zweiter Kunde"));
  a.sync();
  b.sync();
  EXPECT_EQ(b.contactNamed("Zweiter Kunde"), nullptr);
  EXPECT_EQ(b.store->contacts.size(), a.store->contacts.size());
  // Stored too, not only cached.
  b.open();
  EXPECT_EQ(b.contactNamed("Zweiter Kunde"), nullptr);
  EXPECT_NE(b.contactNamed("Kunde Neu"), nullptr);
  EXPECT_EQ(b.store->session->lastSeq, firm.lastSeq());
  EXPECT_NE(firm.dump().find("Kunde Neu"), std::string::npos);
}

inline void conflictIsNotedAndBothKeepTheLaterChange(SyncFirm& firm) {
  Device a("a", firm.exchange(), firm.address()), b("b", firm.exchange(), firm.address());
  a.connect("chefin@example.de");
  std::string id = a.addContact("Kunde").id;
  a.sync();
  b.connect("kim@example.de");
  ContactRecord ca = *a.store->contact(id), cb = *b.store->contact(id);
  ca.city = "Köln";
  cb.city = "Bonn";
  a.store->saveContact(ca);
  b.store->saveContact(cb);
  a.sync();
  auto notes = b.sync();
  EXPECT_TRUE(has(notes, "Gleichzeitig geändert: contacts/" + id))
      << ::testing::PrintToString(notes);
  EXPECT_TRUE(has(b.store->syncNotes, "Gleichzeitig geändert: "));
  a.sync();
  EXPECT_EQ(a.store->contact(id)->city, "Bonn");
  EXPECT_EQ(b.store->contact(id)->city, "Bonn");
}

// The administrator begins a new log while both devices hold unsent
// changes; the first device's upload makes the new log longer than the
// second device's old state. Each takes the new log first, then sends what
// it still holds, and both end with everything.
inline void unsentChangesSurviveANewLog(SyncFirm& firm) {
  Device a("a", firm.exchange(), firm.address()), b("b", firm.exchange(), firm.address());
  a.connect("chefin@example.de");
  const std::string shared = a.addContact("Kunde K").id;
  a.addContact("Kunde L");
  a.sync();
  b.connect("kim@example.de");
  ASSERT_LT(b.store->session->lastSeq, 4);  // below what the first device sends after
  for (const char* name : {"A1", "A2", "A3", "A4"}) a.addContact(name);
  b.addContact("B neu");
  ContactRecord edited = *b.store->contact(shared);
  edited.city = "Bonn";
  b.store->saveContact(edited);
  firm.newLog();

  const std::vector<std::string> first = a.sync();
  EXPECT_TRUE(has(first, "neues Protokoll")) << ::testing::PrintToString(first);
  EXPECT_FALSE(a.store->syncError) << *a.store->syncError;
  EXPECT_EQ(a.store->pendingChanges(), 0);
  EXPECT_GE(firm.lastSeq(), 4);
  const std::vector<std::string> second = b.sync();
  EXPECT_TRUE(has(second, "neues Protokoll")) << ::testing::PrintToString(second);
  EXPECT_FALSE(b.store->syncError) << *b.store->syncError;
  EXPECT_EQ(b.store->pendingChanges(), 0);
  for (const char* name : {"A1", "A4", "Kunde L"}) EXPECT_NE(b.contactNamed(name), nullptr) << name;
  a.sync();
  b.sync();
  ASSERT_NE(a.contactNamed("B neu"), nullptr);
  EXPECT_EQ(a.store->contact(shared)->city, "Bonn");
  EXPECT_EQ(a.store->contacts.size(), b.store->contacts.size());
  EXPECT_NE(firm.dump().find("B neu"), std::string::npos);
  // Later runs go on as usual.
  EXPECT_FALSE(has(a.sync(), "neues Protokoll"));
}

// Finalising and cancelling through the server, plain and sealed; `make`
// gives a fresh firm for each.
template <class Make>
void serverNumbersAndCancelsPlainAndSealed(Make make) {
  for (bool sealed : {false, true}) {
    auto firm = make();
    const std::string tag = std::to_string(sealed);
    Device a("a" + tag, firm->exchange(), firm->address()),
        b("b" + tag, firm->exchange(), firm->address());
    a.connect("chefin@example.de");
    if (sealed) {
      firm->newLog();
      runTask(a.store->enableE2e());
    }
    a.store->company() = readyFirm();
    a.store->saveCompany();
    SalesDoc d = draftInvoice("Geheimbau GmbH");
    a.store->saveDoc(d);
    runTask(a.store->finalizeDocAsync(d));
    ASSERT_TRUE(d.number) << sealed;
    const std::string number = *d.number;
    EXPECT_TRUE(d.finalizedAt);
    // Sealed, the device fixes what finalising fixes besides the number.
    EXPECT_EQ(d.dueDate.has_value(), sealed || firm->finalisesPlain());
    EXPECT_EQ(a.store->doc(d.id)->number, number);
    EXPECT_EQ(firm->dump().find("Geheimbau") == std::string::npos, sealed);
    SalesDoc* storno = runTask(a.store->cancelDocAsync(d));
    ASSERT_NE(storno, nullptr);
    ASSERT_TRUE(storno->number);
    EXPECT_NE(*storno->number, number);
    EXPECT_EQ(storno->cancelsId, d.id);
    EXPECT_EQ(d.status, DocStatus::cancelled);
    if (sealed) {
      EXPECT_EQ(storno->subject, "Stornorechnung zu " + number);
    }
    b.connect("kim@example.de");
    if (sealed) {
      b.store->unlockE2eWithCode(*a.store->firmRecoveryCode());
      b.sync();
    }
    ASSERT_NE(b.store->doc(d.id), nullptr) << sealed;
    EXPECT_EQ(b.store->doc(d.id)->number, number);
    EXPECT_EQ(b.store->doc(d.id)->buyerName, "Geheimbau GmbH");
    EXPECT_EQ(b.store->doc(d.id)->status, DocStatus::cancelled);
  }
}

}  // namespace korvane::testing
