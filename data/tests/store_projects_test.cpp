/*
 * Tests how the store keeps projects, their measurement sheets, the invoices made from them and
 * their files in step. Most tests start from one project with a draft and two released sheets,
 * written as a raw record and loaded by reopening the store. They then change the store's cached
 * copy and hand it to a store method, which either stores it with an audit entry or throws. After
 * a throw they compare the cached project and the stored record with what was there before. A
 * reopen replaces the loaded objects, so tests carry ids across it and look the project up again.
 */
#include <gtest/gtest.h>

#include <functional>

#include "data/src/store.h"
#include "data/tests/store_fixture.h"

namespace korvane {
namespace {

using testing::day;

class StoreProjectsTest : public testing::StoreFixture {
 protected:
  static Project project(const std::string& name) {
    Project p;
    p.name = name;
    // The fixture's measurement lines carry the same oz, so what they measure is billed to this
    // one position.
    p.positions.push_back({.oz = "01.0010",
                           .shortText = "Mauerwerk",
                           .unit = "m²",
                           .quantity = 100,
                           .unitPrice = 10});
    return p;
  }
  // A stored project with sheets AB-001 (draft, one line) and AB-002 and
  // AB-003 (released, one line each).
  Project& withSheets() {
    Project p = project("Kita Nord");
    for (const char* n : {"AB-001", "AB-002", "AB-003"}) {
      MeasurementSheet s;
      s.number = n;
      s.status = std::string(n) == "AB-001" ? SheetStatus::draft : SheetStatus::released;
      // The line takes the id the sheet already has on construction, and that ties the two
      // together once both lists are stored.
      p.measurements.push_back(
          {.oz = "01.0010", .quantity = 4, .date = day("2025-03-01"), .sheetId = s.id});
      p.sheets.push_back(s);
    }
    // Writing the record directly lets the sheets start out released without going through
    // releaseSheet, and leaves no audit entries that a test would have to skip.
    putRaw("projects", p.id, p.toJson());
    reopen();
    return *store_->project(p.id);
  }
  // Looks the project up on each call, since a refused save resets the cached project and a reopen
  // loads it anew; a reference kept from before could be stale.
  Project& cached(const std::string& id) { return *store_->project(id); }
  MeasurementSheet& sheetOf(const std::string& projectId, int i) {
    return cached(projectId).sheets.at(i);
  }
  // Gives the message of the StateError that run throws. If nothing is thrown, the fixed text
  // makes the comparison fail; an exception of another type passes through and fails the test.
  static std::string refusal(const std::function<void()>& run) {
    try {
      run();
    } catch (const StateError& e) {
      return e.what();
    }
    return "no refusal";
  }
};

TEST_F(StoreProjectsTest, SaveProjectWritesTheRecordWithItsAuditEntry) {
  Project p = project("Neubau Halle");
  Project& kept = store_->saveProject(p, "angelegt");
  // The returned reference is the store's own entry, not the caller's p, so the rename below edits
  // the cached project itself. Saving it again under the same id replaces it, and the count stays
  // 1.
  EXPECT_EQ(store_->project(p.id), &kept);
  EXPECT_EQ(store_->projects.size(), 1u);

  kept.name = "Neubau Halle 2";
  store_->saveProject(kept, "geändert");
  EXPECT_EQ(store_->projects.size(), 1u);

  auto audit = store_->auditFor(p.id);
  ASSERT_EQ(audit.size(), 2u);
  EXPECT_EQ(audit[0].entity, "project");
  EXPECT_EQ(audit[0].action, "angelegt");
  EXPECT_EQ(audit[0].detail, "Neubau Halle");
  EXPECT_EQ(audit[1].action, "geändert");
  EXPECT_EQ(audit[1].detail, "Neubau Halle 2");
  EXPECT_EQ(reopen().project(p.id)->name, "Neubau Halle 2");
}

TEST_F(StoreProjectsTest, RefusedSaveLeavesTheStoredProjectAndResetsTheCachedOne) {
  Project p = project("Altbau");
  putRaw("projects", p.id, p.toJson());
  signInAs(Role::taxAdvisor);
  Project& cached = *store_->project(p.id);
  // The edit goes straight into the cache before the store can refuse it, so the refusal has to
  // undo it there as well as keep it from being written.
  cached.name = "Geändert";
  try {
    store_->saveProject(cached, "geändert");
    FAIL();
  } catch (const StateError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Keine Berechtigung: LV-Projekte und Aufmaß bearbeiten (Rolle Steuerberater (nur "
              "lesen)).");
  }
  EXPECT_EQ(store_->project(p.id)->name, "Altbau");
  // With a project the store has never held, there is no earlier state to go back to: the refusal
  // must leave neither a cached entry nor a record.
  Project fresh = project("Neu");
  EXPECT_THROW(store_->saveProject(fresh, "angelegt"), StateError);
  EXPECT_FALSE(store_->project(fresh.id));
  EXPECT_FALSE(stored("projects", fresh.id));
  EXPECT_TRUE(store_->auditFor(p.id).empty());
}

TEST_F(StoreProjectsTest, SheetsAreNumberedAfterTheHighestAndNamedAfterTheUser) {
  Project p = project("Halle");
  store_->saveProject(p, "angelegt");
  EXPECT_EQ(store_->createSheet(cached(p.id)).number, "AB-001");
  // The signed-in user comes from this settings record, which takes effect with the reopen: the
  // name becomes measuredBy, the email goes into the sheet's history.
  putRaw("settings", "sync",
         Json{{"serverUrl", "https://sync.example"},
              {"user", {{"email", "kim@example.de"}, {"name", "Kim Bauer"}, {"role", "owner"}}}});
  reopen();
  // With a single sheet numbered AB-007, the next must be AB-008. Counting sheets would give
  // AB-002.
  cached(p.id).sheets[0].number = "AB-007";
  store_->saveSheet(cached(p.id), cached(p.id).sheets[0], "umbenannt");
  MeasurementSheet& s = store_->createSheet(cached(p.id), {.title = "Keller"});
  EXPECT_EQ(s.number, "AB-008");
  EXPECT_EQ(s.measuredBy, "Kim Bauer");
  ASSERT_EQ(s.history.size(), 1u);
  EXPECT_EQ(s.history[0].action, "angelegt");
  EXPECT_EQ(s.history[0].user, "kim@example.de");
  EXPECT_EQ(store_->auditFor(p.id).back().action, "Aufmaßblatt AB-008 angelegt");
  EXPECT_EQ(reopen().project(p.id)->sheets.size(), 2u);
}

TEST_F(StoreProjectsTest, LockedSheetsRefuseEveryChangeAndKeepWhatIsStored) {
  Project& p = withSheets();
  const std::string id = p.id;
  const Json before = *stored("projects", id);
  cached(id).sheets[1].title = "geändert";
  EXPECT_EQ(refusal([&] { store_->saveSheet(cached(id), cached(id).sheets[1], "geändert"); }),
            "Aufmaßblatt AB-002 ist freigegeben und gesperrt.");
  EXPECT_EQ(cached(id).sheets[1].title, "");
  EXPECT_EQ(refusal([&] { store_->addSheetPhoto(cached(id), sheetOf(id, 1), "a.jpg", "jpeg"); }),
            "Aufmaßblatt AB-002 ist freigegeben und gesperrt.");
  EXPECT_EQ(refusal([&] { store_->deleteSheet(cached(id), sheetOf(id, 2)); }),
            "Aufmaßblatt AB-003 ist freigegeben und gesperrt.");
  EXPECT_EQ(refusal([&] { store_->releaseSheet(cached(id), sheetOf(id, 1)); }),
            "Das Aufmaßblatt AB-002 ist bereits freigegeben.");
  // This line belongs to the draft AB-001, so the lock is not what stops the release: the formula
  // does not yield the line's quantity of 4, shown as 4,000 with a decimal comma.
  cached(id).measurements[0].formula = "2 x";
  EXPECT_EQ(refusal([&] { store_->releaseSheet(cached(id), sheetOf(id, 0)); }),
            "OZ 01.0010: Mengenansatz „2 x“ ergibt nicht 4,000.");
  EXPECT_EQ(*stored("projects", id), before);
  // The cache must match too: the changed title and the broken formula were both set there
  // directly.
  EXPECT_EQ(cached(id).toJson(), before);
  EXPECT_TRUE(store_->attachments("sheet", sheetOf(id, 1).id).empty());

  signInAs(Role::staff);  // may edit projects, not release
  // The refusal above has reset the formula, so AB-001 could be released by now and only the role
  // stands in the way.
  EXPECT_EQ(refusal([&] { store_->releaseSheet(cached(id), sheetOf(id, 0)); }),
            "Keine Berechtigung: Belege abschließen und stornieren (Rolle Mitarbeiter).");
  EXPECT_EQ(*stored("projects", id), before);
}

TEST_F(StoreProjectsTest, ReleasingAndReopeningAreAudited) {
  const std::string id = withSheets().id;
  store_->releaseSheet(cached(id), sheetOf(id, 0));
  EXPECT_EQ(reopen().project(id)->sheets[0].status, SheetStatus::released);
  EXPECT_EQ(sheetOf(id, 0).history.back().detail, "1 Zeile");
  EXPECT_EQ(store_->auditFor(id).back().action, "Aufmaßblatt AB-001 freigegeben");
  store_->reopenSheet(cached(id), sheetOf(id, 0), "Maße falsch");
  EXPECT_EQ(store_->auditFor(id).back().action,
            "Aufmaßblatt AB-001: Freigabe zurückgenommen (Maße falsch)");
  // An empty reason also drops the parentheses from the audit text.
  store_->reopenSheet(cached(id), sheetOf(id, 0), "");  // a draft: saved, nothing else
  EXPECT_EQ(store_->auditFor(id).back().action, "Aufmaßblatt AB-001: Freigabe zurückgenommen");
  EXPECT_EQ(reopen().project(id)->sheets[0].status, SheetStatus::draft);
}

TEST_F(StoreProjectsTest, InvoicesOfSheetsLinkThemInTheSameTransaction) {
  const std::string id = withSheets().id;
  std::set<std::string> chosen{sheetOf(id, 1).id, sheetOf(id, 2).id};
  EXPECT_EQ(refusal([&] { store_->createSheetInvoice(cached(id), {sheetOf(id, 0).id}, false); }),
            "Aufmaßblatt AB-001 ist noch nicht freigegeben.");
  EXPECT_TRUE(store_->docs.empty());

  SalesDoc& draft = store_->createSheetInvoice(cached(id), chosen, true);
  const std::string docId = draft.id;
  EXPECT_EQ(draft.internalNote, "Aufmaßblätter: AB-002, AB-003");
  // Both sheets measure 4 on position 01.0010, and the invoice adds them up into one line: 4 + 4 =
  // 8.
  EXPECT_EQ(draft.lines.at(0).quantity, 8);
  EXPECT_EQ(store_->auditFor(docId).at(0).action,
            "Schlussrechnung aus Aufmaßblätter: AB-002, AB-003");
  EXPECT_EQ(store_->auditFor(id).back().action,
            "Aufmaßblätter: AB-002, AB-003 in Rechnung gestellt");
  // The state follows the linked document: invoiced while it is a draft, billed once it is
  // finalized. Either one locks the sheet, with its own message.
  EXPECT_EQ(store_->sheetState(sheetOf(id, 1)), SheetState::invoiced);
  EXPECT_EQ(refusal([&] { store_->saveSheet(cached(id), sheetOf(id, 1), "x"); }),
            "Aufmaßblatt AB-002 ist in rechnung gestellt und gesperrt.");
  EXPECT_EQ(refusal([&] { store_->reopenSheet(cached(id), sheetOf(id, 1), ""); }),
            "Das Aufmaßblatt AB-002 steht in einem Rechnungsentwurf. Erst den Entwurf löschen.");

  // A second draft while this one exists is refused; nothing changes.
  store_->releaseSheet(cached(id), sheetOf(id, 0));
  // Taken after AB-001 is released. Without that release the call would be refused for the
  // unreleased sheet and never show the rule about the existing draft.
  const Json projectBefore = *stored("projects", id);
  EXPECT_EQ(refusal([&] { store_->createSheetInvoice(cached(id), {sheetOf(id, 0).id}, false); }),
            "Für das Projekt gibt es bereits einen Rechnungsentwurf. Erst den Entwurf "
            "abschließen oder löschen.");
  EXPECT_EQ(*stored("projects", id), projectBefore);
  EXPECT_EQ(store_->docs.size(), 1u);

  Store& s = reopen();
  EXPECT_EQ(s.project(id)->sheets[1].docId, docId);
  store_->doc(docId)->buyerName = "Stadt Musterstadt";
  store_->finalizeDoc(*store_->doc(docId));
  EXPECT_EQ(store_->sheetState(sheetOf(id, 2)), SheetState::billed);
  EXPECT_EQ(refusal([&] { store_->saveSheet(cached(id), sheetOf(id, 2), "x"); }),
            "Aufmaßblatt AB-003 ist abgerechnet und gesperrt.");
  // Cancelled, the invoice no longer holds its sheets.
  store_->cancelDoc(*store_->doc(docId));
  store_->reopenSheet(cached(id), sheetOf(id, 2), "Storno");
  EXPECT_EQ(reopen().project(id)->sheets[2].status, SheetStatus::draft);
}

TEST_F(StoreProjectsTest, AFailedWriteLeavesSheetsProjectAndDocumentsAsStored) {
  const std::string id = withSheets().id;
  const Json before = *stored("projects", id);
  // From here writes fail, so a change made in memory ahead of the write must be taken back in the
  // project, the document list and the books alike.
  fs_.failWrites = true;
  EXPECT_ANY_THROW(store_->createSheetInvoice(cached(id), {sheetOf(id, 1).id}, false));
  EXPECT_TRUE(store_->docs.empty());
  EXPECT_EQ(store_->books().documents().size(), 0u);
  EXPECT_EQ(cached(id).toJson(), before);
  EXPECT_ANY_THROW(store_->releaseSheet(cached(id), sheetOf(id, 0)));
  EXPECT_EQ(cached(id).toJson(), before);
  fs_.failWrites = false;
  // Loading again shows that the failed attempts left nothing behind in storage either.
  reopen();
  EXPECT_EQ(*stored("projects", id), before);
  EXPECT_TRUE(store_->docs.empty());
}

TEST_F(StoreProjectsTest, PhotosPlansAndTheirFilesStayInStep) {
  const std::string id = withSheets().id;
  const std::string sheetId = sheetOf(id, 0).id;
  SheetPhoto photo = store_->addSheetPhoto(cached(id), sheetOf(id, 0), "wand.jpg", "JPEGBYTES");
  EXPECT_EQ(store_->sheetFile(photo.attachmentId), "JPEGBYTES");
  EXPECT_EQ(store_->auditFor(id).back().action, "Aufmaßblatt AB-001: Foto wand.jpg");
  SheetPlan plan = store_->addSheetPlan(cached(id), sheetOf(id, 0), "eg.pdf", "%PDF-1.4");
  // The copy keeps the attachment id, so two plan entries share one stored file. That is why only
  // two attachments are counted below, the photo and the PDF.
  SheetPlan page2 = plan;
  page2.page = 2;
  cached(id).sheets[0].plans.push_back(page2);
  store_->saveSheet(cached(id), sheetOf(id, 0), "Planseite 2");
  ASSERT_EQ(store_->attachments("sheet", sheetId).size(), 2u);

  store_->removeSheetPlan(cached(id), sheetOf(id, 0), plan);
  EXPECT_TRUE(store_->sheetFile(plan.attachmentId));  // page 2 still shows the file
  // With the last entry that refers to it gone, the file goes too.
  store_->removeSheetPlan(cached(id), sheetOf(id, 0), page2);
  EXPECT_FALSE(store_->sheetFile(plan.attachmentId));
  EXPECT_EQ(store_->auditFor(id).back().action, "Aufmaßblatt AB-001: Plan eg.pdf entfernt");
  store_->removeSheetPhoto(cached(id), sheetOf(id, 0), photo);
  EXPECT_FALSE(store_->sheetFile(photo.attachmentId));
  EXPECT_TRUE(reopen().project(id)->sheets[0].photos.empty());
  EXPECT_FALSE(store_->sheetFile("nothing"));

  // The sheet gets a file again, so that deleting it has an attachment to take along.
  store_->addSheetPhoto(cached(id), sheetOf(id, 0), "decke.jpg", "JPEG2");
  // Without a sheet id this line belongs to the project alone. Deleting AB-001 then takes one of
  // four lines and leaves three.
  cached(id).measurements.push_back({.oz = "01.0010", .quantity = 1, .date = day("2025-03-02")});
  store_->saveProject(cached(id), "Zeile ohne Blatt");
  store_->deleteSheet(cached(id), sheetOf(id, 0));
  EXPECT_TRUE(store_->attachments("sheet", sheetId).empty());
  Project& after = *reopen().project(id);
  EXPECT_EQ(after.sheets.size(), 2u);
  EXPECT_EQ(after.measurements.size(), 3u);  // the other sheets' lines and the one without sheet
  EXPECT_EQ(store_->auditFor(id).back().action, "Aufmaßblatt AB-001 gelöscht");
}

TEST_F(StoreProjectsTest, ProjectFilesAreKeptBesideTheProject) {
  Project p = project("Import");
  EXPECT_FALSE(store_->projectFile(p.id));
  // The explicit length is needed because the text holds a zero byte, at which a plain C string
  // would end. The nine bytes are the six of the tag, the zero, 0xff and the literal's closing
  // zero. The project itself was never saved, so the file does not depend on its record.
  store_->saveProjectFile(p.id, std::string("<GAEB>\0\xff", 9));
  EXPECT_EQ(reopen().projectFile(p.id), std::string("<GAEB>\0\xff", 9));
  signInAs(Role::taxAdvisor);
  EXPECT_THROW(store_->saveProjectFile(p.id, "other"), StateError);
  // The refused save must not have replaced the earlier bytes.
  EXPECT_EQ(store_->projectFile(p.id), std::string("<GAEB>\0\xff", 9));
}

}  // namespace
}  // namespace korvane
