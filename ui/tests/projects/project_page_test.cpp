// The project page: its frame, saving on copies, the shared search, the LV
// tab, the position dialog and the project data card.
#include <gtest/gtest.h>

#include "ui/common/screen_hooks.h"
#include "ui/tests/projects/project_fixture.h"
#include "ui/tests/settings/wait_for.h"

namespace korvane::ui {
namespace {

// Drives the project page's model, its tabs, the data card and the position dialog without a
// window. A test stores a project through the fixture, opens a page model on its id and lets the
// parts follow that page, then compares repository, audit entries and notices with what the models
// show. Typed values wait on the page until another field is edited, typing pauses or commitEdits
// is called, so the tests commit before they read the store. The position dialog works on its own
// position instead and touches the project only on accept or remove.
class ProjectPage : public testing::ProjectScreens {
 protected:
  // Keeps the order of auditFor. The tests read back() as the newest entry, so that order has to
  // be oldest first.
  std::vector<std::string> actions(const std::string& id) {
    std::vector<std::string> out;
    for (const AuditEntry& e : store().auditFor(id)) out.push_back(e.action);
    return out;
  }
  // Reads through the model's role and not from the project, so the result is the rows as filtered
  // and ordered for display.
  std::vector<std::string> ozs(const LvTabModel& lv) {
    std::vector<std::string> out;
    for (int r = 0; r < lv.count(); ++r)
      out.push_back(lv.data(lv.index(r), LvTabModel::OzRole).toString().toStdString());
    return out;
  }
};

TEST_F(ProjectPage, AMissingProjectIsNotFound) {
  // The local name hides the fixture's page() inside its own initialiser, so the call needs
  // this->.
  auto page = this->page("weg");
  EXPECT_FALSE(page->found());
  const std::string id = project().id;
  auto shown = this->page(id);
  EXPECT_TRUE(shown->found());
  EXPECT_EQ(shown->title(), "Halle Süd");
  // The page is already open here, so found() has to follow the store and not just the lookup made
  // when the page was built.
  store().deleteProject(*store().project(id));
  EXPECT_FALSE(shown->found());
}

TEST_F(ProjectPage, NarrowBelowSixHundredPixels) {
  // The limit is exclusive: 600 itself already gets the wide layout.
  EXPECT_TRUE(ProjectPageModel::narrow(599));
  EXPECT_FALSE(ProjectPageModel::narrow(600));
}

TEST_F(ProjectPage, TabsOfLaterScreensShowOnceTheyExist) {
  auto page = this->page(project().id);
  EXPECT_EQ(page->tabs().size(), 5);
  EXPECT_EQ(page->tabs()[3].toMap()["label"], "MPEL");
  EXPECT_EQ(page->tabs()[4].toMap()["label"], "Stunden und Kalkulation");
  // The hooks are shared by the whole process. The value is kept and put back at the end, or later
  // tests would miss the MPEL tab.
  const QString mpel = screenHooks().mpelTab;
  screenHooks().mpelTab.clear();
  // An ASSERT would return here on failure and skip the restore below.
  EXPECT_EQ(page->tabs().size(), 4);
  screenHooks().mpelTab = mpel;
}

// A refused change stays out of memory: the next allowed save does not take it along.
TEST_F(ProjectPage, ARefusedPriceIsNotStoredWithTheNextMeasurement) {
  const std::string id = project().id;
  auto page = this->page(id);
  auto lv = part<LvTabModel>(page.get());
  auto measure = part<MeasurementTabModel>(page.get());
  store().session = SyncSession{.user = {.email = "kim@example.de", .role = Role::taxAdvisor}};
  // The price is only pending after this call. The missing right shows up at commitEdits, which
  // tries the save.
  lv->setPrice(0, "77");
  page->commitEdits();
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_TRUE(notices->last().starts_with("Keine Berechtigung: ")) << notices->last();
  EXPECT_EQ(store().project(id)->positions[0].unitPrice, Decimal(50));
  store().session.reset();
  // This save writes the whole project, so a price of 77 left over in memory would be stored along
  // with the measurement. The decimal comma is accepted: "12,5" becomes 12.5.
  ASSERT_TRUE(measure->add(0, "12,5", "EG", QDateTime::currentDateTime()));
  // Reads the stored record itself, since the project in memory could differ from it.
  const Project stored = Project::fromJson(*store()._read("projects", id));
  EXPECT_EQ(stored.positions[0].unitPrice, Decimal(50));
  ASSERT_EQ(stored.measurements.size(), 1u);
  EXPECT_EQ(stored.measurements[0].quantity, Decimal::parse("12.5"));
}

TEST_F(ProjectPage, TextEditsSaveOnceTypingStopsAsOneEntry) {
  const std::string id = project().id;
  auto page = this->page(id);
  auto card = part<ProjectDataCardModel>(page.get());
  const std::size_t before = actions(id).size();
  // Each keystroke replaces the pending text of the same field, so only "Halle Ost" is ever saved.
  for (const char* typed : {"H", "Ha", "Hal", "Halle Ost"}) card->setText("name", typed);
  EXPECT_EQ(store().project(id)->name, "Halle Süd");  // still typing
  EXPECT_TRUE(page->editPending());
  // Another field saves the one before.
  card->setText("number", "P-1");
  EXPECT_EQ(store().project(id)->name, "Halle Ost");
  // Then the pause after the last keystroke.
  ASSERT_TRUE(testing::waitUntil([&] { return !page->editPending(); }));
  EXPECT_EQ(store().project(id)->number, "P-1");
  const std::vector<std::string> after = actions(id);
  // One entry for the name, despite its four keystrokes, and one for the number.
  EXPECT_EQ(after.size(), before + 2);
  EXPECT_EQ(after.back(), "geändert");
  EXPECT_EQ(page->title(), "Halle Ost");
}

TEST_F(ProjectPage, DeletingAsksAndIsRefusedWithFinalisedDocuments) {
  const std::string id = project().id;
  auto page = this->page(id);
  bool closed = false;
  QObject::connect(page.get(), &ProjectPageModel::closed, [&] { closed = true; });
  page->askDelete();
  EXPECT_EQ(page->question().content["message"], "Halle Süd mit LV und Aufmaß löschen?");
  // Answers carry the id of the question they belong to. A "no" leaves the project in place.
  page->answer(page->question().id, false);
  EXPECT_NE(store().project(id), nullptr);
  // A finalised invoice blocks deletion. The question is still asked, and the refusal comes as a
  // notice after the "yes".
  projectDoc(id, DocType::invoice, 100);
  page->askDelete();
  page->answer(page->question().id, true);
  EXPECT_EQ(notices->last(), "Projekt hat abgeschlossene Belege und kann nicht gelöscht werden.");
  EXPECT_FALSE(closed);
  const std::string other = project({}, "Leer").id;
  auto empty = this->page(other);
  // Sets the same flag as the first page. It is still false at this point, so a true value below
  // can only come from this deletion.
  QObject::connect(empty.get(), &ProjectPageModel::closed, [&] { closed = true; });
  empty->askDelete();
  empty->answer(empty->question().id, true);
  EXPECT_TRUE(closed);
  EXPECT_EQ(store().project(other), nullptr);
}

TEST_F(ProjectPage, RecomputesOnlyForItsProjectAndItsDocuments) {
  const std::string id = project().id;
  const std::string other = project({}, "Andere").id;
  auto page = this->page(id);
  // Later counts are compared with this one, because opening the page may already have counted up.
  const int start = page->revision();
  change(other, [](Project& p) { p.name = "Andere 2"; });
  SalesDoc elsewhere = draft();
  EXPECT_EQ(page->revision(), start);
  // Until it carries the project's id the document does not concern the page.
  elsewhere.projectId = id;
  store().saveDoc(elsewhere);  // now one of ours
  // Exactly one step for one save, so a page that recomputed twice would fail too.
  EXPECT_EQ(page->revision(), start + 1);
  change(id, [](Project& p) { p.number = "7"; });
  EXPECT_EQ(page->revision(), start + 2);
}

TEST_F(ProjectPage, OneSearchFiltersBothTabsIgnoringCase) {
  // "12.3" occurs inside the OZ 01.12.30 and in the text "Fenster 12.3 x 2", so the search has to
  // cover both columns and match anywhere in them. "mauer" has to find "MAUERWERK".
  const std::string id = project({{.oz = "01.12.30", .shortText = "Wand"},
                                  {.oz = "02.0010", .shortText = "Fenster 12.3 x 2"},
                                  {.oz = "03.0010", .shortText = "MAUERWERK"}})
                             .id;
  auto page = this->page(id);
  auto lv = part<LvTabModel>(page.get());
  auto measure = part<MeasurementTabModel>(page.get());
  // The text is set on the page alone. Both tabs follow it without a call of their own.
  page->setSearchText("12.3");
  EXPECT_EQ(ozs(*lv), (std::vector<std::string>{"01.12.30", "02.0010"}));
  // The project has no measurements, so the rows counted here are positions.
  EXPECT_EQ(measure->count(), 2);
  page->setSearchText("mauer");
  EXPECT_EQ(ozs(*lv), (std::vector<std::string>{"03.0010"}));
  EXPECT_EQ(measure->count(), 1);
}

// ---- the LV tab ----

TEST_F(ProjectPage, LvFiguresOfAnEmptyAndOfAnImportedBill) {
  auto empty = this->page(project({}, "Leer").id);
  auto lv = part<LvTabModel>(empty.get());
  QVariantList facts = lv->facts();
  // Two figures are there even for an empty bill. The others below appear only when there is a
  // discount, an unpriced position or a source file.
  ASSERT_EQ(facts.size(), 2);
  EXPECT_EQ(facts[0].toMap()["value"], "0");
  EXPECT_EQ(facts[1].toMap()["value"], "0,00 €");
  const std::string id = project().id;
  change(id, [](Project& p) {
    p.sourceFile = "halle.x83";
    p.gaebPhase = 83;
    p.lvDiscountPercent = 3;
    // Has neither price nor quantity, so it leaves the total alone and tests how provisional
    // positions count among the unpriced ones.
    p.positions.push_back({.oz = "03.0010", .shortText = "Bedarf", .isProvisional = true});
  });
  auto page = this->page(id);
  lv = part<LvTabModel>(page.get());
  facts = lv->facts();
  ASSERT_EQ(facts.size(), 5);
  // The sum before the discount is 100 * 50 + 200 * 20, and the third position adds nothing at
  // price 0.
  EXPECT_EQ(facts[1].toMap()["value"], "8.730,00 €");  // 9.000 less 3 %
  EXPECT_EQ(facts[2].toMap()["label"], "Nachlässe");
  EXPECT_EQ(facts[3].toMap()["label"], "ohne Preis");
  EXPECT_EQ(facts[3].toMap()["value"], "1");  // the provisional one is not counted
  EXPECT_EQ(facts[4].toMap()["value"], "halle.x83 (X83)");
  // The position is still tagged as having no price, although the figure above leaves it out.
  EXPECT_EQ(positionTags(page->state()->project.positions[3]),
            (QStringList{"Bedarfsposition", "ohne Preis"}));
  EXPECT_EQ(lv->data(lv->index(0), LvTabModel::TotalRole), "5.000,00 €");
  EXPECT_EQ(lv->data(lv->index(0), LvTabModel::QuantityRole), "100 m2");
}

TEST_F(ProjectPage, APriceIsSavedWithItsOz) {
  const std::string id = project().id;
  auto page = this->page(id);
  auto lv = part<LvTabModel>(page.get());
  lv->setPrice(2, "12.5");
  // Replaces the pending 12.5 of the same row before anything is saved.
  lv->setPrice(2, "12.75");
  page->commitEdits();
  EXPECT_EQ(store().project(id)->positions[2].unitPrice, Decimal::parse("12.75"));
  EXPECT_EQ(actions(id).back(), "EP 02.0010 geändert");
  // An emptied field means price zero, not "keep the old price".
  lv->setPrice(2, "");
  page->commitEdits();
  EXPECT_EQ(store().project(id)->positions[2].unitPrice, Decimal());
}

// ---- the position dialog ----

TEST_F(ProjectPage, ANewAddendumTakesTheLowestFreeOz) {
  const std::string id = project().id;
  auto page = this->page(id);
  PositionDialogModel dialog;
  // Sets the property by name with the page in a QVariant, the way a QML binding would.
  dialog.setProperty("project", QVariant::fromValue(page.get()));
  for (const char* expected : {"NA01.0010", "NA02.0010", "NA03.0010"}) {
    // -1 starts a new position, while any other value is the row to edit. Accepting stores the
    // position, so the next round finds that number taken and moves on.
    dialog.start(-1);
    EXPECT_EQ(dialog.position().oz, expected);
    EXPECT_EQ(dialog.title(), "Neue Position (Nachtrag)");
    ASSERT_TRUE(dialog.accept());
  }
  EXPECT_EQ(actions(id).back(), "Position NA03.0010 angelegt");
  // After a deletion the number is free again, not taken twice.
  dialog.start(3);
  ASSERT_TRUE(dialog.remove());
  EXPECT_EQ(actions(id).back(), "Position NA01.0010 gelöscht");
  dialog.start(-1);
  EXPECT_EQ(dialog.position().oz, "NA01.0010");
  const ProjectPosition& p = dialog.position();
  EXPECT_EQ(p.unit, "St");
  EXPECT_EQ(p.unitCode, "H87");
  EXPECT_EQ(p.quantity, Decimal(1));
  EXPECT_TRUE(p.isAddendum);
}

TEST_F(ProjectPage, OzRefusals) {
  const std::string id = project().id;
  // Locks rows 0 and 1 in different ways: 01.0010 has a measurement, 01.0020 stands in an invoice.
  // That invoice is only a draft, and it locks the OZ all the same.
  measuredAndInvoiced(id, DocType::partialInvoice);
  auto page = this->page(id);
  PositionDialogModel dialog;
  dialog.setProperty("project", QVariant::fromValue(page.get()));
  struct Case {
    int position;
    const char* oz;
    const char* message;
  };
  // Blank text, a duplicate on a new position, a duplicate on an existing one, then the two locked
  // positions. The last two use free numbers, so only the lock can refuse them.
  const std::vector<Case> cases = {
      {-1, "  ", "OZ darf nicht leer sein."},
      {-1, "02.0010", "OZ 02.0010 gibt es im LV schon."},
      {2, "01.0020", "OZ 01.0020 gibt es im LV schon."},
      {0, "01.0011",
       "OZ 01.0010 hat Aufmaß oder steht in Rechnungen und kann nicht geändert werden."},
      {1, "01.0021",
       "OZ 01.0020 hat Aufmaß oder steht in Rechnungen und kann nicht geändert werden."},
  };
  const Project before = *store().project(id);
  for (const Case& c : cases) {
    // Starting again drops the refused text of the case before.
    dialog.start(c.position);
    dialog.set("oz", c.oz);
    EXPECT_FALSE(dialog.accept()) << c.oz;
    EXPECT_EQ(notices->last(), c.message);
  }
  // Compares the whole project, so a refusal that changed any other field would show as well.
  EXPECT_EQ(*store().project(id), before);
  // Without measurements or invoice lines the OZ may change.
  dialog.start(2);
  dialog.set("oz", "02.0011");
  EXPECT_TRUE(dialog.accept());
  EXPECT_EQ(store().project(id)->positions[2].oz, "02.0011");
  // The entry names the new OZ, not the one it replaced.
  EXPECT_EQ(actions(id).back(), "Position 02.0011 geändert");
}

TEST_F(ProjectPage, TheUnitSetsItsCode) {
  auto page = this->page(project().id);
  PositionDialogModel dialog;
  dialog.setProperty("project", QVariant::fromValue(page.get()));
  dialog.start(0);
  dialog.set("unit", "m²");
  EXPECT_EQ(dialog.position().unitCode, "MTK");
  // A unit without a code of its own falls back to C62 and does not keep the MTK of the unit
  // before.
  dialog.set("unit", "Kiste");
  EXPECT_EQ(dialog.position().unitCode, "C62");
  dialog.set("quantity", "");
  EXPECT_EQ(dialog.position().quantity, Decimal());
  // Not accepted: the stored position stays.
  EXPECT_EQ(store().project(page->projectId().toStdString())->positions[0].unit, "m2");
}

TEST_F(ProjectPage, DeletingAPositionIsRefusedForMeasurementsAndInvoiceLines) {
  const std::string id = project().id;
  measuredAndInvoiced(id);
  auto page = this->page(id);
  PositionDialogModel dialog;
  dialog.setProperty("project", QVariant::fromValue(page.get()));
  dialog.start(0);
  EXPECT_FALSE(dialog.remove());
  EXPECT_EQ(notices->last(), "Position hat Aufmaß und kann nicht gelöscht werden");
  dialog.start(1);
  EXPECT_FALSE(dialog.remove());
  EXPECT_EQ(notices->last(), "Position steht in Rechnungen und kann nicht gelöscht werden");
  EXPECT_EQ(store().project(id)->positions.size(), 3u);
  // The third position has neither measurements nor invoice lines, so nothing holds it.
  dialog.start(2);
  EXPECT_TRUE(dialog.remove());
  EXPECT_EQ(store().project(id)->positions.size(), 2u);
}

// ---- the project data card ----

TEST_F(ProjectPage, AClientsLeitwegIdFillsOnlyAnEmptyReference) {
  ContactRecord c;
  c.name = "Stadt Köln";
  c.leitwegId = "05315-12345-67";
  store().saveContact(c);
  ContactRecord supplier;
  supplier.name = "Baustoffe GmbH";
  // Suppliers are not offered as clients, which keeps the list below at two entries.
  supplier.role = ContactRole::supplier;
  store().saveContact(supplier);
  const std::string id = project().id;
  auto page = this->page(id);
  auto card = part<ProjectDataCardModel>(page.get());
  ASSERT_EQ(card->clients().size(), 2);  // "– wählen –" and the customer
  EXPECT_EQ(card->clients()[0].toMap()["label"], "– wählen –");
  card->chooseClient(1);
  // Choosing a client saves at once. Typed fields such as the retention below need commitEdits
  // first.
  EXPECT_EQ(store().project(id)->buyerReference, "05315-12345-67");
  EXPECT_EQ(card->clientIndex(), 1);
  change(id, [](Project& p) { p.buyerReference = "B-1"; });
  // Clears the client first, so that choosing it again is a real change and would overwrite "B-1"
  // if the reference were not checked for being empty.
  card->chooseClient(0);
  card->chooseClient(1);
  EXPECT_EQ(store().project(id)->buyerReference, "B-1");
  card->chooseClient(0);
  EXPECT_FALSE(store().project(id)->contactId);
  card->setRetention("");
  page->commitEdits();
  EXPECT_EQ(store().project(id)->retentionPercent, Decimal());
}

}  // namespace
}  // namespace korvane::ui
