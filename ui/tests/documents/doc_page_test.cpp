// The document editor's view model over a real repository: new-document
// defaults, saving and its refusals, the leave guard, lost updates, and the
// rows of the page.
#include <gtest/gtest.h>

#include "core/src/sales/templates.h"
#include "ui/documents/documents.h"
#include "ui/tests/documents/doc_fixture.h"

namespace korvane::ui {
namespace {

using testing::DocScreens;

// Opens the page model on a stored document or a new type and checks what editing, saving and
// leaving do to its working copy and to the stored record. Edits stay in the working copy until
// save(). A question waits in question() until answer() is called with its id, and a page that may
// close emits closeNow, which the fixture counts. Writing through store() while a page is open
// plays the part of another window.
class DocEditor : public DocScreens {
 protected:
  // An id without a type opens a stored document; openNew() passes a type without an id instead.
  std::unique_ptr<DocPageModel> openDoc(const std::string& id) {
    auto m = std::make_unique<DocPageModel>();
    m->open(context.get(), id, std::nullopt);
    watch(*m);
    return m;
  }
  std::unique_ptr<DocPageModel> openNew(DocType type) {
    auto m = std::make_unique<DocPageModel>();
    m->open(context.get(), std::nullopt, type);
    watch(*m);
    return m;
  }
  // The model is also the connection's context object, so the connection ends with it. The counter
  // is shared by the pages a test opens and is not reset between them.
  void watch(DocPageModel& m) {
    QObject::connect(&m, &DocPageModel::closeNow, &m, [this] { ++closed; });
  }
  // Answers the question the page shows, which must be of that kind.
  void answer(DocPageModel& m, const char* kind, bool ok, const QVariantMap& values = {}) {
    // The assertion leaves just this helper: with another kind of question nothing is answered and
    // the calling test runs on with the failure recorded.
    ASSERT_EQ(m.question().kind.toStdString(), kind);
    m.answer(m.question().id, ok, values);
  }
  int closed = 0;
};

// ---- Defaults of a new document ----

TEST_F(DocEditor, NewInvoiceTakesTheDefaultsAndCountsAsUnsaved) {
  auto m = openNew(DocType::invoice);
  const SalesDoc& d = m->doc();
  ASSERT_EQ(d.lines.size(), 1u);
  EXPECT_EQ(d.lines[0].taxKey, store().company().defaultTaxKey);
  ASSERT_TRUE(d.dueDate);
  // The fixture's firm has no payment term, so the due date falls back to 14 days from today.
  EXPECT_EQ(d.dueDate->date(), LocalDateTime::now().addDays(14).date());
  EXPECT_FALSE(d.validUntil);
  // Nothing has been typed yet, but the document is not stored either, so leaving it must ask.
  EXPECT_TRUE(m->dirty());
  m->requestClose();
  EXPECT_EQ(m->question().kind, "leave");
  EXPECT_EQ(closed, 0);
}

TEST_F(DocEditor, NewDocumentsAndPaymentsTakeTheScreensClock) {
  // Set before the page opens, because the new document takes its dates on opening: 16 March plus
  // 14 days is 30 March.
  context->setNow(LocalDateTime(Date{2026, 3, 16}, 10));
  auto invoice = openNew(DocType::invoice);
  EXPECT_EQ(invoice->doc().date.date(), (Date{2026, 3, 16}));
  ASSERT_TRUE(invoice->doc().dueDate);
  EXPECT_EQ(invoice->doc().dueDate->date(), (Date{2026, 3, 30}));
  // "Zahlung" offers the same day.
  auto page = openDoc(finalised().id);
  page->payment();
  ASSERT_EQ(page->question().kind, "payment");
  EXPECT_EQ(page->question().content["date"].toDate(), QDate(2026, 3, 16));
}

class DocEditorWithTerms : public DocEditor {
 protected:
  // SetUp() stores what this returns before it creates the context, so the term and the templates
  // are in place when a page opens.
  CompanySettings firm() const override {
    CompanySettings f = testing::completeFirm();
    f.offerValidityDays = 21;
    PaymentTerm term;
    term.name = "Standard";
    term.days = 30;
    term.skontoPercent = Decimal::parse("2");
    term.skontoDays = 10;
    term.isDefault = true;
    f.paymentTerms.push_back(term);
    for (auto [kind, text] :
         {std::pair{TextKind::head, "Guten Tag {Kunde},"}, std::pair{TextKind::foot, "Danke."},
          std::pair{TextKind::subject, "Ihr Auftrag"}}) {
      TextTemplate t;
      t.kind = kind;
      t.text = text;
      t.isDefault = true;
      f.textTemplates.push_back(t);
    }
    return f;
  }
};

TEST_F(DocEditorWithTerms, TheDefaultTermAndTemplatesFillANewDocument) {
  auto m = openNew(DocType::invoice);
  const SalesDoc& d = m->doc();
  ASSERT_TRUE(d.dueDate);
  // The default term's 30 days replace the fallback of 14.
  EXPECT_EQ(d.dueDate->date(), d.date.addDays(30).date());
  EXPECT_EQ(d.skontoPercent, Decimal::parse("2"));
  EXPECT_EQ(d.skontoDays, 10);
  // The placeholder is taken over as written; the new document's text still holds {Kunde}.
  EXPECT_EQ(d.headText, "Guten Tag {Kunde},");
  EXPECT_EQ(d.footText, "Danke.");
  EXPECT_EQ(d.subject, "Ihr Auftrag");
  auto quote = openNew(DocType::offer);
  ASSERT_TRUE(quote->doc().validUntil);
  // An offer runs by the firm's 21 days of validity and not by the payment term, which is why it
  // has no due date.
  EXPECT_EQ(quote->doc().validUntil->date(), LocalDateTime::now().addDays(21).date());
  EXPECT_FALSE(quote->doc().dueDate);
}

TEST_F(DocEditor, StoredDocumentsOpenAsStoredAndCloseWithoutAQuestion) {
  SalesDoc empty{.type = DocType::invoice};
  store().saveDoc(empty);  // a stored draft without lines
  auto m = openDoc(empty.id);
  // Opening adds no first line here, unlike a new document; an added one would make the page dirty
  // and closing would ask.
  EXPECT_TRUE(m->doc().lines.empty());
  EXPECT_FALSE(m->dirty());
  m->requestClose();
  EXPECT_EQ(closed, 1);
  // Id 0 means that no question is being shown.
  EXPECT_EQ(m->question().id, 0);
}

// ---- Saving ----

TEST_F(DocEditor, SavingWritesTheWorkingCopyAndNothingBefore) {
  const SalesDoc& stored = draft();
  const std::string id = stored.id;
  auto m = openDoc(id);
  m->setText("buyerName", "Meier & Söhne");
  EXPECT_TRUE(m->dirty());
  EXPECT_EQ(store().doc(id)->buyerName, "Bauherr Meier");  // the repository's copy is untouched
  m->save();
  EXPECT_FALSE(m->dirty());
  EXPECT_EQ(notices->last(), "Gespeichert");
  EXPECT_EQ(store().doc(id)->buyerName, "Meier & Söhne");
  EXPECT_TRUE(cacheEqualsStored(id));
}

TEST_F(DocEditor, ARefusedSaveKeepsTheEditorOpenAndTheCacheAsStored) {
  const std::string id = draft().id;
  // The draft is stored first, while the role still allows it. The page is opened after the
  // context has been reopened under the new role.
  repo->signInAs(Role::taxAdvisor);
  repo->reopen(*context);
  auto m = openDoc(id);
  m->setText("subject", "Neu");
  m->save();
  EXPECT_TRUE(m->dirty());
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_NE(notices->last().find("Keine Berechtigung"), std::string::npos);
  EXPECT_EQ(store().doc(id)->subject, "Badsanierung");
  EXPECT_TRUE(cacheEqualsStored(id));
  // "Speichern" in the leave dialog fails the same way: the editor stays.
  m->requestClose();
  // This choice saves first and closes only if that succeeds; the refused save therefore leaves
  // closed at 0.
  answer(*m, "leave", true, {{"choice", "save"}});
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(m->dirty());
}

TEST_F(DocEditor, ADraftFinalisedMeanwhileIsNotSavedOver) {
  const std::string id = draft().id;
  auto m = openDoc(id);
  m->setText("subject", "Neu");
  // A copy is finalised, so the open page still holds its own draft with the typed subject when it
  // saves.
  SalesDoc elsewhere = *store().doc(id);
  store().finalizeDoc(elsewhere);  // another window finalises it
  m->save();
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_EQ(notices->last(),
            "Abgeschlossene Belege können nicht geändert werden (GoBD). Bitte stornieren.");
  EXPECT_TRUE(store().doc(id)->isFinal());
  EXPECT_EQ(store().doc(id)->subject, "Badsanierung");
  EXPECT_TRUE(cacheEqualsStored(id));
}

// "Verwerfen" after a save in between leaves what that save stored, and the
// next editor saves none of the discarded edits.
TEST_F(DocEditor, DiscardingAfterAnIntermediateSave) {
  const std::string id = draft().id;
  auto m = openDoc(id);
  m->setText("subject", "Gespeicherter Stand");
  m->save();
  m->setText("subject", "Verworfen");
  // Lines are addressed by their id and the value comes as typed text. The edit gives the discard
  // a nested value to drop besides the subject.
  m->setLineDecimal(QString::fromStdString(m->doc().lines[0].id), "quantity", "99");
  m->requestClose();
  answer(*m, "leave", true, {{"choice", "discard"}});
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(store().doc(id)->subject, "Gespeicherter Stand");
  EXPECT_EQ(store().doc(id)->lines[0].quantity, 10);
  auto again = openDoc(id);
  EXPECT_EQ(again->doc().subject, "Gespeicherter Stand");
  // An unrelated edit makes the new page save the whole document. Had the discarded quantity of 99
  // survived anywhere in the cache, this save would store it.
  again->setText("buyerCity", "Bonn");
  again->save();
  EXPECT_EQ(store().doc(id)->subject, "Gespeicherter Stand");
  EXPECT_EQ(store().doc(id)->lines[0].quantity, 10);
  EXPECT_TRUE(cacheEqualsStored(id));
}

TEST_F(DocEditor, LeavingDismissedKeepsTheEditor) {
  auto m = openNew(DocType::invoice);
  m->requestClose();
  // Dismissing closes nothing and stores nothing, and the next request asks again.
  answer(*m, "leave", false);
  EXPECT_EQ(closed, 0);
  m->requestClose();
  answer(*m, "leave", true, {{"choice", "save"}});
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(store().doc(m->doc().id));
}

// ---- Lost updates ----

TEST_F(DocEditor, ACleanEditorShowsWhatWasStoredElsewhere) {
  const std::string id = draft().id;
  auto m = openDoc(id);
  SalesDoc other = *store().doc(id);
  other.subject = "Von anderer Stelle";
  store().saveDoc(other);
  // With no edits of its own to lose, the page takes over the stored version without asking and
  // stays unchanged in the sense of dirty().
  EXPECT_EQ(m->doc().subject, "Von anderer Stelle");
  EXPECT_FALSE(m->dirty());
}

TEST_F(DocEditor, AChangedEditorAsksBeforeItOverwrites) {
  const std::string id = draft().id;
  auto m = openDoc(id);
  m->setText("buyerCity", "Bonn");
  SalesDoc other = *store().doc(id);
  other.subject = "Von anderer Stelle";
  store().saveDoc(other);
  EXPECT_EQ(m->doc().subject, "Badsanierung");  // the typed copy stays
  m->save();
  // The save stops at the question and has written nothing so far. Cancelling keeps both sides as
  // they are, so the second save meets the same conflict again.
  ASSERT_EQ(m->question().kind, "conflict");
  EXPECT_EQ(m->question().content["title"].toString(), "Beleg inzwischen geändert");
  EXPECT_EQ(m->question().content["message"].toString(),
            "Der Beleg wurde seit dem Öffnen an anderer Stelle geändert. Überschreiben verwirft "
            "diese Änderungen.");
  m->answer(m->question().id, false);  // "Abbrechen"
  EXPECT_EQ(store().doc(id)->subject, "Von anderer Stelle");
  EXPECT_TRUE(m->dirty());
  m->save();
  answer(*m, "conflict", true);  // "Überschreiben"
  // Overwriting stores the whole working copy and does not merge: the subject goes back to the one
  // the page was opened with, and the city typed here comes along.
  EXPECT_EQ(store().doc(id)->subject, "Badsanierung");
  EXPECT_EQ(store().doc(id)->buyerCity, "Bonn");
  EXPECT_FALSE(m->dirty());
  // Saved over it once, the editor asks no more.
  m->setText("buyerCity", "Köln");
  m->save();
  EXPECT_EQ(m->question().id, 0);
}

// ---- Rows of the page ----

TEST_F(DocEditor, RowsFollowTheDocumentAndTheWidth) {
  auto m = openNew(DocType::invoice);
  auto kinds = [&] {
    std::vector<std::string> out;
    // A line's key carries more than its kind after the colon, so it is cut to "line" to make the
    // order comparable.
    for (const auto& k : m->rows()->keys()) out.push_back(k.starts_with("line:") ? "line" : k);
    return out;
  };
  auto count = [&](const char* kind) {
    const auto all = kinds();
    return std::count(all.begin(), all.end(), kind);
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(kinds(), (V{"recipient", "meta", "head", "linesHeader", "line", "linesFooter", "foot",
                        "attachments", "tasks", "accounting", "summary"}));
  m->setWide(true);  // 1101 pixels and more: the totals stand beside the list
  EXPECT_EQ(count("summary"), 0);
  m->addItem();
  m->addTextLine();
  // The line a new document starts with, the added item and the text line make three.
  EXPECT_EQ(count("line"), 3);
  // Index 4 is the first line, after recipient, meta, head and linesHeader. Keys stay with their
  // line, so moving it down puts the same key at index 5.
  const std::string first = m->rows()->keys()[4];
  m->lineAction(QString::fromStdString(m->doc().lines[0].id), "down");
  EXPECT_EQ(m->rows()->keys()[5], first);  // the row moved with its line

  auto quote = openDoc(finalised(DocType::offer).id);
  quote->setWide(true);
  // A final quote without texts shows no text cards and no accounting.
  EXPECT_EQ(
      std::vector<std::string>(quote->rows()->keys().begin(), quote->rows()->keys().begin() + 3),
      (V{"recipient", "meta", "linesHeader"}));
  EXPECT_EQ(std::count(quote->rows()->keys().begin(), quote->rows()->keys().end(), "foot"), 0);
  auto invoice = openDoc(finalised().id);
  // The payments row comes with the final invoice; the new invoice above ends with its summary.
  EXPECT_EQ(invoice->rows()->keys().back(), "payments");
}

TEST_F(DocEditor, AppBarOfADraftAndOfAFinalDocument) {
  auto m = openNew(DocType::invoice);
  EXPECT_EQ(m->title(), "Rechnung Entwurf");
  EXPECT_TRUE(m->editable());
  // A draft offers none of the actions of a final document, so the map is empty, not filled with
  // false values.
  EXPECT_EQ(m->finalActions(), QVariantMap());
  auto f = openDoc(finalised().id);
  EXPECT_FALSE(f->editable());
  EXPECT_TRUE(f->title().startsWith("Rechnung RE-"));
  EXPECT_TRUE(f->finalActions()["payment"].toBool());
  f->requestClose();
  EXPECT_EQ(closed, 1);  // a final document never asks
}

}  // namespace
}  // namespace korvane::ui
