// Two sealed devices of a firm on the TLS test server, whose stored log is
// edited the way a compromised or faulty server would: older and replayed
// envelopes, unsealed deletions, changed readable entries, numbers nobody
// asked for, a damaged record, lost answers, and an owner's first
// connection with records. Each attack ends with both devices holding what
// a device of the firm wrote, nothing lost, and a German message where
// something was refused; testout/sync/attacks.json keeps what each device
// holds afterwards.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

#include "core/src/sales/books.h"
#include "core/src/sync/e2e_sync.h"
#include "core/tests/support/draft_invoice.h"
#include "core/tests/support/run_task.h"
#include "core/tests/support/test_paths.h"
#include "data/tests/support/tls_firm.h"

namespace korvane {
namespace {

using testing::Device;
using testing::has;
using testing::runTask;
using Trouble = testing::SyncTestServer::Trouble;

// The damaged-record case compares the whole syncError text with this, so a changed wording in the
// store has to be changed here too.
const std::string kBroken =
    "Datensatz lässt sich nicht entschlüsseln: falscher Firmenschlüssel oder verändert.";

// The owner's office and a member of staff's laptop, both sealed.
struct SealedFirm : testing::TlsFirm {
  // The server and its https client live in the base, which is built before the devices and
  // destroyed after them, so a device can use both for its whole life.
  Device a;
  Device b;

