/*
 * Runs the store's billing of project hours and its inspection offers against a real database
 * file, checking the returned objects, the links written back to their sources and the audit
 * texts. Hours come from a project's own time entries and from employees' working times; billing
 * sets docId on each, and a set docId normally keeps the hours from being billed again. The
 * fixture's reopen() replaces the store, and signInAs() calls it, so references obtained earlier
 * end there. The tests therefore copy ids first and look the objects up again, which also makes
 * the later checks read what reached the disk.
 */
#include <gtest/gtest.h>

#include "data/src/store.h"
#include "data/tests/store_fixture.h"

namespace korvane {
namespace {

class StoreProjectHours : public testing::StoreFixture {
 protected:
  // Returns the store's own project, not a copy, so a test sees later changes through it. The
  // customer's reduced tax key and the rate of 58 are what the invoice lines are later checked
  // for.
  Project& savedProject() {
    ContactRecord c;
    c.name = "Meier GmbH";
    c.defaultTaxKey = TaxKey::reduced7;
    ContactRecord& customer = store_->saveContact(c);
    Project p;
    p.name = "Neubau Halle";
    p.contactId = customer.id;
    p.hourlyRate = 58;
    return store_->saveProject(p, "angelegt");
  }
  // Person comes before activity here but after it in TimeSheetRow, whose fields are filled by
  // position. Both are strings, so a mix-up would still compile.
  static TimeSheetRow row(Date d, Decimal hours, std::string person,
                          std::string activity = "Montage", std::string place = "") {
    return {d, hours, "", std::move(activity), std::move(person), std::move(place)};
  }
  // Start and end count minutes from midnight: 930 - 420 = 510, less the 30 minute break leaves
  // 480, the 8 hours expected on the invoice. The second time is equal except for its project and
  // must stay unbilled.
  Employee& employeeOn(const Project& p) {
    Employee e;
    e.name = "Jana Köhler";
    WorkTime w;
    w.date = Date{2026, 3, 4};
    w.start = 420;
    w.end = 930;
    w.breakMinutes = 30;
    w.projectId = p.id;
    w.activity = "Schalung";
    WorkTime elsewhere = w;
    elsewhere.projectId = "other";
    e.times = {w, elsewhere};
    return store_->saveEmployee(e);
  }
  std::size_t auditCount(const std::string& id) { return store_->auditFor(id).size(); }
  // One time entry on the project, linked to a cancelled invoice.
  SalesDoc billedByCancelledInvoice(Project& p) {
    store_->addTimeEntries(p, {row({2026, 3, 3}, 4, "Tom")});
    SalesDoc cancelled = invoice();
    cancelled.status = DocStatus::cancelled;
    store_->saveDoc(cancelled);
    // The link is set by hand and then saved, so it also survives the reopening in signInAs().
    p.timeEntries[0].docId = cancelled.id;
    store_->saveProject(p, "verknüpft");
    return cancelled;
  }
};

TEST_F(StoreProjectHours, ImportSkipsDuplicates) {
  Project& p = savedProject();
  const std::vector<TimeSheetRow> rows = {
      row({2026, 3, 3}, 8, "Jana", "Montage", "Köln"), row({2026, 3, 2}, "7.5"_d, "Tom"),
      row({2026, 3, 3}, 8, "JANA", "montage"),  // the same as the first
  };
  // The pair is rows added, then rows skipped. The third row differs from the first in letter case
  // and lacks the place, yet counts as a duplicate, so neither makes a row new.
  EXPECT_EQ(store_->addTimeEntries(p, rows, "stunden.xlsx"), std::make_pair(2, 1));
  ASSERT_EQ(p.timeEntries.size(), 2u);
  EXPECT_EQ(p.timeEntries[0].date, (Date{2026, 3, 2}));  // sorted by date
  EXPECT_EQ(p.timeEntries[1].note, "Ort: Köln");
  EXPECT_EQ(p.timeEntries[1].source, "stunden.xlsx");
  EXPECT_EQ(store_->auditFor(p.id).back().action, "Stunden übernommen: 2 Zeilen aus stunden.xlsx");
  const std::size_t audits = auditCount(p.id);
  // With all three rows known, nothing is added and no audit entry is written.
  EXPECT_EQ(store_->addTimeEntries(p, rows), std::make_pair(0, 3));
  EXPECT_EQ(auditCount(p.id), audits);
  const std::string id = p.id;
  EXPECT_EQ(reopen().project(id)->timeEntries.size(), 2u);
}

TEST_F(StoreProjectHours, HoursInvoiceOfEntriesAndWorkingTimes) {
  Project& p = savedProject();
  store_->addTimeEntries(p, {row({2026, 3, 3}, 4, "Tom"), row({2026, 3, 3}, 2, "Ben")});
  Employee& jana = employeeOn(p);
  SalesDoc& draft = store_->createHoursInvoice(p);
  EXPECT_EQ(draft.type, DocType::invoice);
  EXPECT_EQ(draft.status, DocStatus::draft);
  EXPECT_EQ(draft.projectId, p.id);
  EXPECT_EQ(draft.buyerName, "Meier GmbH");
  EXPECT_EQ(draft.subject, "Regiearbeiten Neubau Halle");
  // Tom's 4 and Ben's 2 hours share day and activity and become one line of 6; Jana's other
  // activity gets its own line.
  ASSERT_EQ(draft.lines.size(), 2u);
  EXPECT_EQ(draft.lines[0].name, "Arbeitsstunden: Montage");
  EXPECT_EQ(draft.lines[0].description, "am 03.03.2026, Tom, Ben");
  EXPECT_EQ(draft.lines[0].quantity, 6);
  EXPECT_EQ(draft.lines[0].price, 58);
  EXPECT_EQ(draft.lines[0].taxKey, TaxKey::reduced7);  // the customer's key
  EXPECT_EQ(draft.lines[1].description, "am 04.03.2026, Jana Köhler");
  EXPECT_EQ(draft.lines[1].quantity, 8);

  const std::string id = draft.id, projectId = p.id, janaId = jana.id;
  Store& s = reopen();
  for (const TimeEntry& t : s.project(projectId)->timeEntries) EXPECT_EQ(t.docId, id);
  const Employee& stored = *s.employee(janaId);
  EXPECT_EQ(stored.times[0].docId, id);
  EXPECT_EQ(stored.times[1].docId, std::nullopt);  // another project's time
  EXPECT_EQ(s.auditFor(id).front().action, "aus Projektstunden angelegt");
  EXPECT_EQ(s.auditFor(janaId).back().action, "Arbeitszeiten in Rechnungsentwurf übernommen");
  EXPECT_EQ(s.auditFor(projectId).back().action, "Stunden in Rechnungsentwurf übernommen");

  // Nothing open any more; a removal of billed hours is refused.
  Project& again = *s.project(projectId);
  // Jana's time on the other project is still open, but must not count for this one.
  try {
    s.createHoursInvoice(again);
    FAIL();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "Keine offenen Stunden.");
  }
  EXPECT_EQ(s.docs.size(), 1u);
  try {
    s.removeTimeEntry(again, again.timeEntries[0]);
    FAIL();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "Die Stunden stehen schon in einem Beleg.");
  }
  // Deleting the draft frees the hours again.
  s.deleteDraft(*s.doc(id));
  // The project is looked up again after the deletion, so the check reads the store's current
  // state.
  EXPECT_EQ(s.project(projectId)->timeEntries[0].docId, std::nullopt);
  Project& freed = *s.project(projectId);
  // A copy, because the removal changes the vector the entry lives in.
  TimeEntry first = freed.timeEntries[0];
  s.removeTimeEntry(freed, first);
  EXPECT_EQ(freed.timeEntries.size(), 1u);
  EXPECT_EQ(s.auditFor(projectId).back().action, "Stunden entfernt (4 h am 03.03.2026)");
}

