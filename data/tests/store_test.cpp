/*
 * Runs a Store against a real database file and compares what it holds in memory with what lies on
 * disk. A typical test writes through the store's methods or puts raw JSON records beside it,
 * reopens the database and then checks the cached lists, the raw records, the outbox entries and
 * the audit log together. The fixture keeps the current store and database in store_ and db_.
 * Loading replaces them, so tests carry ids or copies across a reopen. Refusals are checked twice:
 * the exception carries the expected German text, and neither the cache nor the file has changed.
 */
#include "data/src/store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "core/tests/support/test_paths.h"
#include "data/tests/store_fixture.h"
#include "mervask/src/io/database_factory_io.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
namespace mv = mervask;

using testing::day;

class StoreTest : public testing::StoreFixture {};

// Nobody signs in here, and the store still acts as owner. That is why later tests can write
// without calling signInAs first. Opening a new database must queue nothing for synchronisation,
// so the count of pending changes starts at 0.
TEST_F(StoreTest, FreshDatabaseGivesDefaultsAndOwnerRights) {
  Store& s = *store_;
  EXPECT_EQ(s.role(), Role::owner);
  EXPECT_TRUE(s.can(Permission::usersManage));
  EXPECT_FALSE(s.company().lockedUntil);
  EXPECT_TRUE(s.finalizeQueue.empty());
  EXPECT_EQ(s.pendingChanges(), 0);
  EXPECT_TRUE(s.unreadable.empty());
}

TEST_F(StoreTest, UnreadableRecordIsSkippedKeptAndReported) {
  ContactRecord good;
  good.name = "Alpha";
  putRaw("contacts", good.id, good.toJson());
  // The copy is valid except for the name, which becomes an array where a string is expected. Its
  // id matches the key it is stored under, so the name is what makes the record unreadable.
  Json bad = good.toJson();
  bad["id"] = "broken";
  bad["name"] = Json::array({1, 2});
  putRaw("contacts", "broken", bad);
  Store& s = reopen();

  ASSERT_EQ(s.contacts.size(), 1u);
  EXPECT_EQ(s.contacts[0].name, "Alpha");
  ASSERT_EQ(s.unreadable.size(), 1u);
  EXPECT_EQ(s.unreadable[0].store, "contacts");
  EXPECT_EQ(s.unreadable[0].key, "broken");
  ASSERT_EQ(problems_.size(), 1u);
  // The reported problem names the store and the record key joined by a slash, which is enough to
  // find the record in the file.
  EXPECT_NE(problems_[0].find("contacts/broken"), std::string::npos);

  // Later writes leave the unreadable record exactly as it was.
  ContactRecord other;
  other.name = "Beta";
  s.saveContact(other);
  reopen();
  // Compares the whole JSON value, so dropping or repairing a single field of the unreadable
  // record would be noticed.
  EXPECT_EQ(*stored("contacts", "broken"), bad);
}

TEST_F(StoreTest, UnreadableDocumentsLeaveTheOthersOneAfterAnother) {
  // Enough documents to be read in several parts side by side.
  std::vector<std::string> ids;
  // One transaction covers all 9000 records, so the file is filled in a single commit.
  db_->transaction([&](mv::MervaskTransaction& t) {
    for (int i = 0; i < 9000; ++i) {
      SalesDoc d = invoice();
      // Adding 100000 gives every id six digits, from doc-100000 to doc-108999. Sorting the keys
      // as text therefore gives the same order as counting, which the order check at the end
      // relies on.
      d.id = "doc-" + std::to_string(100000 + i);
      Json stored = d.toJson();
      // True for i = 1, 3001 and 6001, so three documents get a string where the array of lines
      // belongs and 8997 stay readable. The broken ones lie far apart, so that different parts of
      // a divided read each meet one.
      if (i % 3000 == 1)
        stored["lines"] = "kaputt";
      else
        ids.push_back(d.id);
      textStore("documents").record(d.id).put(t, stored);
    }
  });
  Store& s = reopen();
  ASSERT_EQ(s.docs.size(), ids.size());
  ASSERT_EQ(s.unreadable.size(), 3u);
  // The failures must be reported in key order whichever part finishes first: doc-100001,
  // doc-103001, doc-106001.
  EXPECT_EQ(s.unreadable[0].key, "doc-100001");
  EXPECT_EQ(s.unreadable[2].key, "doc-106001");
  std::vector<const SalesDoc*> at;
  for (const std::string& id : ids) {
    const SalesDoc* d = s.doc(id);
    ASSERT_NE(d, nullptr) << id;
    EXPECT_EQ(d->id, id);
    at.push_back(d);
  }
  // In one array, in the order of the file, without gaps.
  for (std::size_t i = 1; i < at.size(); ++i) ASSERT_EQ(at[i], at[i - 1] + 1) << i;
}

TEST_F(StoreTest, ListsAreSortedAndFoundByIdThroughTheIndex) {
  // The names are written in the order beta, Alpha, gamma, so the sorted result cannot simply be
  // the order of writing.
  for (const char* n : {"beta", "Alpha", "gamma"}) {
    ContactRecord c;
    c.name = n;
    c.number = "1";  // keeps the number proposal out of the way
    putRaw("contacts", c.id, c.toJson());
  }
  Store& s = reopen();
  ASSERT_EQ(s.contacts.size(), 3u);
  EXPECT_EQ(s.contacts[0].name, "Alpha");
  EXPECT_EQ(s.contacts[2].name, "gamma");
  // The loop takes references because the addresses are compared. The lookup must return the very
  // element of the sorted list; an index built before sorting, or one holding copies, would give
  // another address.
  for (auto& c : s.contacts) EXPECT_EQ(s.contact(c.id), &c);
  // A missing id is a normal input here: it gives a null pointer just like an unknown id, and
  // callers have to check for it.
  EXPECT_EQ(s.contact(std::nullopt), nullptr);
  EXPECT_EQ(s.contact("nobody"), nullptr);
}

TEST_F(StoreTest, RefusedChangeOfAFinalisedDocumentNeverReachesALaterSave) {
  SalesDoc d = invoice();
  // The returned reference is the instance the store itself caches, not a copy. The edits below
  // therefore change the store's own state before any save is asked for.
  SalesDoc& cached = store_->finalizeDoc(d);
  ASSERT_TRUE(cached.number);
  const Json before = *stored("documents", d.id);

  cached.lines[0].price = Decimal::parse("999");  // an editor changes the shared instance
  // The inner catch checks the text and throws again, so that EXPECT_THROW can still check the
  // type. Without the second throw the outer check would see no exception and fail.
  EXPECT_THROW(
      {
        try {
          store_->saveDoc(cached);
        } catch (const StateError& e) {
          EXPECT_STREQ(e.what(),
                       "Abgeschlossene Belege können nicht geändert werden (GoBD). Bitte "
                       "stornieren.");
          throw;
        }
      },
      StateError);
  // The refused save has to undo the edit in the cache. Otherwise the price of 999 would stay
  // there and go to disk with the next permitted write, such as the reminder below.
  EXPECT_EQ(cached.lines[0].price, Decimal::parse("50"));  // restored to what is stored

  // A reminder is a change that a finalised document still accepts. It goes through the same
  // cached instance, so it would carry along any leftover of the refused edit.
  store_->addReminder(cached, ReminderEntry{.level = 1, .date = day("2025-06-20")});
  Store& s = reopen();
  const SalesDoc* again = s.doc(d.id);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->lines[0].price, Decimal::parse("50"));
  EXPECT_EQ(again->reminders.size(), 1u);
  // Only the lines are compared with the earlier state, because the record as a whole now differs
  // by its reminder.
  EXPECT_EQ(stored("documents", d.id)->at("lines"), before.at("lines"));
}

// The permission check has to come before any other effect of saving. A successful save fills in
// the contact's number in the caller's object, so an empty number afterwards shows that the
// refusal came first.
TEST_F(StoreTest, PermissionRefusalNamesRoleAndChangesNothing) {
  signInAs(Role::taxAdvisor);
  ContactRecord c;
  c.name = "Neu";
  try {
    store_->saveContact(c);
    FAIL();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(),
                 "Keine Berechtigung: Kontakte bearbeiten (Rolle Steuerberater (nur lesen)).");
  }
  EXPECT_TRUE(store_->contacts.empty());
  EXPECT_TRUE(c.number.empty());

  // Tasks need a writing role too.
  ManualTask t;
  t.title = "Anrufen";
  EXPECT_THROW(store_->saveTask(t), StateError);
  EXPECT_TRUE(store_->tasks.empty());
  EXPECT_FALSE(stored("tasks", t.id));
  // A refused write must not leave an outbox entry either, or a change that never happened would
  // be sent to other devices.
  EXPECT_EQ(store_->pendingChanges(), 0);
}

