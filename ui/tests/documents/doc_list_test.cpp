// The document lists' view model over a real repository: group, filters,
// totals, search steps, exports and the dunning count.
#include <gtest/gtest.h>

#include <map>

#include "core/src/sales/dunning.h"
#include "ui/documents/documents.h"
#include "ui/tests/documents/doc_fixture.h"

namespace korvane::ui {
namespace {

// Stores documents through the fixture's repository, builds a list model for one group over the
// same context and compares its counts, totals, row roles and export bytes with what was stored.
// Once list() has completed a model, it follows the store by itself, so some tests create it first
// and store afterwards. The expected sums rest on the fixture's line of 10 × 50 €, which makes
// 500,00 net and 595,00 gross per document.
class DocLists : public testing::DocScreens {
 protected:
  // Group and context are set first and componentComplete() comes last, as QML does once an
  // element's properties are set. No QML engine creates the model here, so the call is made by
  // hand.
  std::unique_ptr<DocListModel> list(const char* group) {
    auto m = std::make_unique<DocListModel>();
    m->setGroup(group);
    m->setStoreContext(context.get());
    m->componentComplete();
    return m;
  }
  std::vector<std::string> numbers(const DocListModel& m) {
    std::vector<std::string> out;
    for (const SalesDoc* d : m.shown()) out.push_back(d->displayNumber());
    return out;
  }
};

TEST_F(DocLists, NothingShownGivesTheEmptyTexts) {
  auto offers = list("offers");
  EXPECT_EQ(offers->count(), 0);
  EXPECT_EQ(offers->totalsLineText(), "0 Belege · netto 0,00 € · brutto 0,00 €");
  EXPECT_EQ(offers->emptyText(), "Keine Angebote gefunden.");
  EXPECT_EQ(offers->newType(), "offer");
  EXPECT_EQ(offers->newTypeLabel(), "Angebot");
  EXPECT_FALSE(offers->invoices());
  auto orders = list("orders");
  EXPECT_EQ(orders->csvFileName(), "Aufträge_und_Lieferscheine.csv");
  EXPECT_EQ(orders->statusChips().size(), 5);
}

TEST_F(DocLists, GroupsTotalsAndRows) {
  finalised();                                      // 595,00, open
  SalesDoc& note = finalised(DocType::creditNote);  // lowers net and gross
  draft(DocType::offer);                            // another group
  SalesDoc partial = draft(DocType::partialInvoice);
  (void)note;
  auto invoices = list("invoices");
  EXPECT_EQ(invoices->count(), 3);
  // Net is 500 − 500 + 500 and gross 595 − 595 + 595: the credit note subtracts, while the draft
  // partial invoice counts in full. The offer belongs to another group, hence three rows.
  EXPECT_EQ(invoices->totalsLineText(),
            "3 Belege · netto 500,00 € · brutto 595,00 € · offen 595,00 €");
  // The rows read the document's figures through the roles.
  int row = -1;
  // The row is looked up by id, so the test does not depend on the sort order. If the id is
  // missing, row stays -1 and the assertion below ends the test before an index is built from it.
  for (int i = 0; i < invoices->rowCount(); ++i)
    if (invoices->data(invoices->index(i), DocListModel::DocIdRole).toString().toStdString() ==
        partial.id)
      row = i;
  ASSERT_GE(row, 0);
  EXPECT_EQ(invoices->data(invoices->index(row), DocListModel::TitleRole).toString(),
            "Abschlagsrechnung Entwurf · Bauherr Meier");
  EXPECT_EQ(invoices->data(invoices->index(row), DocListModel::AmountRole).toString(), "595,00 €");
  EXPECT_EQ(invoices->data(invoices->index(row), DocListModel::StatusRole).toString(), "draft");
}

TEST_F(DocLists, CreditNotesAndCancellationsAreListedWithTheirMinus) {
  const std::string note = finalised(DocType::creditNote).id;
  const std::string invoice = finalised().id;
  auto invoices = list("invoices");
  std::map<std::string, QString> amounts;
  for (int i = 0; i < invoices->rowCount(); ++i)
    amounts[invoices->data(invoices->index(i), DocListModel::DocIdRole).toString().toStdString()] =
        invoices->data(invoices->index(i), DocListModel::AmountRole).toString();
  EXPECT_EQ(amounts[note], "-595,00 €");
  EXPECT_EQ(amounts[invoice], "595,00 €");
  EXPECT_EQ(docTileTexts(*store().doc(note), store().books(), LocalDateTime::now()).amount,
            "-595,00 €");
}

TEST_F(DocLists, StatusChipsFiltersAndTheirReset) {
  const std::string open = finalised().id;
  draft();
  auto m = list("invoices");
  m->setStatusFilter("draft");
  EXPECT_EQ(m->count(), 1);
  m->setStatusFilter("draft");  // the chosen chip stays chosen
  EXPECT_EQ(m->statusFilter(), "draft");
  EXPECT_TRUE(m->hasFilters());
  m->resetFilters();
  EXPECT_EQ(m->count(), 2);
  EXPECT_FALSE(m->hasFilters());
  m->setSearchText(QString::fromStdString(*store().doc(open)->number));
  EXPECT_EQ(m->count(), 1);
  EXPECT_TRUE(m->hasFilters());  // a search text alone offers the reset
  // The reset clears the status chip but leaves the search text, so hasFilters() stays true until
  // the text itself is emptied.
  m->resetFilters();
  EXPECT_EQ(m->searchText().toStdString(), *store().doc(open)->number);
  EXPECT_TRUE(m->hasFilters());
  m->setSearchText("");
  m->setPeriod("jahr");
  EXPECT_EQ(m->dateFrom(), QDate(QDate::currentDate().year(), 1, 1));
  EXPECT_EQ(m->dateTo(), QDate(QDate::currentDate().year(), 12, 31));
  m->setPeriod("nie");
  EXPECT_FALSE(m->dateFrom().isValid());
  // Both documents come to 595,00 gross, so a lower bound of 600 hides them; an empty text lifts
  // the bound again.
  m->setMinAmount("600");
  EXPECT_EQ(m->count(), 0);
  m->setMinAmount("");
  EXPECT_EQ(m->count(), 2);
  EXPECT_EQ(m->customers()[0].toMap()["name"].toString(), "alle Kunden");
  EXPECT_TRUE(m->projects().isEmpty());  // no projects: no project filter
}

// Typing on filters the rows shown; deleting characters goes back to an
// earlier step. Every step gives what a fresh search gives.
TEST_F(DocLists, SearchStepsGiveTheSameAsAFreshSearch) {
  for (const char* buyer : {"Müller Bau", "Müller Haus", "Schmidt", "Mülheim"})
    draft(DocType::invoice, buyer);
  auto m = list("invoices");
  // The steps narrow the search, take back one character, then several at once, empty the text and
  // end with an unrelated word. A row dropped by a longer text must come back with the shorter
  // one.
  for (const char* text :
       {"m", "mü", "müll", "müller", "müller b", "müller", "mü", "", "schmidt"}) {
    m->setSearchText(QString::fromUtf8(text));
    DocQuery fresh = m->query();
    // The model's own query is run over all documents, independent of the rows the earlier steps
    // left.
    const DocList expected = fresh.apply(BooksFigures(store().books()), store().books().documents(),
                                         LocalDateTime::now());
    EXPECT_EQ(m->shown(), expected) << text;
  }
  m->setSearchText("müller");
  // "Mülheim" and "Schmidt" fall out and case does not matter. Two drafts make 2 × 500 net and 2 ×
  // 595 gross, and with drafts alone the line carries no open amount.
  EXPECT_EQ(m->count(), 2);
  EXPECT_EQ(m->totalsLineText(), "2 Belege · netto 1.000,00 € · brutto 1.190,00 €");
}

TEST_F(DocLists, TheListFollowsTheRepository) {
  // The model exists before the first document; its count changes without a call on the model in
  // between.
  auto m = list("invoices");
  EXPECT_EQ(m->count(), 0);
  const std::string id = draft().id;
  EXPECT_EQ(m->count(), 1);
  store().deleteDraft(*store().doc(id));
  EXPECT_EQ(m->count(), 0);
}

TEST_F(DocLists, CsvOfWhatIsShownInTheWindowsCodePage) {
  draft(DocType::invoice, "Bäckerei Özil");
  auto m = list("invoices");
  const QByteArray csv = m->csvBytes();
  EXPECT_TRUE(csv.startsWith("Belegart;Nummer;Datum;F\xe4llig;Kunde"));
  // The literal is split after \xe4 because a hex escape takes in as many hex digits as follow,
  // and the "c" of "ckerei" is one. After \xd6 comes "z", which is none, so no split is needed
  // there.
  EXPECT_TRUE(
      csv.contains("\"B\xe4"
                   "ckerei \xd6zil\""));
  EXPECT_TRUE(csv.contains("\r\n"));
  EXPECT_EQ(m->csvFileName(), "Rechnungen.csv");
  EXPECT_EQ(m->pdfFileName(), "Rechnungen.pdf");
  // The test owns the job it gets here and deletes it after the synchronous run.
  PdfJob* job = m->pdfJob();
  ASSERT_NE(job, nullptr);
  EXPECT_TRUE(job->runNow().starts_with("%PDF"));
  delete job;
}

TEST_F(DocLists, DunningCountOfTheInvoicesPage) {
  auto m = list("invoices");
  EXPECT_EQ(m->dunningLabel(), "Mahnvorschläge");
  // A draft is used instead of finalised(), as both dates must lie in the past before the number
  // is given. Due 20 days ago, it makes one proposal.
  SalesDoc overdue = draft();
  overdue.date = LocalDateTime::now().addDays(-40);
  overdue.dueDate = LocalDateTime::now().addDays(-20);
  store().saveDoc(overdue);
  store().finalizeDoc(overdue);
  EXPECT_EQ(m->dunningCountValue(), 1);
  EXPECT_EQ(m->dunningLabel(), "Mahnvorschläge (1)");
  EXPECT_EQ(dunningCount(store().books(), LocalDateTime::now()),
            DunningBooks{store().books()}
                .dunningProposals(store().books().documents(), LocalDateTime::now())
                .size());
  // The overdue invoice is still stored, yet the offers page counts none.
  EXPECT_EQ(list("offers")->dunningCountValue(), 0);
}

}  // namespace
}  // namespace korvane::ui