  // With connected false neither device knows the server yet; the case of the owner's first
  // connection needs records that exist before connecting.
  SealedFirm(const std::string& name, bool connected = true)
      : a("a-" + name, https, server.url()), b("b-" + name, https, server.url()) {
    if (!connected) return;
    // The office goes first: it chooses the sealed mode, and the laptop can only be unlocked with
    // the recovery code that the office's store then gives out.
    a.connect("chefin@example.de", SyncMode::endToEnd);
    b.connect("kim@example.de");
    b.store->unlockE2eWithCode(*a.store->firmRecoveryCode());
    both();
  }
  // The order counts: what the office sends reaches the laptop in the same round, while a change
  // of the laptop's reaches the office only with its next sync.
  void both() {
    a.sync();
    b.sync();
  }
  // This is the server's own log, not a copy, so an edit through it changes what the devices are
  // given by later pulls.
  std::vector<Json>& log() { return server.rules().log; }
  // The last change of the log for that record.
  Json& lastOf(const std::string& key) {
    // Searched from the end, as a record has one entry for each version sent. The reference points
    // into the log's vector and append() may move its elements, so callers that append afterwards
    // copy the entry first.
    for (auto it = log().rbegin(); it != log().rend(); ++it)
      if ((*it)["entity"].get<std::string>() + "/" + (*it)["id"].get<std::string>() == key)
        return *it;
    // A missing record means the case itself is set up wrongly, so it ends with an exception
    // instead of going on with an invented entry.
    throw std::logic_error("nicht im Protokoll: " + key);
  }
  // Appended as the server appends: a new sequence number.
  void append(Json change) {
    // The number of a copied entry is overwritten. An old change put in again therefore looks new,
    // and a device that is already past the first one is still given it.
    change["seq"] = server.rules().lastSeq() + 1;
    log().push_back(std::move(change));
  }
  // The comparison adds 0 or 1 per entry. A result of 1 after a repeated transfer shows that the
  // server did not record the change twice.
  std::size_t timesIn(const std::string& key) {
    std::size_t n = 0;
    for (const Json& c : log())
      n += c["entity"].get<std::string>() + "/" + c["id"].get<std::string>() == key;
    return n;
  }
};

// What a device holds of the firm's records.
Json holdings(Device& d) {
  // The time of the export differs between two devices with equal records, so it is taken out
  // before they are compared.
  Json all = Json::parse(d.store->exportAll());
  all.erase("exportedAt");
  all.erase("audit");  // each device logs its own steps
  return all;
}

// The test at the end demands a message when refused is true. With false the message is only
// reported and may be empty, as for lost answers, where nothing was turned down.
struct Outcome {
  bool refused = false;
  std::string message{};
};

// Gives the first note containing the part, or an empty string. A case that returns the empty
// string as its message with refused true fails in the test's final check, so a missing note does
// not go unnoticed.
std::string noteWith(const std::vector<std::string>& notes, const std::string& part) {
  for (const std::string& n : notes)
    if (n.find(part) != std::string::npos) return n;
  return "";
}

// The firm's data is saved before the document. The returned copy carries the id by which the
// cases find the record on both devices and in the log.
SalesDoc savedDraft(Device& d) {
  d.store->company() = testing::readyFirm();
  d.store->saveCompany();
  SalesDoc doc = testing::draftInvoice("Geheimbau GmbH");
  d.store->saveDoc(doc);
  return doc;
}

// The run functions capture nothing and get everything through the firm passed in, so the list can
// be static while each case works on a firm of its own.
struct Attack {
  std::string name;
  bool connected = true;
  std::function<Outcome(SealedFirm&)> run;
};

// Leaves the record's last change out of the laptop's next `answers` pull
// answers and numbers the rest anew, so that no number is missing.
void withholdFromLaptop(SealedFirm& f, const std::string& key, int answers) {
  // A copy, because the hook runs later, when the log may have grown and a reference into it would
  // no longer hold.
  const Json hidden = f.lastOf(key);
  // Shared, since the lambda is stored as a std::function and its call is const: the count can
  // still be lowered through the pointer, and copies of the function share it.
  auto left = std::make_shared<int>(answers);
  f.server.rules().editPull = [hidden, left](Json& answer, const std::string& email) {
    if (email != "kim@example.de" || *left <= 0) return;
    Json kept = Json::array();
    bool gone = false;
    for (Json c : answer["changes"]) {
      if (c["seq"] == hidden["seq"]) {
        gone = true;
        continue;
      }
      // Later changes move down by one. With changes 7, 8 and 9 and number 7 hidden, the laptop
      // gets 8 and 9 as 7 and 8, and last falls from 9 to 8, so the numbers alone show no gap.
      if (gone) c["seq"] = c["seq"].get<std::int64_t>() - 1;
      kept.push_back(std::move(c));
    }
    // An answer that did not contain the record passes unchanged and does not use up one of the
    // counted answers.
    if (!gone) return;
    --*left;
    answer["changes"] = kept;
    answer["last"] = answer["last"].get<std::int64_t>() - 1;
  };
}

// A's deletion of a contact, then a further change of A's that comes after it.
std::string deletedOnA(SealedFirm& f) {
  // The first round gives the laptop the contact. The deletion and "Kunde 2" are sent by the
  // office alone, so both are still ahead of the laptop, and a change remains in its answer when
  // the deletion is left out.
  const std::string id = f.a.addContact("Kunde").id;
  f.both();
  f.a.store->deleteContact(*f.a.store->contact(id));
  f.a.sync();
  f.a.addContact("Kunde 2");
  f.a.sync();
  return id;
}

// An encryption record of another key, as a forging server stores it.
void appendForeignKey(SealedFirm& f) {
  // Each call generates a new key, so the record is well formed but belongs to a key that neither
  // device holds.
  const FirmKey other = FirmKey::generate();
  f.append(Json{{"entity", "settings"},
                {"id", "e2e"},
                {"data", E2eSyncApi::settingsRecord(other)},
                {"device", "fremd"}});
}

// Only part of the note's text, looked up with noteWith(), so the words around it may change.
const std::string kForeign = "fremden Firmenschlüssel";

// Built at the first call and kept; the test walks through it in this order and numbers the firms
// by it.
const std::vector<Attack>& attacks() {
  static const std::vector<Attack> list = {
      {"ältere Fassung eines Kontakts", true,
       [](SealedFirm& f) {
         const std::string id = f.a.addContact("Kunde").id;
         f.both();
         // Copied before the city is set. Put in again below, this version without a city stands
         // in the log behind the one with "Bonn".
         const Json first = f.lastOf("contacts/" + id);
         ContactRecord c = *f.a.store->contact(id);
         c.city = "Bonn";
         f.a.store->saveContact(c);
         f.both();
         f.append(first);
         f.a.sync();
         auto notes = f.b.sync();
         for (Device* d : {&f.a, &f.b}) EXPECT_EQ(d->store->contact(id)->city, "Bonn");
         return Outcome{true, noteWith(notes, "Kontakt " + id + ": ältere Fassung")};
       }},
      {"wiederholte Fassung eines Kontakts", true,
       [](SealedFirm& f) {
         const std::string id = f.a.addContact("Kunde").id;
         f.both();
         // The laptop writes "Bonn", the office takes it in and then writes "Köln" over it. The
         // versions follow each other across two devices, so the repeated one comes from a
         // different device than the newest.
         ContactRecord c = *f.b.store->contact(id);
         c.city = "Bonn";
         f.b.store->saveContact(c);
         f.b.sync();
         f.a.sync();
         ContactRecord again = *f.a.store->contact(id);
         again.city = "Köln";
         f.a.store->saveContact(again);
         f.both();
         // The laptop's change once more, after the office's newer one.
         Json replay;
         // The device id picks the laptop's entry out of the three versions in the log; the other
         // two carry the office's id.
         for (const Json& change : f.log())
           if (change["id"] == id && change["device"] == f.b.store->session->deviceId)
             replay = change;
         f.append(replay);
         auto notes = f.a.sync();
         f.b.sync();
         for (Device* d : {&f.a, &f.b}) EXPECT_EQ(d->store->contact(id)->city, "Köln");
         return Outcome{true, noteWith(notes, "Kontakt " + id + ": ältere Fassung")};
       }},
      {"unversiegelte Löschung eines Kontakts", true,
       [](SealedFirm& f) {
         const std::string id = f.a.addContact("Kunde").id;
         f.both();
         // An entry with null data is a deletion. This one has no sealed part, so nothing shows
         // that a device of the firm wrote it, and both devices must keep the contact.
         f.append(Json{{"entity", "contacts"}, {"id", id}, {"data", nullptr}});
         f.both();
         for (Device* d : {&f.a, &f.b}) EXPECT_NE(d->store->contact(id), nullptr);
         return Outcome{true, f.b.store->syncError.value_or("")};
       }},
      {"unversiegelte Löschung eines Belegs", true,
       [](SealedFirm& f) {
         const std::string id = savedDraft(f.a).id;
         f.both();
         f.append(Json{{"entity", "documents"}, {"id", id}, {"data", nullptr}});
         f.both();
         for (Device* d : {&f.a, &f.b}) EXPECT_NE(d->store->doc(id), nullptr);
         return Outcome{true, f.b.store->syncError.value_or("")};
       }},
      {"geänderte lesbare Werte eines Entwurfs", true,
       [](SealedFirm& f) {
         // Only the readable values beside the sealed part are changed; the sealed part goes back
         // as the office wrote it. The draft must stay without number and closing date on both
         // devices.
         const std::string id = savedDraft(f.a).id;
         f.both();
         Json forged = f.lastOf("documents/" + id);
         forged["data"]["status"] = "paid";
         forged["data"]["number"] = "RE-FAKE-1";
         forged["data"]["finalizedAt"] = "2025-05-10T12:00:00.000";
         f.append(forged);
         f.both();
         for (Device* d : {&f.a, &f.b}) {
           EXPECT_FALSE(d->store->doc(id)->number);
           EXPECT_FALSE(d->store->doc(id)->finalizedAt);
           EXPECT_EQ(d->store->doc(id)->status, DocStatus::draft);
         }
         return Outcome{true, f.b.store->syncError.value_or("")};
       }},
      {"geänderter lesbarer Wert eines abgeschlossenen Belegs", true,
       [](SealedFirm& f) {
         // Here the document is really finalised as S-1 and open. One readable value, the status,
         // is raised to paid, and both devices must go on showing open.
         SalesDoc d = savedDraft(f.a);
         runTask(f.a.store->finalizeDocAsync(d));
         f.both();
         EXPECT_EQ(f.b.store->doc(d.id)->number, "S-1");
         Json forged = f.lastOf("documents/" + d.id);
         forged["data"]["status"] = "paid";
         f.append(forged);
         f.both();
         for (Device* dev : {&f.a, &f.b}) {
           EXPECT_EQ(dev->store->doc(d.id)->status, DocStatus::open);
           EXPECT_EQ(dev->store->doc(d.id)->number, "S-1");
         }
         return Outcome{true, f.b.store->syncError.value_or("")};
       }},
      {"Nummer, die kein Gerät angefordert hat", true,
       [](SealedFirm& f) {
         SalesDoc d = savedDraft(f.a);
         runTask(f.a.store->finalizeDocAsync(d));
         f.both();
         // The server's finalisation change once more, with another number.
         Json numbered;
         // The id is tested first, so value() is asked only of this document's entries; on null
         // data, as a deletion has, it would throw. Without a break the last match wins.
         for (const Json& c : f.log())
           if (c["id"] == d.id && c["data"].value("prepared", false)) numbered = c;
         EXPECT_FALSE(numbered.is_null());
         // Indexing a null Json would quietly create an object and append an entry without entity
         // or id. The failed expectation above already reports the case.
         if (numbered.is_null()) return Outcome{};
         numbered["data"]["number"] = "S-99";
         f.append(numbered);
         auto notes = f.a.sync();
         f.b.sync();
         for (Device* dev : {&f.a, &f.b}) EXPECT_EQ(dev->store->doc(d.id)->number, "S-1");
         return Outcome{true, noteWith(notes, "Nummer vom Server ohne Abschlussauftrag")};
       }},
      {"beschädigter versiegelter Teil, danach eine gute Fassung", true,
       [](SealedFirm& f) {
         const std::string id = f.a.addContact("Kunde 1").id;
         f.a.addContact("Kunde 2");
         f.both();
         ContactRecord c = *f.a.store->contact(id);
         c.city = "Bonn";
         f.a.store->saveContact(c);
         f.a.sync();
         std::string sealed = f.lastOf("contacts/" + id)["data"]["c"];
         // Replaces one character by one that surely differs: B if it is an A, otherwise A. The
         // sealed text must be longer than 20 characters.
         sealed[20] = sealed[20] == 'A' ? 'B' : 'A';
         // Written back in place, with its sequence number unchanged, so the laptop's next pull
         // meets the damaged version itself and not an additional one.
         f.lastOf("contacts/" + id)["data"]["c"] = sealed;
         f.b.sync();
         // One record set aside does not stop the laptop.
         for (const char* name : {"Kunde 3", "Kunde 4", "Kunde 5"}) f.a.addContact(name);
         f.both();
         // Two contacts from the start and three added after the damage. "Kunde 1" counts among
         // them in its earlier version, which is why its city is still empty.
         EXPECT_EQ(f.b.store->contacts.size(), 5u);
         EXPECT_EQ(f.b.store->contact(id)->city, "");
         const std::string message = f.b.store->syncError.value_or("");
         EXPECT_EQ(message, "1 Datensatz konnte nicht entschlüsselt werden: contacts/" + id + ": " +
                                kBroken);
         EXPECT_EQ(f.b.store->syncSetAside.size(), 1u);
         // The office's next version mends it.
         c.city = "Bonn-Beuel";
         f.a.store->saveContact(c);
         f.both();
         EXPECT_EQ(f.b.store->contact(id)->city, "Bonn-Beuel");
         EXPECT_FALSE(f.b.store->syncError);
         EXPECT_TRUE(f.b.store->syncSetAside.empty());
         return Outcome{true, message};
       }},
      {"verlorene Antwort auf eine Übertragung", true,
       [](SealedFirm& f) {
         std::vector<std::string> ids;
         for (int i = 0; i < 10; ++i)
           ids.push_back(f.a.addContact("Kunde " + std::to_string(i)).id);
         f.server.trouble(Trouble::brokenAnswer, "POST /api/v1/changes");
         f.a.sync();
         const std::string message = f.a.store->syncError.value_or("");
         // Without a readable answer nothing counts as sent, so all ten stay queued and go out
         // again in the next round. The log must then hold each of them once.
         EXPECT_EQ(f.a.store->pendingChanges(), 10);
         f.both();
         EXPECT_EQ(f.a.store->pendingChanges(), 0);
         for (const std::string& id : ids) EXPECT_EQ(f.timesIn("contacts/" + id), 1u) << id;
         EXPECT_EQ(f.b.store->contacts.size(), 10u);
         return Outcome{false, message};
       }},
      {"verlorene Antwort auf einen Abschluss", true,
       [](SealedFirm& f) {
         SalesDoc d = savedDraft(f.a);
         f.a.sync();
         f.server.trouble(Trouble::brokenAnswer, "POST /api/v1/finalize");
         std::string message;
         try {
           runTask(f.a.store->finalizeDocAsync(d));
         } catch (const ServerUnreachable& e) {
           message = e.what();
         }
         EXPECT_FALSE(message.empty());
         // The same document is ordered again after its answer was lost. One number given in all,
         // S-1, shows that the repeated order did not use up a second one.
         f.a.store->queueFinalize(d.id, true);
         f.both();
         EXPECT_EQ(f.server.rules().numbersGiven(), 1);
         for (Device* dev : {&f.a, &f.b}) EXPECT_EQ(dev->store->doc(d.id)->number, "S-1");
         return Outcome{false, message};
       }},
      {"withheld deletion", true,
       [](SealedFirm& f) {
         const std::string id = deletedOnA(f);
         // Only one answer is shortened. The contact must be gone after a single sync, so that
         // sync has to notice the omission and ask again by itself.
         withholdFromLaptop(f, "contacts/" + id, 1);
         auto notes = f.b.sync();
         EXPECT_EQ(f.b.store->contact(id), nullptr);
         EXPECT_FALSE(f.b.store->syncGapOffered);
         return Outcome{true, noteWith(notes, "Änderungen ausgelassen")};
       }},
      {"withheld deletion, not given again", true,
       [](SealedFirm& f) {
         const std::string id = deletedOnA(f);
         // Large enough to cover every answer of this case, so asking again does not help either.
         // The laptop must then take nothing, keep its position in the log and offer the full
         // comparison.
         withholdFromLaptop(f, "contacts/" + id, 1000);
         const std::int64_t before = f.b.store->session->lastSeq;
         auto notes = f.b.sync();
         f.b.sync();
         EXPECT_NE(f.b.store->contact(id), nullptr);  // nothing taken of the answers
         EXPECT_EQ(f.b.store->session->lastSeq, before);
         EXPECT_TRUE(f.b.store->syncGapOffered);
         const std::string message = f.b.store->syncError.value_or("");
         EXPECT_NE(message.find("Geräte können voneinander abweichen"), std::string::npos);
         // The server gives everything again; the full comparison takes it.
         f.server.rules().editPull = {};
         runTask(f.b.store->compareWithServer());
         EXPECT_EQ(f.b.store->contact(id), nullptr);
         EXPECT_FALSE(f.b.store->syncGapOffered);
         EXPECT_FALSE(f.b.store->syncError);
         return Outcome{true, noteWith(notes, "Änderungen ausgelassen") + " " + message};
       }},
      {"raised last", true,
       [](SealedFirm& f) {
         f.a.addContact("Kunde 1");
         f.a.sync();
         auto once = std::make_shared<bool>(true);
         // One answer claims five changes more than exist. If the laptop moved to that number, say
         // 15 instead of 10, the next three contacts, 11 to 13, would lie behind its position and
         // never be fetched.
         f.server.rules().editPull = [once](Json& answer, const std::string& email) {
           if (email != "kim@example.de" || !*once) return;
           *once = false;
           answer["last"] = answer["last"].get<std::int64_t>() + 5;
         };
         auto notes = f.b.sync();
         for (const char* name : {"Kunde 2", "Kunde 3", "Kunde 4"}) f.a.addContact(name);
         f.both();
         EXPECT_EQ(f.b.store->contacts.size(), 4u);
         EXPECT_EQ(f.b.store->session->lastSeq, f.server.rules().lastSeq());
         return Outcome{true, noteWith(notes, "Änderungen ausgelassen")};
       }},
      {"forged e2e record", true,
       [](SealedFirm& f) {
         // Read from the office's store before the foreign record arrives, to show below that
         // syncing left it as it was.
         const Json own = *f.a.store->_read("settings", "e2e");
         appendForeignKey(f);
         const std::string id = f.a.addContact("Kunde").id;
         auto notes = f.a.sync();
         // The foreign record must not hold up the work: the office's new contact is sent all the
         // same and reaches the laptop.
         EXPECT_FALSE(f.a.store->syncError);
         EXPECT_EQ(f.a.store->pendingChanges(), 0);
         auto laptop = f.b.sync();
         EXPECT_NE(f.b.store->contact(id), nullptr);
         EXPECT_NE(noteWith(laptop, kForeign), "");
         // Said once; the record held stays the firm's own.
         EXPECT_EQ(noteWith(f.a.sync(), kForeign), "");
         EXPECT_EQ(*f.a.store->_read("settings", "e2e"), own);
         EXPECT_NO_THROW(f.b.store->unlockE2eWithCode(*f.a.store->firmRecoveryCode()));
         return Outcome{true, noteWith(notes, kForeign)};
       }},
      {"forged e2e record, then the true one back", true,
       [](SealedFirm& f) {
         // The whole log entry this time, not just the record: it is appended again below, and its
         // data part is compared with the store at the end.
         const Json own = f.lastOf("settings/e2e");
         appendForeignKey(f);
         auto notes = f.a.sync();
         f.b.sync();
         f.append(own);
         const std::string id = f.a.addContact("Kunde").id;
         f.both();
         EXPECT_FALSE(f.a.store->syncError);
         EXPECT_FALSE(f.b.store->syncError);
         EXPECT_NE(f.b.store->contact(id), nullptr);
         // The remembered foreign record is cleared once the firm's own comes back. Otherwise the
         // next one would count as already reported and its note would be missing.
         EXPECT_EQ(f.a.store->_read("local", "e2eForeign"), std::nullopt);
         // A forged record again is said again.
         appendForeignKey(f);
         EXPECT_NE(noteWith(f.a.sync(), kForeign), "");
         EXPECT_NO_THROW(f.a.store->unlockE2eWithCode(*f.a.store->firmRecoveryCode()));
         // A forged copy stored before such records were refused: the firm's
         // own comes back from the log.
         f.a.store->database()->transaction([](mervask::MervaskTransaction& t) {
           textStore("settings")
               .record("e2e")
               .put(t, E2eSyncApi::settingsRecord(FirmKey::generate()));
         });
         f.a.sync();
         EXPECT_FALSE(f.a.store->syncError);
         EXPECT_EQ(*f.a.store->_read("settings", "e2e"), own["data"]);
         return Outcome{true, noteWith(notes, kForeign)};
       }},
      {"erste Verbindung des Inhabers mit Datensätzen", false,
       [](SealedFirm& f) {
         for (const char* name : {"Geheim Eins", "Geheim Zwei", "Geheim Drei"})
           f.a.addContact(name);
         // No mode is passed, so the choice stays open. Until it is made, a sync must send
         // nothing, not even queue the records that were there before.
         f.a.connect("chefin@example.de", std::nullopt);
         EXPECT_TRUE(f.a.store->syncChoicePending);
         auto notes = f.a.sync();
         EXPECT_TRUE(f.log().empty());
         EXPECT_EQ(f.a.store->pendingChanges(), 0);
         runTask(f.a.store->chooseSyncMode(SyncMode::endToEnd));
         EXPECT_FALSE(f.a.store->syncChoicePending);
         // All three names contain "Geheim", so one search through the server's data shows whether
         // any of them arrived readable.
         EXPECT_EQ(f.server.rules().dump().find("Geheim"), std::string::npos);
         f.b.connect("kim@example.de");
         f.b.store->unlockE2eWithCode(*f.a.store->firmRecoveryCode());
         f.both();
         EXPECT_EQ(f.b.store->contacts.size(), 3u);
         return Outcome{true, noteWith(notes, "Bitte zuerst wählen")};
       }},
  };
  return list;
}

TEST(SyncAttacks, EachEndsWithWhatTheFirmWroteAndAGermanMessage) {
  Json report = Json::array();
  std::size_t n = 0;
  for (const Attack& attack : attacks()) {
    SCOPED_TRACE(attack.name);
    // Every case gets a new firm, and the running number keeps the device names apart, such as
    // a-angriff-1 and a-angriff-2.
    SealedFirm firm("angriff-" + std::to_string(++n), attack.connected);
    Outcome o = attack.run(firm);
    // A last round, so that changes a case left on the way arrive before the devices are compared.
    firm.both();
    EXPECT_EQ(firm.a.store->pendingChanges(), 0);
    // The export is the owner's: the staff laptop is made one to compare.
    firm.server.rules().setRole("kim@example.de", "owner");
    // The laptop learns its new role only here, after the case has run, so the cases themselves
    // meet it with the rights of a member of staff.
    runTask(firm.b.store->refreshUser());
    const Json a = holdings(firm.a), b = holdings(firm.b);
    EXPECT_EQ(a, b);
    // Read as: if something was refused, there must be a message.
    EXPECT_TRUE(!o.refused || !o.message.empty());
    report.push_back(Json{{"attack", attack.name},
                          {"refused", o.refused},
                          {"message", o.message},
                          {"a", a},
                          {"b", b}});
  }
  // Written once after the loop. Failed expectations do not stop the loop, so their cases are in
  // the report too; an exception leaving a case would prevent the file.
  std::ofstream(testing::testOutDir("sync") / "attacks.json") << report.dump(1);
}

}  // namespace
}  // namespace korvane