TEST_F(StoreTest, TheUnencryptedExportOnlyForWhoMayChangeTheSettings) {
  for (Role role : {Role::accounting, Role::staff, Role::taxAdvisor}) {
    signInAs(role);
    // Asks the permission table instead of fixing the answer here, so a role that is later given
    // the right is skipped and does not fail the test.
    if (can(role, Permission::settingsWrite)) continue;
    try {
      (void)store_->exportAll();
      // ADD_FAILURE records the error and lets the loop go on to the next role, where FAIL would
      // leave the test at once.
      ADD_FAILURE() << name(role);
    } catch (const StateError& e) {
      EXPECT_EQ(std::string(e.what()), "Keine Berechtigung: Firmeneinstellungen ändern (Rolle " +
                                           std::string(label(role)) + ").");
    }
  }
  signInAs(Role::owner);
  EXPECT_EQ(Json::parse(store_->exportAll())["format"], "korvane-backup");
}

TEST_F(StoreTest, WritesWithASessionLeaveOutboxEntriesAndTheAuditUser) {
  signInAs(Role::staff);
  ContactRecord c;
  c.name = "Kunde";
  store_->saveContact(c);
  // An outbox key is the store name, a slash and the record key. A second write to the same record
  // therefore meets the same outbox key.
  auto entry = stored("outbox", "contacts/" + c.id);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->at("entity"), "contacts");
  // The entry carries the record's content under data, not just a reference to the record.
  EXPECT_EQ(entry->at("data").at("name"), "Kunde");
  auto audit = store_->auditFor(c.id);
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0].action, "angelegt");
  EXPECT_EQ(audit[0].user, "kim@example.de");
  // An id without audit entries gives an empty list and no error.
  EXPECT_TRUE(store_->auditFor("nothing").empty());
}

// A task written raw has no outbox entry. Signing in queues it and leaves a marker in the local
// store. The marker has to survive a restart: once the entry is gone, the next load must not queue
// the task a second time.
TEST_F(StoreTest, RequeueRunsOncePerDatabase) {
  ManualTask t;
  putRaw("tasks", t.id, t.toJson());
  signInAs(Role::owner);
  EXPECT_TRUE(stored("outbox", "tasks/" + t.id));
  EXPECT_TRUE(stored("local", "requeue-v1"));
  // Deletes the entry directly in the database, past the store, while the marker stays. If the
  // queueing ran again after the reopen, the pending count would be 1 and not 0.
  textStore("outbox").record("tasks/" + t.id).delete_(mv::DatabaseClient(*db_));
  reopen();
  EXPECT_EQ(store_->pendingChanges(), 0);
}

// The lock is tested against each way a payment can change: adding it, pushing it into the cached
// document, altering it, clearing the list and removing it by method. What counts is the date of
// the payment, compared with the last locked day, 30 April.
TEST_F(StoreTest, PaymentsInALockedPeriodAreRefusedEveryWay) {
  SalesDoc d = invoice();
  d.date = day("2025-04-10");
  SalesDoc& doc = store_->finalizeDoc(d);
  Payment early{.date = day("2025-04-12"), .amount = Decimal::parse("20")};
  store_->addPayment(doc, early);
  // The order matters: the invoice of 10 April and the payment of 12 April both lie in the period
  // being locked, so they have to be stored before the lock is set.
  store_->lockUntil(day("2025-04-30"));

  const std::string locked =
      "Der Zeitraum bis 30.04.2025 ist festgeschrieben (GoBD). Eine Zahlung mit Datum 15.04.2025 "
      "ist nicht mehr möglich.";
  try {
    store_->addPayment(doc, Payment{.date = day("2025-04-15"), .amount = Decimal::parse("5")});
    FAIL();
  } catch (const StateError& e) {
    EXPECT_EQ(e.what(), locked);
  }
  // The same payment slipped in through a plain save.
  doc.payments.push_back(Payment{.date = day("2025-04-15"), .amount = Decimal::parse("5")});
  EXPECT_THROW(store_->saveDoc(doc), StateError);
  // The pushed payment made two; the refused save brings the cached list back to the one that is
  // stored. Each attempt below starts from this restored state.
  EXPECT_EQ(doc.payments.size(), 1u);
  // Changing or removing the stored one.
  doc.payments[0].amount = Decimal::parse("21");
  EXPECT_THROW(store_->saveDoc(doc), StateError);
  doc.payments.clear();
  EXPECT_THROW(store_->saveDoc(doc), StateError);
  // The failed save before has put the cleared payment back into the document, so there is a
  // stored payment for this call to refuse.
  EXPECT_THROW(store_->removePayment(doc, early), StateError);
  ASSERT_EQ(doc.payments.size(), 1u);
  EXPECT_EQ(doc.payments[0].amount, Decimal::parse("20"));

  // The invoice itself is dated inside the locked period, yet a payment dated 2 May is accepted
  // because its own date lies after the lock.
  store_->addPayment(doc, Payment{.date = day("2025-05-02"), .amount = Decimal::parse("30")});
  Store& s = reopen();
  EXPECT_EQ(s.doc(d.id)->payments.size(), 2u);
  // Two payments of 20 and 30 make 50. The invoice has a net amount of 100, two units at 50, so it
  // stays partly paid.
  EXPECT_EQ(s.doc(d.id)->status, DocStatus::partiallyPaid);
}

// A number that is already taken must stop the finalising without using up anything. The test
// builds a document that holds exactly the number the store would draw next, then checks that the
// new document, the cached settings and the stored settings are as before.
TEST_F(StoreTest, FinalisingDrawsNumbersAndRefusesADuplicate) {
  SalesDoc a = invoice();
  SalesDoc& first = store_->finalizeDoc(a);
  ASSERT_TRUE(first.number);
  const Json companyBefore = store_->company().toJson();

  // Another device took the next number meanwhile.
  SalesDoc clash = invoice();
  // The clash has another type than the invoice finalised below. Both types draw from the same
  // numbers, so the duplicate has to be found across types.
  clash.type = DocType::finalInvoice;
  store_->saveDoc(clash);
  // Puts the counters back to their state after the first invoice, so that the probe below draws
  // the same number the store will draw.
  store_->company().nextNumbers = CompanySettings::fromJson(companyBefore).nextNumbers;
  SalesDoc probe = invoice();
  // Works on a copy of the settings. Finalising the probe moves the counter of the copy and leaves
  // the store's counter alone, which reveals the next number without using it.
  Books copy(CompanySettings(store_->company()));
  copy.finalize(probe);
  clash.number = probe.number;
  clash.finalizedAt = LocalDateTime::now();
  // Written past the store because finalizeDoc would assign a number of its own and advance the
  // counter. The reopen then brings the record into the cache.
  putRaw("documents", clash.id, clash.toJson());
  reopen();

  SalesDoc b = invoice();
  try {
    store_->finalizeDoc(b);
    FAIL();
  } catch (const StateError& e) {
    EXPECT_EQ(e.what(), "Die Belegnummer " + *probe.number +
                            " ist schon vergeben. Bitte den Nummernkreis in den Einstellungen "
                            "prüfen.");
  }
  // The failed attempt must hand the draft back without a number, or the caller would hold a
  // document that looks finalised but is not stored as such.
  EXPECT_FALSE(b.number);
  EXPECT_EQ(store_->company().toJson(), companyBefore);
  EXPECT_EQ(*stored("settings", "company"), companyBefore);
}

// Finalising a follow-up document marks where it came from: a quote becomes
// accepted or invoiced, an order confirmation invoiced once its invoice is final.
TEST_F(StoreTest, FinalisingAFollowUpMarksItsSource) {
  SalesDoc quote = invoice();
  quote.type = DocType::offer;
  const std::string quoteId = store_->finalizeDoc(quote).id;
  SalesDoc order = store_->doc(quoteId)->derive(DocType::orderConfirmation);
  store_->saveDoc(order);
  const std::string orderId = store_->finalizeDoc(order).id;
  // The finalised order confirmation marks the quote as accepted, while the order itself stays
  // open until an invoice derived from it is final.
  EXPECT_EQ(store_->doc(quoteId)->status, DocStatus::accepted);
  EXPECT_EQ(store_->doc(orderId)->status, DocStatus::open);
  SalesDoc bill = store_->doc(orderId)->derive(DocType::invoice);
  store_->saveDoc(bill);
  EXPECT_EQ(store_->doc(orderId)->status, DocStatus::open);  // a draft invoices nothing yet
  store_->finalizeDoc(*store_->doc(bill.id));
  EXPECT_EQ(store_->doc(orderId)->status, DocStatus::invoiced);
  // Reads the raw record, because a status changed just in the cache would be lost with the next
  // start.
  EXPECT_EQ(SalesDoc::fromJson(*stored("documents", orderId)).status, DocStatus::invoiced);
  // A delivery note invoices nothing.
  SalesDoc second = invoice();
  second.type = DocType::orderConfirmation;
  const std::string secondId = store_->finalizeDoc(second).id;
  SalesDoc note = store_->doc(secondId)->derive(DocType::deliveryNote);
  store_->saveDoc(note);
  store_->finalizeDoc(*store_->doc(note.id));
  // The note was derived and finalised in the same way as the invoice above, so the type of the
  // follow-up document alone decides whether its source is marked.
  EXPECT_EQ(store_->doc(secondId)->status, DocStatus::open);
}