TEST_F(StoreProjectHours, CancelledInvoiceReleasesItsHours) {
  Project& p = savedProject();
  const SalesDoc cancelled = billedByCancelledInvoice(p);
  SalesDoc& draft = store_->createHoursInvoice(p);
  // The entry already carried a docId, but that of a cancelled invoice, so it counts as open and
  // is linked to the new draft.
  EXPECT_EQ(p.timeEntries[0].docId, draft.id);
  EXPECT_EQ(draft.lines.size(), 1u);
}

TEST_F(StoreProjectHours, WorkingTimesOnlyWithPersonnelRights) {
  Project p0;
  p0.name = "Halle";
  Project& p = store_->saveProject(p0, "angelegt");
  const std::string projectId = p.id;
  employeeOn(p);
  signInAs(Role::staff);
  Project& cached = *store_->project(projectId);
  // Only the staff's times are open, which this role may not bill.
  EXPECT_THROW(store_->createHoursInvoice(cached), StateError);
  EXPECT_TRUE(store_->docs.empty());
  store_->addTimeEntries(cached, {row({2026, 3, 3}, 4, "Tom")});
  SalesDoc& draft = store_->createHoursInvoice(cached);
  ASSERT_EQ(draft.lines.size(), 1u);
  // 4 and not 12: Jana's 8 hours stay out, and the next check shows that her time is not marked as
  // billed either.
  EXPECT_EQ(draft.lines[0].quantity, 4);
  EXPECT_EQ(store_->employees[0].times[0].docId, std::nullopt);
}

