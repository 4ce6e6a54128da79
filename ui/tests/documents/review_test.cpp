// The invoice review on a copy of the project, and the position billing
// table's filters and sums, over a fixture project.
#include <gtest/gtest.h>

#include "ui/documents/review.h"
#include "ui/tests/documents/doc_fixture.h"

namespace korvane::ui {
namespace {

// A project with four positions and a finalised partial invoice that bills
// 12 of 10 m² tiles, the silicone as ordered, a text line and an item
// without position number.
class ReviewScreens : public testing::DocScreens {
 protected:
  // The project is saved first because the invoice refers to it by id. Ordered are 10 × 50 = 500,
  // 5 × 4 = 20, 2 × 100 = 200 and 1 × 30 = 30 €; the sums in the tests follow from these.
  void SetUp() override {
    DocScreens::SetUp();
    Project p;
    p.name = "Bad Meier";
    p.positions = {
        {.oz = "01", .shortText = "Fliesen", .unit = "m²", .quantity = 10, .unitPrice = 50},
        {.oz = "02", .shortText = "Silikon", .unit = "m", .quantity = 5, .unitPrice = 4},
        {.oz = "03",
         .shortText = "Abdichtung",
         .unit = "m²",
         .quantity = 2,
         .unitPrice = 100,
         .isProvisional = true},
        {.oz = "04",
         .shortText = "Sockel",
         .unit = "m",
         .quantity = 1,
         .unitPrice = 30,
         .isAddendum = true},
    };
    projectId = store().saveProject(p, "angelegt").id;
    SalesDoc d{.type = DocType::partialInvoice};
    d.buyerName = "Bauherr Meier";
    d.buyerStreet = "Gartenweg 3";
    d.buyerPostcode = "50733";
    d.buyerCity = "Köln";
    d.projectId = projectId;
    d.lines = {
        DocLine{.oz = "01", .name = "Fliesen", .quantity = 12, .unitCode = "MTK", .price = 50},
        DocLine{.oz = "02", .name = "Silikon", .quantity = 5, .unitCode = "MTR", .price = 4},
        DocLine{.kind = LineKind::text, .oz = "09", .name = "Bad oben"},
        DocLine{.name = "Anfahrt", .quantity = 1, .price = 40}};
    store().saveDoc(d);
    invoiceId = store().finalizeDoc(d).id;
  }
  // Builds a fresh page model from what is stored at that moment, so calling it again after a save
  // stands for reopening the page.
  std::unique_ptr<ReviewPageModel> review() {
    auto m = std::make_unique<ReviewPageModel>();
    m->setStoreContext(context.get());
    m->start(QString::fromStdString(projectId), QString::fromStdString(invoiceId));
    return m;
  }
  // Refers to the store's current state and is looked up anew on each call; take a copy to compare
  // with an earlier state.
  const Project& project() { return *store().project(projectId); }
  std::string number() { return *store().doc(invoiceId)->number; }
  // The index counts the lines under review, not those of the invoice, and the map is a copy that
  // does not follow later edits.
  QVariantMap line(const ReviewPageModel& m, int i) { return m.lines()[i].toMap(); }