TEST_F(StoreTest, CancellingAndDeletingDocuments) {
  SalesDoc draft = invoice();
  store_->saveDoc(draft);
  // Taken after the draft was saved and before the attempt to cancel. The comparison below shows
  // that the refused cancellation drew no document number.
  const Json companyBefore = store_->company().toJson();
  try {
    store_->cancelDoc(draft);
    FAIL();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(),
                 "Nur abgeschlossene Belege können storniert werden. Entwürfe einfach löschen.");
  }
  EXPECT_EQ(store_->company().toJson(), companyBefore);

  SalesDoc& final = store_->finalizeDoc(*store_->doc(draft.id));
  SalesDoc& storno = store_->cancelDoc(final);
  EXPECT_EQ(storno.type, DocType::cancellation);
  // The invoice is cancelled already, and a second cancellation would reverse the same amount
  // twice.
  EXPECT_THROW(store_->cancelDoc(*store_->doc(draft.id)), StateError);
  auto audit = store_->auditAll();  // newest first
  ASSERT_GE(audit.size(), 2u);
  // Cancelling logs the original first and the finalised cancellation document after it. Read from
  // the newest entry, the cancellation document therefore stands at 0 and the cancelled invoice at
  // 1.
  EXPECT_EQ(audit[0].action, "abgeschlossen");
  EXPECT_EQ(audit[0].entityId, storno.id);
  EXPECT_EQ(audit[1].action, "storniert");
  // A document that has been finalised does not count as a draft again after its cancellation, so
  // it cannot be deleted that way.
  EXPECT_THROW(store_->deleteDraft(*store_->doc(draft.id)), StateError);

  // A queued draft leaves the queue with its deletion; a contact with only
  // drafts may go, one with a finalised invoice may not.
  ContactRecord c;
  c.name = "Kunde";
  store_->saveContact(c);
  SalesDoc other = invoice();
  other.contactId = c.id;
  store_->saveDoc(other);
  // Queues the draft for finalising. Deleting it must also clear the queue, both in memory and in
  // the file, or a later run would look for a document that no longer exists.
  store_->queueFinalize(other.id, true);
  store_->deleteDraft(*store_->doc(other.id));
  EXPECT_TRUE(store_->finalizeQueue.empty());
  EXPECT_TRUE(reopen().finalizeQueue.empty());
  EXPECT_FALSE(store_->doc(other.id));
  SalesDoc billed = invoice();
  billed.contactId = c.id;
  store_->finalizeDoc(billed);
  // The draft deleted above no longer holds the contact back; the refusal comes from the finalised
  // invoice that still refers to it.
  EXPECT_THROW(store_->deleteContact(*store_->contact(c.id)), StateError);
  EXPECT_TRUE(store_->contact(c.id));
}

TEST_F(StoreTest, SavedCreditNoteSettlesTheInvoiceItCredits) {
  SalesDoc inv = invoice();
  SalesDoc& final = store_->finalizeDoc(inv);
  SalesDoc note = invoice();
  note.type = DocType::creditNote;
  // This link tells the store which invoice is credited. Both documents come from the same fixture
  // invoice, so their amounts are equal and nothing stays open.
  note.sourceDocId = final.id;
  SalesDoc& credit = store_->finalizeDoc(note);
  // Saving a finalised document again is accepted as long as nothing in it has changed, unlike the
  // edited price in the test of refused changes.
  store_->saveDoc(credit, "gespeichert");
  EXPECT_EQ(store_->doc(inv.id)->status, DocStatus::paid);
  auto audit = store_->auditFor(inv.id);
  EXPECT_EQ(audit.back().action, "Status nach Gutschrift " + *credit.number + ": paid");
  EXPECT_EQ(reopen().doc(inv.id)->status, DocStatus::paid);
}

// New contacts get the highest number of their range plus one, customers from 10000 and suppliers
// from 70000. The number also becomes the personal account on the matching side, while the other
// side stays empty. The method fills these fields in the caller's object.
TEST_F(StoreTest, ContactNumbersAndPersonalAccounts) {
  ContactRecord supplier;
  supplier.name = "Lieferant";
  supplier.role = ContactRole::supplier;
  store_->saveContact(supplier);
  EXPECT_EQ(supplier.number, "70000");
  EXPECT_EQ(supplier.creditorAccount, "70000");
  EXPECT_EQ(supplier.debtorAccount, "");

  ContactRecord c1;
  c1.name = "Kunde";
  store_->saveContact(c1);
  EXPECT_EQ(c1.number, "10000");
  EXPECT_EQ(c1.debtorAccount, "10000");
  EXPECT_EQ(c1.creditorAccount, "");
  ContactRecord c2;
  c2.name = "Zweiter";
  c2.number = "10007";
  store_->saveContact(c2);
  ContactRecord c3;
  c3.name = "Dritter";
  c3.role = ContactRole::both;
  store_->saveContact(c3);
  // Follows the number 10007 chosen by hand. The gap from 10001 to 10006 is not filled.
  EXPECT_EQ(c3.number, "10008");
  // A contact that is both customer and supplier needs an account on each side, although it has a
  // single number.
  EXPECT_FALSE(c3.debtorAccount.empty());
  EXPECT_FALSE(c3.creditorAccount.empty());

  struct Case {
    std::string debtor, creditor, message;
  };
  // The cases touch the edges of the ranges: 9999 lies one below the first debtor account and
  // 69999 one below the first creditor account. The account abc is no number at all, and 70000 is
  // valid but belongs to the supplier saved first.
  for (const Case& k : std::vector<Case>{
           {"9999", "", "Debitor 9999 liegt nicht im Bereich 10000–69999."},
           {"abc", "", "Debitor abc liegt nicht im Bereich 10000–69999."},
           {"", "69999", "Kreditor 69999 liegt nicht im Bereich 70000–99999."},
           {"", "70000", "Konto 70000 gehört schon zu Lieferant."},
       }) {
    ContactRecord x;
    x.name = "X";
    x.debtorAccount = k.debtor;
    x.creditorAccount = k.creditor;
    try {
      store_->saveContact(x);
      ADD_FAILURE() << k.message;
    } catch (const FormatError& e) {
      EXPECT_EQ(e.what(), k.message);
    }
  }
  // Two customers, one supplier and one contact with both roles. The four refused contacts must
  // appear neither in the cache nor in the file.
  EXPECT_EQ(store_->contacts.size(), 4u);
  EXPECT_EQ(reopen().contacts.size(), 4u);
}

TEST_F(StoreTest, ArticleNumbersFollowTheHighestNumber) {
  Article a;
  a.name = "Erster";
  store_->saveArticle(a);
  EXPECT_EQ(a.number, "1001");
  Article b;
  b.name = "Zweiter";
  store_->saveArticle(b);
  Article c;
  c.name = "Frei";
  // A number that is not purely numeric is kept as entered and plays no part in finding the
  // highest number.
  c.number = "A-7";
  store_->saveArticle(c);
  store_->deleteArticle(a);
  Article d;
  d.name = "Nach dem Löschen";
  store_->saveArticle(d);
  EXPECT_EQ(b.number, "1002");
  EXPECT_EQ(d.number, "1003");  // not the count plus 1000, which would repeat 1002
  // The argument is a reference into the very list it is removed from. The method has to take what
  // it needs from the article before erasing it, because the reference does not outlive the
  // removal.
  store_->deleteArticle(*store_->article(d.id));  // the cached instance itself
  EXPECT_FALSE(store_->article(d.id));
  EXPECT_EQ(reopen().articles.size(), 2u);
}

// The lock covers whole days and includes its last day. A new lock must end later than the present
// one: repeating 30 April is refused, leaves no audit entry, and so two entries remain.
TEST_F(StoreTest, PeriodLockMovesOnlyForwardAndLogsTheDays) {
  EXPECT_FALSE(store_->applyAutoLock(day("2025-06-15")));  // no automatic lock day
  // Has a time of day, which the log leaves out: the entry shows just 31.03.2025.
  store_->lockUntil(LocalDateTime(Date::parse("2025-03-31"), 15, 30));
  store_->lockUntil(day("2025-04-30"));
  try {
    store_->lockUntil(day("2025-04-30"));
    FAIL();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(),
                 "Festschreibung kann nur vorwärts verschoben werden (bisher bis 30.04.2025).");
  }
  auto audit = store_->auditFor("company");
  ASSERT_EQ(audit.size(), 2u);
  EXPECT_EQ(audit[0].detail, "bis 31.03.2025");
  EXPECT_EQ(audit[1].detail, "bis 30.04.2025 (vorher bis 31.03.2025)");

  // Saving settings loaded before the lock keeps the lock.
  store_->company().lockedUntil.reset();
  store_->saveCompany();
  EXPECT_EQ(reopen().company().lockedUntil->date(), Date::parse("2025-04-30"));
  // At 23:00 on the last locked day an entry is still refused, while midnight of the following day
  // is open. The comparison therefore has to work on the day and not on the exact time.
  EXPECT_THROW(store_->_requireOpen(LocalDateTime(Date::parse("2025-04-30"), 23), "Eine Buchung"),
               StateError);
  EXPECT_NO_THROW(store_->_requireOpen(day("2025-05-01"), "Eine Buchung"));
}