TEST_F(StoreProjectHours, RefusalAndFailedWritesLeaveNothingHalfDone) {
  Project& p = savedProject();
  const SalesDoc cancelled = billedByCancelledInvoice(p);
  const std::string projectId = p.id;

  signInAs(Role::taxAdvisor);
  Project& cached = *store_->project(projectId);
  EXPECT_THROW(store_->createHoursInvoice(cached), StateError);
  // Not even the stale link was released.
  EXPECT_EQ(cached.timeEntries[0].docId, cancelled.id);
  // The one document is the cancelled invoice.
  EXPECT_EQ(store_->docs.size(), 1u);

  // The project cannot be written (a text that is no UTF-8): the draft is
  // not kept either, so its hours are never billed twice.
  signInAs(Role::owner);
  Project& owned = *store_->project(projectId);
  // Changed only in memory. The byte FF occurs in no valid UTF-8 text, so the failure comes when
  // the project is written, not from a refused role.
  owned.timeEntries[0].note = "kaputt \xFF";
  EXPECT_ANY_THROW(store_->createHoursInvoice(owned));
  EXPECT_EQ(store_->docs.size(), 1u);
  // The count before this was the cache, this one is the file. The reopening also ends `owned`,
  // hence the fresh lookup below.
  EXPECT_EQ(reopen().docs.size(), 1u);
  EXPECT_EQ(store_->project(projectId)->timeEntries[0].docId, cancelled.id);
}

TEST_F(StoreProjectHours, InspectionOfferWithTheContact) {
  ContactRecord c;
  c.name = "Hausverwaltung Nord";
  InspectionItem a, b, untouched;
  a.name = "Verteilung";
  a.lastDate = Date{2025, 3, 1};
  b.name = "Leitern";
  b.basis = "DGUV Vorschrift 3";
  untouched.name = "Regale";
  c.inspections = {a, b, untouched};
  ContactRecord& saved = store_->saveContact(c);
  // The items are passed as copies, yet the links must land on the contact's own inspections. Only
  // b has a basis, which gives the subject its ending.
  SalesDoc& offer = store_->createInspectionOffer(saved, {a, b});
  EXPECT_EQ(offer.type, DocType::offer);
  EXPECT_EQ(offer.subject, "Wiederkehrende Prüfung DGUV Vorschrift 3");
  EXPECT_EQ(offer.lines.size(), 2u);
  const std::string id = offer.id, contactId = saved.id;
  Store& s = reopen();
  const ContactRecord& stored = *s.contact(contactId);
  EXPECT_EQ(stored.inspections[0].offerDocId, id);
  EXPECT_EQ(stored.inspections[1].offerDocId, id);
  EXPECT_EQ(stored.inspections[2].offerDocId, std::nullopt);
  EXPECT_EQ(s.auditFor(id).front().action, "Angebot für wiederkehrende Prüfung angelegt");

  signInAs(Role::taxAdvisor);
  ContactRecord& readOnly = *store_->contact(contactId);
  EXPECT_THROW(store_->createInspectionOffer(readOnly, {a}), StateError);
  EXPECT_EQ(store_->docs.size(), 1u);
}

}  // namespace
}  // namespace korvane