  std::string projectId, invoiceId;
};

TEST_F(ReviewScreens, ANewReviewApprovesEveryLineAsBilledAndSavesEmpty) {
  auto m = review();
  EXPECT_TRUE(m->isNew());
  // A new review can be saved without any edit, since approving everything as billed is a result
  // in itself.
  EXPECT_TRUE(m->canSave());
  EXPECT_EQ(m->title().toStdString(), "Prüfvermerk Abschlagsrechnung " + number());
  EXPECT_EQ(m->positionsTitle(), "Positionen (2)");  // no text line, no item without OZ
  EXPECT_EQ(line(*m, 0)["billing"].toString(), "12 MTK × 50,00 €");
  EXPECT_EQ(line(*m, 0)["billed"].toString(), "= 600,00 €");
  EXPECT_EQ(line(*m, 0)["cut"].toString(), "");
  // 600 + 20 €; the 40 € line without a position number is not part of it.
  EXPECT_EQ(m->totals()["billed"].toString(), "620,00 €");
  EXPECT_EQ(m->totals()["cut"].toString(), "0,00 €");
  ASSERT_TRUE(m->save());
  // Null would mean no review is stored, whereas a review without lines means that nothing was
  // changed.
  const InvoiceReview* saved = project().reviewOf(invoiceId);
  ASSERT_NE(saved, nullptr);
  EXPECT_TRUE(saved->lines.empty());  // all approved as billed
  EXPECT_EQ(store().auditFor(projectId).back().action, "Prüfvermerk zu " + number() + " erfasst");
}

TEST_F(ReviewScreens, CutsQuantitiesPricesAndWhatIsStored) {
  auto m = review();
  int rebuilt = 0;  // the rows are made anew: their fields would lose the focus
  QObject::connect(m.get(), &ReviewPageModel::linesChanged, m.get(), [&] { ++rebuilt; });
  struct Step {
    const char* oz;
    const char* quantity;  // nullptr: unchanged
    const char* price;
    const char* cut;
    bool cutPositive;
  };
  // The steps act on the same model one after the other, so each starts from the values the
  // previous one left. 13 × 50 = 650 € is 50 more than billed, hence a negative cut; 10 × 50
  // leaves 100 € cut; 5 × 3.50 = 17.50 € leaves 2.50 of 20.
  const Step steps[] = {
      {"01", "", nullptr, "− 600,00 €", true},     // emptied: 0 approved, all cut
      {"01", "13", nullptr, "− -50,00 €", false},  // above the billed quantity
      {"01", "10", "50", "− 100,00 €", true},      // the billed price is no price of its own
      {"02", nullptr, "3.5", "− 2,50 €", true},
  };
  for (const Step& s : steps) {
    if (s.quantity) m->setQuantity(s.oz, s.quantity);
    if (s.price) m->setUnitPrice(s.oz, s.price);
    // Row 0 holds position 01 and row 1 position 02.
    const int i = std::string(s.oz) == "01" ? 0 : 1;
    EXPECT_EQ(line(*m, i)["cut"].toString().toStdString(), s.cut) << s.oz << " " << s.quantity;
    EXPECT_EQ(line(*m, i)["cutPositive"].toBool(), s.cutPositive) << s.oz;
  }
  // Entering the billed price of 50 counts as no change, so the field stays empty and follows the
  // invoice.
  EXPECT_EQ(line(*m, 0)["unitPrice"].toString(), "");
  EXPECT_EQ(rebuilt, 0);
  // The state of a single line can be fetched by its number, which lets a row refresh without
  // linesChanged.
  EXPECT_EQ(m->lineState("02")["cut"].toString(), "− 2,50 €");
  m->setReason("01", "Aufmaß geprüft");
  m->setReviewer("Architekt Roth");
  // 500 + 17.50 € approved out of 620 billed, which leaves 102.50 cut.
  EXPECT_EQ(m->totals()["approved"].toString(), "517,50 €");
  EXPECT_EQ(m->totals()["cut"].toString(), "102,50 €");
  EXPECT_TRUE(m->totals()["cutPositive"].toBool());
  ASSERT_TRUE(m->save());
  const InvoiceReview* saved = project().reviewOf(invoiceId);
  ASSERT_NE(saved, nullptr);
  ASSERT_EQ(saved->lines.size(), 2u);
  EXPECT_EQ(saved->lines[0].quantity, Decimal(10));
  EXPECT_EQ(saved->lines[0].unitPrice, std::nullopt);
  EXPECT_EQ(saved->lines[1].unitPrice, Decimal::parse("3.5"));
  EXPECT_EQ(saved->reviewer, "Architekt Roth");

  // Opened again: a copy of the stored review, unchanged until an edit.
  auto again = review();
  EXPECT_FALSE(again->isNew());
  EXPECT_FALSE(again->canSave());
  // Takes back every cut, which counts as an edit and makes saving possible.
  again->approveAll();
  EXPECT_TRUE(again->canSave());
  EXPECT_EQ(again->totals()["cut"].toString(), "0,00 €");
  EXPECT_EQ(project().reviewOf(invoiceId)->lines.size(), 2u);  // leaving keeps what is stored
  ASSERT_TRUE(again->save());
  // The review itself remains, now without lines, and the audit entry says changed instead of
  // recorded.
  EXPECT_TRUE(project().reviewOf(invoiceId)->lines.empty());
  EXPECT_EQ(store().auditFor(projectId).back().action, "Prüfvermerk zu " + number() + " geändert");
}

TEST_F(ReviewScreens, ARefusedSaveOrDeletionLeavesTheStoredProject) {
  auto first = review();
  first->setQuantity("01", "10");
  ASSERT_TRUE(first->save());
  // A copy, because project() returns a reference and the store is reopened below.
  const Project stored = project();
  // The store is opened again under a role whose changes to reviews are refused. The model is
  // created after that, so it works on the reopened store.
  repo->signInAs(Role::taxAdvisor);
  repo->reopen(*context);
  auto m = review();
  m->setQuantity("01", "1");
  EXPECT_FALSE(m->save());
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_EQ(project().reviews, stored.reviews);
  EXPECT_EQ(line(*m, 0)["quantity"].toString(), "1");  // the page keeps its edits
  // remove() merely asks; the deletion is tried, and refused, when the question is answered with
  // yes.
  m->remove();
  m->answer(m->question().id, true);
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_EQ(project().reviews, stored.reviews);
}

TEST_F(ReviewScreens, DeletingAsksFirst) {
  // This model is gone after the statement, so the next one can find the review only in the store.
  ASSERT_TRUE(review()->save());
  auto m = review();
  int finished = 0;
  QObject::connect(m.get(), &ReviewPageModel::finished, m.get(), [&] { ++finished; });
  m->remove();
  EXPECT_EQ(m->question().content["message"].toString().toStdString(),
            "Der Prüfvermerk zu " + number() + " wird entfernt.");
  m->answer(m->question().id, false);
  EXPECT_NE(project().reviewOf(invoiceId), nullptr);
  m->remove();
  m->answer(m->question().id, true);
  EXPECT_EQ(project().reviewOf(invoiceId), nullptr);
  // One signal in total: neither asking nor answering no may end the page, only the confirmed
  // deletion does.
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(store().auditFor(projectId).back().action, "Prüfvermerk zu " + number() + " gelöscht");
}

TEST_F(ReviewScreens, BillingTableFiltersCaptionAndSums) {
  PositionBillingModel t;
  t.setStoreContext(context.get());
  t.setProjectId(QString::fromStdString(projectId));
  // With no review stored, the caption names the invoice and says that an audit note is still to
  // come.
  EXPECT_EQ(t.caption().toStdString(),
            "berechnet lt. " + number() + " · noch kein Prüfvermerk · netto vor Nachlässen");
  auto labels = [&] {
    QStringList out;
    for (const QVariant& s : t.segments()) out << s.toMap()["label"].toString();
    return out;
  };
  // Two positions are billed and shown by default, none deviates yet, and four exist in all.
  EXPECT_EQ(labels(), (QStringList{"Mit Leistung", "Gekürzt (0)", "Alle (4)"}));
  ASSERT_EQ(t.rows().size(), 2);  // billed positions only
  QVariantMap tiles = t.rows()[0].toMap();
  EXPECT_EQ(tiles["ordered"].toString(), "10 m²");
  EXPECT_EQ(tiles["measured"].toString(), "–");
  // A dash stands for a value that does not exist yet, as opposed to an amount of zero.
  EXPECT_EQ(tiles["approved"].toString(), "–");
  EXPECT_EQ(tiles["cut"].toString(), "–");
  EXPECT_EQ(tiles["open"].toString(), "-100,00 €");  // billed beyond the order
  EXPECT_TRUE(tiles["openNegative"].toBool());
  EXPECT_EQ(t.sums()["approved"].toString(), "–");
  EXPECT_EQ(t.sums()["cut"].toString(), "0,00 €");

  t.setFilter("alle");
  ASSERT_EQ(t.rows().size(), 4);
  const QVariantMap provisional = t.rows()[2].toMap();
  EXPECT_EQ(provisional["text"].toString(), "Abdichtung (Bedarf)");
  EXPECT_EQ(provisional["contract"].toString(), "200,00 €");
  // The contingency position shows its 200 € as contract value but leaves nothing open, since it
  // does not count as ordered.
  EXPECT_EQ(provisional["open"].toString(), "0,00 €");
  EXPECT_EQ(t.rows()[3].toMap()["text"].toString(), "Sockel (NA)");
  EXPECT_EQ(t.sums()["label"].toString(), "Summe (4 Positionen)");
  // 500 + 20 + 30 €.
  EXPECT_EQ(t.sums()["contract"].toString(), "550,00 €");  // without the contingency position

  // An audit note that cuts the tiles to 10 and approves more silicone than billed.
  auto m = review();
  m->setQuantity("01", "10");
  m->setReason("01", "Aufmaß");
  // 6 × 4 = 24 € approved against 20 billed, a cut of -4 €.
  m->setQuantity("02", "6");
  ASSERT_TRUE(m->save());
  // The table has not been set up again: it follows the saved review by itself.
  EXPECT_EQ(t.caption().toStdString(), "berechnet lt. " + number() +
                                           " · anerkannt lt. Prüfvermerk zu " + number() +
                                           " · netto vor Nachlässen");
  // Counts deviations in both directions, so the raised silicone is included.
  EXPECT_EQ(labels()[1], "Gekürzt (2)");
  t.setFilter("gekuerzt");
  ASSERT_EQ(t.rows().size(), 2);
  EXPECT_EQ(t.rows()[0].toMap()["cut"].toString(), "100,00 €");
  EXPECT_TRUE(t.rows()[0].toMap()["cutPositive"].toBool());
  EXPECT_EQ(t.rows()[1].toMap()["cut"].toString(), "-4,00 €");
  EXPECT_FALSE(t.rows()[1].toMap()["cutPositive"].toBool());
  // The negative cut is not marked as positive but is still set in bold, so that it stands out as
  // a deviation.
  EXPECT_TRUE(t.rows()[1].toMap()["cutBold"].toBool());
  EXPECT_EQ(t.rows()[0].toMap()["reason"].toString(), "Aufmaß");
  // 100 - 4 = 96 € cut, and 500 + 24 = 524 € approved, which together make up the 620 billed.
  EXPECT_EQ(t.sums()["cut"].toString(), "96,00 €");
  EXPECT_EQ(t.sums()["approved"].toString(), "524,00 €");
  EXPECT_EQ(t.filter(), "gekuerzt");  // a new state keeps the selection
}

TEST_F(ReviewScreens, ATableWithoutServicesShowsNothingUnderTheDefaultFilter) {
  Project p;
  p.name = "Leer";
  // One position and no invoice: the default filter finds no billed position, and the caption
  // leaves out the part that names an invoice.
  p.positions = {{.oz = "1", .shortText = "A", .quantity = 1, .unitPrice = 1}};
  const std::string id = store().saveProject(p, "angelegt").id;
  PositionBillingModel t;
  t.setStoreContext(context.get());
  t.setProjectId(QString::fromStdString(id));
  EXPECT_TRUE(t.sums()["empty"].toBool());
  EXPECT_EQ(t.caption(), "noch kein Prüfvermerk · netto vor Nachlässen");
  // The position itself is there and appears once the filter no longer asks for billed services.
  t.setFilter("alle");
  EXPECT_EQ(t.rows().size(), 1);
}

}  // namespace
}  // namespace korvane::ui