TEST_F(StoreTest, RecurringPlansWriteEachDocumentWithTheAdvancedPlan) {
  RecurringPlan plan;
  plan.name = "Wartung";
  plan.template_ = invoice();
  // Due for 70 months.
  Date start = Date::today().addMonths(-69);
  start.day = 1;
  plan.nextDate = LocalDateTime(start);
  store_->savePlan(plan);

  int nested = -1;
  auto created = store_->generateDuePlans([&](const RecurringPlan&, const SalesDoc&) {
    // The callback runs while the outer call is still at work. The check for a negative value lets
    // the nested call happen once, with the first document, when many dates are still due and a
    // second run would have something to create.
    if (nested < 0) nested = static_cast<int>(store_->generateDuePlans().size());
  });
  // One run stops at 60 documents although 70 are due. The rest follows in the next run after the
  // reopen: 60 and 10 make 70, and the run after that finds nothing.
  EXPECT_EQ(created.size(), 60u);
  EXPECT_EQ(nested, 0);  // a second run inside the first creates nothing

  Store& s = reopen();
  EXPECT_EQ(s.docs.size(), 60u);
  ASSERT_EQ(s.plans.size(), 1u);
  // The plan is stored with the documents it has created and with its next date moved on. If the
  // file held the documents without the advanced plan, the run after the reopen would create the
  // same months again.
  EXPECT_EQ(s.plans[0].createdDocIds.size(), 60u);
  EXPECT_EQ(s.generateDuePlans().size(), 10u);
  EXPECT_TRUE(s.generateDuePlans().empty());
  EXPECT_EQ(reopen().docs.size(), 70u);
}

TEST_F(StoreTest, AttachmentsAreStoredSizedAndLockedWithTheirDocument) {
  SalesDoc d = invoice();
  store_->saveDoc(d);
  struct Case {
    std::string name;
    std::size_t bytes;
    std::string mime, detail;
  };
  // Sizes are rounded up to whole KB: 1 byte shows as 1 KB and 2049 bytes, just over two, as 3 KB,
  // while 0 stays 0. The file ending decides the type regardless of upper or lower case, and a
  // name without an ending gets the general binary type.
  for (const Case& k : std::vector<Case>{
           {"Plan.PDF", 1, "application/pdf", "Plan.PDF (1 KB)"},
           {"leer", 0, "application/octet-stream", "leer (0 KB)"},
           {"foto.jpeg", 2049, "image/jpeg", "foto.jpeg (3 KB)"},
       }) {
    Attachment a = store_->addAttachment("doc", d.id, k.name, std::string(k.bytes, 'x'));
    EXPECT_EQ(a.mime, k.mime);
    EXPECT_EQ(store_->auditFor(d.id).back().detail, k.detail);
    // An empty file still yields a value, an empty string. No value at all means that the
    // attachment is gone, as the check after the deletion shows.
    EXPECT_EQ(store_->attachmentBytes(a)->size(), k.bytes);
  }
  auto list = store_->attachments("doc", d.id);
  ASSERT_EQ(list.size(), 3u);
  store_->deleteAttachment(list[0]);  // a draft's attachment may go
  EXPECT_FALSE(store_->attachmentBytes(list[0]));

  store_->finalizeDoc(*store_->doc(d.id));
  // The attachment was as free to go as the first one until its document was finalised; from then
  // on it is kept with the document.
  EXPECT_THROW(store_->deleteAttachment(list[1]), StateError);
  EXPECT_TRUE(store_->attachmentBytes(list[1]));
}

TEST_F(StoreTest, DatevUploadsKeepTheLatestMarkAndSkipUnreadableTimes) {
  store_->markDatevUploaded("expense", "e1", "a.zip", "stb@example.de", "Upload Mail (SMTP)");
  store_->markDatevUploaded("expense", "e1", "b.zip", "stb@example.de", "Upload Mail (Outlook)");
  // The time is a word that cannot be parsed. This mark has to be left out without spoiling the
  // whole list, so one entry remains.
  putRaw("files", "datev-doc-x-1",
         Json{{"datevUpload", true}, {"kind", "doc"}, {"refId", "x"}, {"at", "gestern"}});
  auto marks = store_->datevUploads();
  ASSERT_EQ(marks.size(), 1u);
  // The marks are keyed by kind and reference id. Both uploads share one key, and the later one
  // wins.
  EXPECT_EQ(marks.at("expense/e1").via, "Upload Mail (Outlook)");
}

TEST_F(StoreTest, MailSettingsAreSharedOnceConfigured) {
  store_->saveUi();
  EXPECT_FALSE(stored("settings", "mail"));  // nothing to share yet
  store_->ui.smtpHost = "smtp.example.de";
  store_->ui.smtpUser = "buero";
  store_->saveUi();
  auto shared = stored("settings", "mail");
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->at("smtpHost"), "smtp.example.de");
  // The shared record is meant for other devices, so the password stays out of it.
  EXPECT_FALSE(shared->contains("password"));
  EXPECT_EQ(reopen().ui.smtpUser, "buero");

  signInAs(Role::staff);
  store_->ui.smtpHost = "anders.example.de";
  // The role may not change the firm's settings. Saving its own preferences still succeeds; just
  // the shared part is left as it was.
  EXPECT_NO_THROW(store_->saveUi());
  EXPECT_EQ(stored("settings", "mail")->at("smtpHost"), "smtp.example.de");
  // Preferences belong to the device and are not queued for synchronisation, even though a session
  // is active.
  EXPECT_FALSE(stored("outbox", "local/ui"));
}

TEST_F(StoreTest, SharedMailSettingsNeverReuseThePasswordOrLowerTheSecurity) {
  MemoryCredentialStore secrets;
  // Loads the same file again with a credential store attached. The open store is closed first,
  // since the file is about to be opened anew.
  auto load = [&] {
    closeStore();
    db_ = factory_.openDatabase(path_.string());
    store_ = Store::_load(db_, {}, &secrets);
  };
  store_->ui.smtpHost = "smtp.example.de";
  store_->ui.smtpUser = "buero";
  store_->ui.smtpSecurity = "ssl";
  store_->saveUi();
  secrets.write("korvane.smtp.password", "geheim");

  load();  // the same settings come back: the password stays
  EXPECT_EQ(secrets.read("korvane.smtp.password"), "geheim");

  Json shared = *stored("settings", "mail");
  shared["smtpSecurity"] = "none";
  putRaw("settings", "mail", shared);
  load();
  // The shared record asks for no encryption at an unchanged host. The device keeps its stricter
  // setting, because a shared change must not cause the password to be sent in the clear.
  EXPECT_EQ(store_->ui.smtpSecurity, "ssl");
  EXPECT_EQ(secrets.read("korvane.smtp.password"), "geheim");

  shared["smtpHost"] = "mail.fremd.example";
  putRaw("settings", "mail", shared);
  load();
  // A different host is taken over from the shared record, but the password was entered for the
  // old one. Keeping it would hand it to the new server at the next login.
  EXPECT_EQ(store_->ui.smtpHost, "mail.fremd.example");
  EXPECT_FALSE(secrets.read("korvane.smtp.password"));  // asked again for the new host
}

TEST_F(StoreTest, BudgetPlansLoadByYearAndARefusedSaveKeepsTheStoredPlan) {
  const BudgetPlan plan{.year = 2025,
                        .values = {{BwaGroup::personnel, std::vector<Decimal>(12, Decimal(900))},
                                   {BwaGroup::revenue, std::vector<Decimal>(12, Decimal(5000))}}};
  store_->saveBudget(plan);
  EXPECT_EQ(*stored("settings", "plan-2025"), plan.toJson());
  auto audit = store_->auditFor("plan-2025");
  ASSERT_EQ(audit.size(), 1u);
  // A plan is logged under the entity company, while its own record key serves as the entity id.
  // That is why the lookup above asks for plan-2025.
  EXPECT_EQ(audit[0].entity, "company");
  EXPECT_EQ(audit[0].action, "Jahresplan gespeichert");
  EXPECT_EQ(audit[0].detail, "2025");

  // The year is a string here and not a number, so the plan cannot be read. It is reported by its
  // key and left in the file while the plan for 2025 loads normally.
  const Json broken{{"year", "2024"}};
  putRaw("settings", "plan-2024", broken);
  Store& s = reopen();
  ASSERT_EQ(s.budgets.size(), 1u);
  EXPECT_EQ(s.budgets.at(2025).toJson(), plan.toJson());
  ASSERT_EQ(s.unreadable.size(), 1u);
  EXPECT_EQ(s.unreadable[0].key, "plan-2024");
  EXPECT_EQ(*stored("settings", "plan-2024"), broken);

  signInAs(Role::staff);  // may not plan finances
  // Edits a copy, so the unchanged cached plan afterwards shows that the refused save did not put
  // the new values into the cache before checking the right.
  BudgetPlan changed = store_->budgets.at(2025);
  changed.values[0].second[0] = Decimal(1);
  try {
    store_->saveBudget(changed);
    FAIL();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(),
                 "Keine Berechtigung: Ausgaben, Bank, Kasse bearbeiten (Rolle Mitarbeiter).");
  }
  EXPECT_EQ(store_->budgets.at(2025).toJson(), plan.toJson());
  EXPECT_EQ(*stored("settings", "plan-2025"), plan.toJson());
  EXPECT_EQ(store_->pendingChanges(), 0);
}

TEST_F(StoreTest, StaffCalculatorFollowsTheFirmsState) {
  EXPECT_EQ(store_->staff().state, "Nordrhein-Westfalen");
  store_->company().state = "Bayern";
  store_->saveCompany();
  // The reopened store has to derive the calculator from the saved settings; the default checked
  // above must not win over the stored state.
  EXPECT_EQ(reopen().staff().state, "Bayern");
}

// One save gives one audit entry that joins the changed settings with semicolons, each with its
// old and new value. The logo is the exception: the entry says that it changed but leaves out the
// encoded image, which would bloat the log.
TEST_F(StoreTest, SavingTheSettingsLogsEveryChangedSettingInOneEntry) {
  store_->saveCompany();  // a stored version to compare with
  store_->company().smallBusiness = true;
  store_->company().name = "Muster & Söhne";
  store_->company().logoBase64 = "iVBORw0KGgo=";
  store_->saveCompany();
  auto audit = store_->auditFor("company");
  ASSERT_FALSE(audit.empty());
  const AuditEntry& last = audit.back();
  EXPECT_EQ(last.action, "geändert");
  EXPECT_NE(last.detail.find("Kleinunternehmer: false → true"), std::string::npos) << last.detail;
  EXPECT_NE(last.detail.find("; Logo geändert"), std::string::npos) << last.detail;
  EXPECT_NE(last.detail.find(" → Muster & Söhne"), std::string::npos) << last.detail;
  EXPECT_EQ(last.detail.find("iVBOR"), std::string::npos);
}

TEST_F(StoreTest, ApiTokenIsKeptInTheCredentialStoreAndNeverInTheFile) {
  MemoryCredentialStore secrets;
  std::vector<std::string> notes;
  auto load = [&] {
    closeStore();
    db_ = factory_.openDatabase(path_.string());
    store_ = Store::_load(
        db_, [&](const std::string& line) { notes.push_back(line); }, &secrets);
  };
  load();
  store_->ui.apiEnabled = true;
  store_->ui.apiToken = "tok-7f3a9c-neu";
  store_->saveUi();
  EXPECT_EQ(secrets.entries.at(UiPrefs::kApiTokenEntry), "tok-7f3a9c-neu");
  EXPECT_FALSE(stored("local", "ui")->contains("apiToken"));
  // Searches the file itself and not just the record. A token written once and then removed from
  // the record could still stand in older bytes of the file.
  EXPECT_FALSE(fileHolds("tok-7f3a9c-neu"));
  load();
  EXPECT_EQ(store_->ui.apiToken, "tok-7f3a9c-neu");

  // An older version kept the token in the record.
  Json older = store_->ui.toJson();
  older["apiToken"] = "alt-4711-token";
  putRaw("local", "ui", older);
  // Shows that the search does find a token stored in the record. Without this, the negative
  // checks around it would prove nothing.
  ASSERT_TRUE(fileHolds("alt-4711-token"));
  load();
  // Loading moves the token over in one step: it is taken from the record, written to the
  // credential store, and removed from the record and from the file.
  EXPECT_EQ(store_->ui.apiToken, "alt-4711-token");
  EXPECT_TRUE(store_->ui.apiEnabled);
  EXPECT_EQ(secrets.entries.at(UiPrefs::kApiTokenEntry), "alt-4711-token");
  EXPECT_FALSE(stored("local", "ui")->contains("apiToken"));
  EXPECT_FALSE(fileHolds("alt-4711-token"));
  // A further load finds the token in the credential store alone, which shows that the move is
  // complete and does not depend on the old record.
  load();
  EXPECT_EQ(store_->ui.apiToken, "alt-4711-token");

  // A credential store that cannot be read at start: the token is neither
  // taken for none nor removed by a later save.
  secrets.readFailure = "Schlüsselbund gesperrt";
  notes.clear();
  load();
  EXPECT_TRUE(store_->unreadable.empty());
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("Schlüsselbund gesperrt"), std::string::npos);
  secrets.readFailure.reset();
  store_->ui.themeMode = "dark";
  // The token in memory is empty because it could not be read, not because the user cleared it.
  // This save has to keep the two apart, or changing a colour would delete a token that still
  // exists.
  store_->saveUi();
  EXPECT_EQ(secrets.entries.at(UiPrefs::kApiTokenEntry), "alt-4711-token");
  store_->ui.apiToken = "tok-neu-gesetzt";
  store_->saveUi();
  EXPECT_EQ(secrets.entries.at(UiPrefs::kApiTokenEntry), "tok-neu-gesetzt");
  // By now the store knows the token, since it was set and saved above. Clearing it is therefore a
  // real change and removes the entry.
  store_->ui.apiToken.clear();  // switched off on purpose
  store_->saveUi();
  EXPECT_FALSE(secrets.entries.count(UiPrefs::kApiTokenEntry));
}

// A device without a keyring: every call of the credential store fails.
struct NoKeyring : CredentialStore {
  // Counts the calls before they fail, so a test can tell whether the store asked at all. The
  // exception alone would not show that, because the store may catch it.
  int calls = 0;
  std::optional<std::string> read(const std::string&) override { return fail(); }
  void write(const std::string&, const std::string&) override { fail(); }
  void remove(const std::string&) override { fail(); }
  // Has a return type only so that read can pass it on; it leaves by throwing each time.
  std::optional<std::string> fail() {
    ++calls;
    throw std::runtime_error("Kein Schlüsselbund auf diesem Gerät.");
  }
};

TEST_F(StoreTest, PreferencesWithoutSecretsNeverTouchTheCredentialStore) {
  NoKeyring secrets;
  auto load = [&] {
    closeStore();
    db_ = factory_.openDatabase(path_.string());
    store_ = Store::_load(
        db_, [](const std::string&) {}, &secrets);
  };
  // The first start: no preferences stored yet.
  load();
  store_->ui.themeMode = "dark";
  EXPECT_NO_THROW(store_->saveUi());
  store_->ui.accent = 0xFFF26B3A;
  EXPECT_NO_THROW(store_->saveUi());
  // Neither the first load, without a preferences record, nor two saves without a token may call
  // the credential store.
  EXPECT_EQ(secrets.calls, 0);
  EXPECT_EQ(stored("local", "ui")->value("themeMode", ""), "dark");
  // A later start could not read the token; colours are still saved.
  load();
  // The load itself may have asked for the token. The count is taken here so that the check below
  // covers the save alone.
  const int atStart = secrets.calls;
  store_->ui.themeMode = "light";
  EXPECT_NO_THROW(store_->saveUi());
  EXPECT_EQ(secrets.calls, atStart);
  // A token does need the store. The save did not fail: what was changed with
  // the token is saved, the token never in the record, and the user is told
  // once (a note) that the token is not kept, not at every save after.
  store_->ui.apiToken = "tok-neu";
  store_->ui.backupLast = "2027-01-01T04:52:05";
  EXPECT_NO_THROW(store_->saveUi());
  EXPECT_EQ(stored("local", "ui")->value("backupLast", ""), "2027-01-01T04:52:05");
  // Searches the complete text of the record, so the token would be found under any field name.
  EXPECT_EQ(stored("local", "ui")->dump().find("tok-neu"), std::string::npos);
  EXPECT_EQ(store_->syncNotes, std::vector<std::string>{std::string(Store::kApiTokenNotKept)});
  const int afterToken = secrets.calls;
  store_->ui.themeMode = "dark";
  EXPECT_NO_THROW(store_->saveUi());
  EXPECT_EQ(stored("local", "ui")->value("themeMode", ""), "dark");
  EXPECT_EQ(store_->syncNotes.size(), 1u);
  EXPECT_EQ(secrets.calls, afterToken);  // the same token is not offered again
  store_->ui.apiToken = "tok-anders";
  EXPECT_NO_THROW(store_->saveUi());
  // Another token is refused by the same missing keyring. The note was given already and is not
  // repeated, and the save still succeeds.
  EXPECT_EQ(store_->syncNotes.size(), 1u);
}

// A full disk without a keyring: the save fails, and says it is the disk.
TEST(StoreWithoutKeyring, AFullDiskSaysSo) {
  const auto dir = testing::testOutDir("store") / "FullDiskNoKeyring";
  // Clears what an earlier run may have left, so the store starts with a new database.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // Declared before the factory and the store, which use it. Locals are destroyed in reverse
  // order, so the disk outlives both.
  testing::FlakyFileSystem disk;
  mervask::DatabaseFactoryIo factory(disk);
  NoKeyring secrets;
  auto store = Store::_load(factory.openDatabase((dir / "korvane.db").string()),
                            [](const std::string&) {}, &secrets);
  store->ui.apiToken = "tok-voll";
  // Switched on after loading, so that the failure hits saveUi and not the opening of the
  // database.
  disk.failWrites = true;
  try {
    store->saveUi();
    ADD_FAILURE() << "gespeichert";
  } catch (const mervask::DatabaseException& e) {
    EXPECT_TRUE(e.message().starts_with("Kein Speicherplatz mehr auf dem Datenträger"))
        << e.message();
  }
  // The note about a token that is not kept would mislead here: nothing was saved at all, and the
  // exception already gives the real cause.
  EXPECT_TRUE(store->syncNotes.empty());
  disk.failWrites = false;
  store->close();
}

// The first lookup builds an index over the log, and later writes must extend it. Entries from
// before and after that moment have to come back in one order, and an entry whose transaction
// failed must not remain in the index although it was logged.
TEST_F(StoreTest, AuditLookupsKeepTheirOrderAcrossTheIndex) {
  store_->_log("document", "d1", "angelegt", "vor dem Index");
  store_->_log("document", "d2", "angelegt", "");
  EXPECT_TRUE(store_->auditFor("d3").empty());  // builds the index
  store_->_log("document", "d1", "geändert", "nach dem Index");
  // A write rolled back leaves nothing to find.
  EXPECT_THROW(db_->transaction([&](mv::MervaskTransaction& t) {
    // Logs through the transaction's client, so the entry belongs to the transaction and
    // disappears when the exception rolls it back.
    store_->_log("document", "d1", "verworfen", "", mv::DatabaseClient(t));
    throw std::runtime_error("Abbruch");
  }),
               std::runtime_error);
  store_->_log("document", "d1", "gelöscht", "");

  std::vector<std::string> actions;
  for (const auto& e : store_->auditFor("d1")) actions.push_back(e.action);
  EXPECT_EQ(actions, (std::vector<std::string>{"angelegt", "geändert", "gelöscht"}));
  EXPECT_EQ(store_->auditFor("d2").size(), 1u);
  // Three entries for d1 and one for d2; the rolled back entry is missing here too.
  EXPECT_EQ(store_->auditAll().size(), 4u);
  // After the reopen the index is built from the file alone and must give the same result as the
  // one kept up to date.
  EXPECT_EQ(reopen().auditFor("d1").size(), 3u);
}

TEST_F(StoreTest, AttachmentLookupsFollowEveryWriteThroughTheIndex) {
  SalesDoc d = invoice();
  store_->saveDoc(d);
  Attachment first = store_->addAttachment("doc", d.id, "a.pdf", "1");
  EXPECT_EQ(store_->attachments("doc", d.id).size(), 1u);  // builds the index
  Attachment second = store_->addAttachment("doc", d.id, "b.pdf", "2");
  store_->addAttachment("doc", "anderer", "c.pdf", "3");
  Attachment lost = first;
  lost.id = "verworfen";
  EXPECT_THROW(db_->transaction([&](mv::MervaskTransaction& t) {
    // Writes an attachment record for the same document inside a transaction that fails. If the
    // index took it in before the commit, the list below would show a.pdf twice.
    store_->_put("files", "att-" + lost.id, lost.toJson(), mv::DatabaseClient(t));
    throw std::runtime_error("Abbruch");
  }),
               std::runtime_error);
  // Moved to another owner by a later write.
  Attachment moved = store_->addAttachment("doc", d.id, "d.pdf", "4");
  moved.ownerId = "anderer";
  // Takes the stored record and changes just the owner id, so the other fields keep their stored
  // values. The index must drop the attachment from the old owner and add it to the new one.
  Json movedRecord = *stored("files", "att-" + moved.id);
  movedRecord["ownerId"] = "anderer";
  store_->_put("files", "att-" + moved.id, movedRecord);

  auto names = [&](const std::string& owner, const std::string& ownerId) {
    std::vector<std::string> out;
    for (const auto& a : store_->attachments(owner, ownerId)) out.push_back(a.name);
    return out;
  };
  EXPECT_EQ(names("doc", d.id), (std::vector<std::string>{"a.pdf", "b.pdf"}));
  EXPECT_EQ(names("doc", "anderer"), (std::vector<std::string>{"c.pdf", "d.pdf"}));
  store_->deleteAttachment(second);
  EXPECT_EQ(names("doc", d.id), std::vector<std::string>{"a.pdf"});
  // The kind of owner is part of the lookup, so the same id under another kind finds nothing.
  EXPECT_TRUE(names("sheet", d.id).empty());
  reopen();
  EXPECT_EQ(names("doc", d.id), std::vector<std::string>{"a.pdf"});
  EXPECT_EQ(names("doc", "anderer"), (std::vector<std::string>{"c.pdf", "d.pdf"}));
}

TEST_F(StoreTest, BooksFollowEachDocumentWriteWithTheSameFigures) {
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    SalesDoc d = invoice();
    // The prices are 100, 200 and 300. Each invoice bills two units, so the net amounts are 200,
    // 400 and 600.
    d.lines[0].price = Decimal(100 * (i + 1));
    ids.push_back(store_->saveDoc(d).id);
  }
  // The reference is kept across the writes below. The store has to bring this same object up to
  // date, since the test goes on reading figures from it.
  Books& books = store_->books();
  EXPECT_EQ(books.netOf(*store_->doc(ids[1])), Decimal(400));

  SalesDoc changed = *store_->doc(ids[1]);
  changed.lines[0].price = Decimal(7);
  store_->saveDoc(changed);
  // Two units at 7 give 14, so the amount of 400 worked out before may not be reused. The
  // neighbouring invoice keeps its 600.
  EXPECT_EQ(books.netOf(*store_->doc(ids[1])), Decimal(14));
  EXPECT_EQ(books.netOf(*store_->doc(ids[2])), Decimal(600));
  // Removing the first document moves the others forward. Figures tied to a position instead of a
  // document would now belong to the wrong invoice.
  store_->deleteDraft(*store_->doc(ids[0]));
  SalesDoc extra = invoice();
  store_->saveDoc(extra);
  ids.push_back(extra.id);
  // The expected order is now the second, the third and the extra document, which is what books
  // built after a reopen must give.
  ids.erase(ids.begin());

  // The same list, in the same order and state, as books built anew.
  std::vector<Json> cached, fresh;
  for (const auto& d : store_->books().documents()) cached.push_back(d.toJson());
  for (const auto& d : reopen().books().documents()) fresh.push_back(d.toJson());
  EXPECT_EQ(cached, fresh);
  ASSERT_EQ(fresh.size(), 3u);
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(fresh[i].at("id"), ids[i]);
}

TEST_F(StoreTest, DocumentSearchTextsFollowEveryChangeOfACachedDocument) {
  BooksFigures figures(store_->books());
  // Collects the pointers anew on each call, because saving and deleting change the list of
  // documents. The search texts come from the store, so a text that is out of date would show up
  // as a wrong count.
  auto found = [&](const char* words) {
    DocList all;
    for (const SalesDoc& d : store_->docs) all.push_back(&d);
    DocQuery q{.types = {DocType::invoice}, .text = words};
    return q.apply(figures, all, LocalDateTime::now(), store_->docSearchTexts()).size();
  };
  SalesDoc d = invoice();
  SalesDoc& cached = store_->saveDoc(d);
  EXPECT_EQ(found("bau gmbh fliesen"), 1u);
  cached.buyerName = "Schmidt";
  store_->saveDoc(cached);
  EXPECT_EQ(found("bau gmbh"), 0u);
  EXPECT_EQ(found("schmidt"), 1u);

  SalesDoc& final = store_->finalizeDoc(cached);
  final.buyerName = "Verboten";  // an editor at work on the cached instance
  // Nothing has been saved yet. The edit already counts because the search must reflect the cached
  // document as it stands, not as it was at the last save.
  EXPECT_EQ(found("verboten"), 1u);
  EXPECT_THROW(store_->saveDoc(final), StateError);
  // The refused save restores the buyer's name, and the search text has to follow that change as
  // well, although no write took place.
  EXPECT_EQ(found("verboten"), 0u);
  EXPECT_EQ(found("schmidt"), 1u);

  SalesDoc other = invoice();
  other.buyerName = "Entwurf Meier";
  store_->saveDoc(other);
  EXPECT_EQ(found("meier"), 1u);
  store_->deleteDraft(*store_->doc(other.id));
  EXPECT_EQ(found("meier"), 0u);
}

TEST_F(StoreTest, UnreadableCompanySettingsAreNeverReplacedByNumberingOrCancelling) {
  SalesDoc first = invoice();
  const std::string finalId = store_->finalizeDoc(first).id;
  // Both the name and the number counters have the wrong type. The store runs on defaults in the
  // meantime, and writing those back would destroy the real counters and could hand out used
  // numbers again.
  const Json broken{{"name", Json::array({1, 2})}, {"nextNumbers", "kaputt"}};
  putRaw("settings", "company", broken);
  RecurringPlan plan;
  plan.name = "Wartung";
  plan.template_ = invoice();
  // The plan asks for finalised invoices, which is impossible while the number counters cannot be
  // read. The run at the end must fall back to a draft.
  plan.autoFinalize = true;
  plan.nextDate = LocalDateTime(Date::today());
  putRaw("recurring", plan.id, plan.toJson());
  Store& s = reopen();
  ASSERT_EQ(s.unreadable.size(), 1u);
  EXPECT_EQ(s.unreadable[0].key, "company");

  const std::string refused =
      "Die gespeicherten Firmeneinstellungen sind nicht lesbar und werden nicht überschrieben.";
  SalesDoc d = invoice();
  s.saveDoc(d);  // drafts need no number
  std::vector<std::pair<const char*, std::function<void()>>> writes{
      {"finalizeDoc", [&] { s.finalizeDoc(*s.doc(d.id)); }},
      {"cancelDoc", [&] { s.cancelDoc(*s.doc(finalId)); }},
      {"lockUntil", [&] { s.lockUntil(day("2025-01-31")); }},
      {"saveCompany", [&] { s.saveCompany(); }},
  };
  // The operations run one after another on the same store, so a refused one must leave nothing
  // behind that would change the answer to the next.
  for (const auto& [what, write] : writes) {
    try {
      write();
      ADD_FAILURE() << what;
    } catch (const StateError& e) {
      EXPECT_EQ(e.what(), refused) << what;
    }
  }
  EXPECT_FALSE(s.doc(d.id)->isFinal());
  // The finalised invoice from the start and the draft. The refused cancellation must not leave
  // its half made document in the list.
  EXPECT_EQ(s.docs.size(), 2u);  // no cancellation document

  // The automatic run still creates the invoice, as a draft.
  auto created = s.generateDuePlans();
  ASSERT_EQ(created.size(), 1u);
  EXPECT_FALSE(created[0].isFinal());
  EXPECT_EQ(*stored("settings", "company"), broken);
  EXPECT_EQ(reopen().unreadable.size(), 1u);
  EXPECT_FALSE(store_->doc(created[0].id)->isFinal());
  // The plan was advanced and stored although finalising failed. Otherwise the next run would
  // create the same invoice once more.
  EXPECT_EQ(store_->plans[0].createdDocIds.size(), 1u);
}

TEST_F(StoreTest, UnreadablePreferencesStayUntouchedUntilTheUserReplacesThem) {
  // The theme has the wrong type, which makes the record as a whole unreadable, including the
  // valid host beside it. That host is therefore not used below.
  const Json broken{{"themeMode", Json::array({1})}, {"smtpHost", "eigener.example.de"}};
  putRaw("local", "ui", broken);
  putRaw("settings", "mail", Json{{"smtpHost", "smtp.firma.de"}, {"smtpUser", "buero"}});
  Store& s = reopen();
  ASSERT_EQ(s.unreadable.size(), 1u);
  EXPECT_EQ(s.unreadable[0].store, "local");
  EXPECT_TRUE(s.uiUnreadable());
  EXPECT_EQ(s.ui.smtpHost, "smtp.firma.de");  // the shared settings hold for this run
  EXPECT_EQ(*stored("local", "ui"), broken);

  // Changes a preference first, so the save would have something to write and is refused all the
  // same.
  s.ui.dockLabels = !s.ui.dockLabels;
  try {
    s.saveUi();  // also the backup's automatic save
    FAIL();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(),
                 "Die gespeicherten Geräteeinstellungen sind nicht lesbar und werden nicht "
                 "überschrieben.");
  }
  EXPECT_EQ(*stored("local", "ui"), broken);
  reopen();
  EXPECT_EQ(*stored("local", "ui"), broken);

  // The user replaces the record; the API token in the credential store stays.
  MemoryCredentialStore secrets;
  // The store cannot tell from the unreadable record whether a token is set. Replacing the record
  // must not treat that as a cleared token and remove the entry.
  secrets.entries[UiPrefs::kApiTokenEntry] = "tok-bleibt";
  closeStore();
  db_ = factory_.openDatabase(path_.string());
  store_ = Store::_load(db_, {}, &secrets);
  // Being unreadable is found out anew at each load, so the state persists until
  // replaceUnreadableUi is called.
  ASSERT_TRUE(store_->uiUnreadable());
  store_->ui.themeMode = "dark";
  store_->replaceUnreadableUi();
  EXPECT_FALSE(store_->uiUnreadable());
  EXPECT_EQ(secrets.entries.at(UiPrefs::kApiTokenEntry), "tok-bleibt");
  Store& again = reopen();
  EXPECT_TRUE(again.unreadable.empty());
  EXPECT_EQ(again.ui.themeMode, "dark");
  EXPECT_EQ(again.ui.smtpHost, "smtp.firma.de");
  // Once the record has been replaced and loaded, the ordinary save works again.
  EXPECT_NO_THROW(again.saveUi());
}

// A credential store that refuses every removal.
class RemovalFails : public MemoryCredentialStore {
 public:
  // Reading and writing still work through the base class, so just the step that drops an old
  // password fails.
  void remove(const std::string&) override { throw std::runtime_error("Schlüsselbund gesperrt"); }
};

TEST_F(StoreTest, AFailingCredentialStoreDoesNotStopLoadingOnAServerChange) {
  store_->ui.smtpHost = "smtp.alt.de";
  store_->ui.smtpUser = "buero";
  store_->saveUi();
  // The shared host differs from the device's own, which makes the next load try to remove the
  // stored password, and that removal throws.
  putRaw("settings", "mail", Json{{"smtpHost", "smtp.neu.de"}, {"smtpUser", "buero"}});
  RemovalFails secrets;
  closeStore();
  db_ = factory_.openDatabase(path_.string());
  std::vector<std::string> notes;
  ASSERT_NO_THROW(store_ = Store::_load(
                      db_, [&](const std::string& line) { notes.push_back(line); }, &secrets));
  // The new host is taken over despite the failed removal. The single note names both the password
  // concerned and the cause.
  EXPECT_EQ(store_->ui.smtpHost, "smtp.neu.de");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("SMTP-Passwort"), std::string::npos);
  EXPECT_NE(notes[0].find("Schlüsselbund gesperrt"), std::string::npos);
}

TEST_F(StoreTest, EveryPlanIsWrittenBackAlsoWhenNothingWasDue) {
  RecurringPlan plan;
  plan.name = "Später";
  plan.template_ = invoice();
  plan.nextDate = LocalDateTime(Date::today().addMonths(2));
  store_->savePlan(plan);
  signInAs(Role::owner);
  // The plan was saved before anyone signed in, so it has no outbox entry. The entry found further
  // down must then come from generateDuePlans.
  ASSERT_FALSE(stored("outbox", "recurring/" + plan.id));
  EXPECT_TRUE(store_->generateDuePlans().empty());
  auto entry = stored("outbox", "recurring/" + plan.id);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->at("data"), plan.toJson());

  signInAs(Role::taxAdvisor);  // without the right nothing is written
  // Removes the entry from the run before, so that a new one would show that the run without the
  // right had written something.
  textStore("outbox").record("recurring/" + plan.id).delete_(mv::DatabaseClient(*db_));
  EXPECT_TRUE(store_->generateDuePlans().empty());
  EXPECT_FALSE(stored("outbox", "recurring/" + plan.id));
}

TEST_F(StoreTest, PersonalAccountsGoToOwnNumbersFirstThenInNumberOrder) {
  // Written raw, so none of these contacts has a personal account yet. Berta's number already lies
  // in the debtor range, while the others are too small or not numeric.
  std::vector<std::pair<std::string, std::string>> given{
      {"Anton", "K-1"}, {"Berta", "10000"}, {"Zeta", "5"}, {"Alpha", "7"}};
  std::map<std::string, std::string> ids;
  for (const auto& [name, number] : given) {
    ContactRecord c;
    c.name = name;
    c.number = number;
    putRaw("contacts", c.id, c.toJson());
    ids[name] = c.id;
  }
  reopen();
  ContactRecord neu;
  neu.name = "Neu";
  // The number 1 is lower than the others. Although Neu is saved last, the contact comes first
  // among those waiting and gets 10001, then 5, 7 and K-1 follow with 10002 to 10004.
  neu.number = "1";
  store_->saveContact(neu);
  ids["Neu"] = neu.id;
  // Berta keeps her own number; the others follow their numbers, not their names.
  std::map<std::string, std::string> expected{{"Berta", "10000"},
                                              {"Neu", "10001"},
                                              {"Zeta", "10002"},
                                              {"Alpha", "10003"},
                                              {"Anton", "10004"}};
  Store& s = reopen();
  for (const auto& [name, account] : expected) {
    EXPECT_EQ(s.contact(ids[name])->debtorAccount, account) << name;
    EXPECT_EQ(s.contact(ids[name])->creditorAccount, "") << name;
  }
  EXPECT_EQ(s.auditFor(ids["Berta"]).back().action, "Personenkonto vergeben");
}

TEST_F(StoreTest, CashBooksAndRecurringExpensesAreLoaded) {
  CashBook book(Decimal(100), day("2025-01-01"));
  putRaw("cashbooks", book.id, book.toJson());
  // This record lacks an id and the broken recurring expense below has nothing but an id. Either
  // gap makes the record unreadable, and neither may keep the valid one beside it from loading.
  putRaw("cashbooks", "kaputt", Json{{"name", "ohne Kennung"}});
  RecurringExpense rent;
  rent.name = "Miete";
  rent.nextDate = day("2025-02-01");
  putRaw("recurringExpenses", rent.id, rent.toJson());
  putRaw("recurringExpenses", "kaputt", Json{{"id", "kaputt"}});
  Store& s = reopen();
  ASSERT_EQ(s.cashBooks.size(), 1u);
  EXPECT_EQ(s.cashBooks.find(book.id)->toJson(), book.toJson());
  ASSERT_EQ(s.recurringExpenses.size(), 1u);
  EXPECT_EQ(s.recurringExpenses.find(rent.id)->name, "Miete");
  // A set makes the comparison independent of the order in which the stores are read.
  std::set<std::string> skipped;
  for (const auto& u : s.unreadable) skipped.insert(u.store + "/" + u.key);
  EXPECT_EQ(skipped, (std::set<std::string>{"cashbooks/kaputt", "recurringExpenses/kaputt"}));
  EXPECT_EQ(*stored("cashbooks", "kaputt"), (Json{{"name", "ohne Kennung"}}));
}

TEST_F(StoreTest, ReadOnlyRoleCannotTouchTasksOrAttachments) {
  ManualTask t;
  t.title = "Anrufen";
  store_->saveTask(t);
  SalesDoc d = invoice();
  store_->saveDoc(d);
  Attachment a = store_->addAttachment("doc", d.id, "plan.pdf", "pdf");
  signInAs(Role::taxAdvisor);
  // Both counts are taken after signing in, so anything the sign-in itself queues or logs does not
  // disturb the comparison.
  const std::int64_t pending = store_->pendingChanges();
  const std::size_t audits = store_->auditAll().size();
  std::vector<std::pair<const char*, std::function<void()>>> writes{
      {"deleteTask", [&] { store_->deleteTask(*store_->tasks.find(t.id)); }},
      {"addAttachment", [&] { store_->addAttachment("doc", d.id, "neu.pdf", "x"); }},
      {"deleteAttachment", [&] { store_->deleteAttachment(a); }},
  };
  for (const auto& [what, write] : writes) {
    try {
      write();
      ADD_FAILURE() << what;
    } catch (const StateError& e) {
      // Compares the start of the message alone, since the permission named after it can differ
      // between tasks and attachments.
      EXPECT_TRUE(std::string(e.what()).starts_with("Keine Berechtigung: ")) << what;
    }
  }
  EXPECT_TRUE(store_->tasks.find(t.id));
  EXPECT_EQ(store_->attachments("doc", d.id).size(), 1u);
  EXPECT_EQ(store_->pendingChanges(), pending);
  EXPECT_EQ(store_->auditAll().size(), audits);
  Store& s = reopen();
  EXPECT_TRUE(s.tasks.find(t.id));
  EXPECT_TRUE(stored("tasks", t.id));
  // The content of the attachment must be intact as well as its entry in the list.
  EXPECT_EQ(s.attachmentBytes(a), std::optional<std::string>("pdf"));
  EXPECT_EQ(s.attachments("doc", d.id).size(), 1u);
}

TEST_F(StoreTest, MasterDataOperationsRefuseWhatIsForbiddenAndAuditTheRest) {
  Employee paid;
  paid.name = "Lohn Empfänger";
  // A payslip is what makes the employee undeletable. Erika below has none and can be deleted.
  paid.payslips.push_back(Payslip{.year = 2025, .month = 3});
  // Raw records skip the store's own checks and leave no audit entry, so the reopen afterwards is
  // needed to bring them into the cache.
  putRaw("employees", paid.id, paid.toJson());
  Project billed;
  billed.name = "Abgerechnet";
  putRaw("projects", billed.id, billed.toJson());
  Project gone;
  gone.name = "Aufgegeben";
  putRaw("projects", gone.id, gone.toJson());
  // A file that belongs to the project by its key alone. Deleting the project has to remove it
  // too, which the check near the end confirms.
  putRaw("files", "gaeb-" + gone.id, Json{{"data", ""}});
  RecurringPlan plan;
  plan.name = "Wartung";
  plan.template_ = invoice();
  plan.nextDate = LocalDateTime(Date::today());
  putRaw("recurring", plan.id, plan.toJson());
  reopen();
  SalesDoc inv = invoice();
  inv.projectId = billed.id;
  SalesDoc& final = store_->finalizeDoc(inv);
  const std::string finalId = final.id;
  // Uses at, so a run that creates nothing throws here and does not read past the end of the list.
  const std::string planDoc = store_->generateDuePlans().at(0).id;

  Employee blank;
  // Two spaces count as a missing name, so the check has to trim before it tests for emptiness.
  blank.name = "  ";
  const CompanySettings before = store_->company();
  struct Refusal {
    const char* what;
    std::function<void()> run;
    std::string message;
  };
  for (const Refusal& r : std::vector<Refusal>{
           {"saveEmployee", [&] { store_->saveEmployee(blank); }, "Name fehlt."},
           {"deleteEmployee", [&] { store_->deleteEmployee(*store_->employee(paid.id)); },
            "Lohn Empfänger hat Lohnabrechnungen, die aufbewahrt werden müssen. Bitte stattdessen "
            "das Austrittsdatum setzen."},
           {"deleteProject", [&] { store_->deleteProject(*store_->project(billed.id)); },
            "Projekt hat abgeschlossene Belege und kann nicht gelöscht werden."},
           {"saveCostCenters",
            [&] {
              // The numbers differ by a leading space. Trimmed, both are 10 and therefore a
              // duplicate.
              store_->saveCostCenters({{"10", "Bau"}, {" 10", "Büro"}});
            },
            "Jede Kostenstelle braucht eine eindeutige Nummer."},
           {"saveCostCenters",
            [&] {
              store_->saveCostCenters({{"", "ohne"}});
            },
            "Jede Kostenstelle braucht eine eindeutige Nummer."},
       }) {
    try {
      r.run();
      ADD_FAILURE() << r.what;
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), r.message) << r.what;
    }
  }
  EXPECT_FALSE(store_->employee(blank.id));
  EXPECT_FALSE(stored("employees", blank.id));
  EXPECT_TRUE(store_->employee(paid.id));
  EXPECT_TRUE(store_->project(billed.id));
  EXPECT_EQ(store_->company().toJson(), before.toJson());

  Employee erika;
  erika.name = "Erika Muster";
  struct Change {
    const char* what;
    std::function<void()> run;
    std::string entityId, entity, action, detail;
  };
  // The steps build on each other: Erika is created, saved with an action text of her own and then
  // deleted. The ids are copied while the list is built, before the first step runs, so an
  // employee must have an id before being saved.
  for (const Change& c : std::vector<Change>{
           {"saveEmployee new", [&] { store_->saveEmployee(erika); }, erika.id, "employee",
            "angelegt", "Erika Muster"},
           {"saveEmployee again", [&] { store_->saveEmployee(erika, "Stundenlohn geändert"); },
            erika.id, "employee", "Stundenlohn geändert", "Erika Muster"},
           {"deleteEmployee", [&] { store_->deleteEmployee(*store_->employee(erika.id)); },
            erika.id, "employee", "gelöscht", "Erika Muster"},
           {"deleteProject", [&] { store_->deleteProject(*store_->project(gone.id)); }, gone.id,
            "project", "gelöscht", "Aufgegeben"},
           {"saveCostCenters",
            [&] {
              store_->saveCostCenters({{"10", "Bau"}, {"20", "Büro"}});
            },
            "company", "company", "geändert", "costCenters: "},
           {"saveSentMail",
            [&] { store_->saveSentMail(final, "%PDF", "Ihre Rechnung", "kunde@example.de"); },
            final.id, "document", "per E-Mail versendet an kunde@example.de (SMTP): Ihre Rechnung",
            "Rechnung " + final.displayNumber()},
           {"deletePlan", [&] { store_->deletePlan(*store_->plans.find(plan.id)); }, plan.id,
            "recurring", "gelöscht", "Wartung"},
       }) {
    c.run();
    // Looks up the log after each step, when the last entry is the one this step has just added.
    auto audit = store_->auditFor(c.entityId);
    ASSERT_FALSE(audit.empty()) << c.what;
    EXPECT_EQ(audit.back().entity, c.entity) << c.what;
    EXPECT_EQ(audit.back().action, c.action) << c.what;
    // Compares the beginning only, because the entry for the cost centres goes on with the values
    // after the setting's name.
    EXPECT_TRUE(audit.back().detail.starts_with(c.detail)) << c.what << ": " << audit.back().detail;
  }

  Store& s = reopen();
  EXPECT_FALSE(s.employee(erika.id));
  EXPECT_FALSE(s.project(gone.id));
  EXPECT_FALSE(stored("files", "gaeb-" + gone.id));
  EXPECT_EQ(s.company().costCenters.size(), 2u);
  EXPECT_TRUE(s.doc(finalId)->sentAt);
  bool mailKept = false;
  // The key of a sent mail starts with mail- and the document id, followed by a part the test does
  // not know. It therefore goes through the files and picks the record by that beginning.
  for (const auto& snap : textStore("files").find(mv::DatabaseClient(*db_)))
    if (snap.key().text().starts_with("mail-" + finalId + "-"))
      mailKept = snap.value().at("subject") == "Ihre Rechnung";
  EXPECT_TRUE(mailKept);
  EXPECT_TRUE(s.plans.empty());
  EXPECT_TRUE(s.doc(planDoc));  // the plan's documents stay
}

}  // namespace
}  // namespace korvane
