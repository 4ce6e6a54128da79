// The editor's sections per type and state: defaults of new documents,
// the details card's controls, head and foot texts with their templates,
// the totals card, and the entry points of screens still to come.
#include <gtest/gtest.h>

#include "core/src/base/money.h"
#include "ui/common/screen_hooks.h"
#include "ui/documents/documents.h"
#include "ui/tests/documents/doc_fixture.h"

namespace korvane::ui {
namespace {

// Drives the page model directly, with no QML page on top; the store and the context come from the
// fixture.
class DocSections : public testing::DocScreens {
 protected:
  // Without an id, a new document of the given type is started; with an id, the stored document is
  // loaded and the type can be left out. Each call makes a fresh model, so opening a document
  // again shows what was really saved.
  std::unique_ptr<DocPageModel> open(const std::optional<std::string>& id,
                                     std::optional<DocType> type = std::nullopt) {
    auto m = std::make_unique<DocPageModel>();
    m->open(context.get(), id, type);
    return m;
  }
  void answer(DocPageModel& m, const char* kind, bool ok, const QVariantMap& values = {}) {
    // A wrong kind ends only this helper, not the calling test: the question then stays unanswered
    // and later checks fail as a consequence. Look at the first failure.
    ASSERT_EQ(m.question().kind.toStdString(), kind);
    // The reply carries the id of the question now showing, which ties it to that question.
    m.answer(m.question().id, ok, values);
  }
};

TEST_F(DocSections, DefaultsAndDetailsPerType) {
  struct Case {
    DocType type;
    // "payment" is compared with the card's "invoiceLike" flag. In the table it always goes
    // together with a due date, while retention is limited to partial and final invoices and
    // validity to offers.
    bool due, validity, service, payment, retention;
  };
  const Case cases[] = {
      {DocType::offer, false, true, false, false, false},
      {DocType::orderConfirmation, false, false, true, false, false},
      {DocType::deliveryNote, false, false, true, false, false},
      {DocType::invoice, true, false, true, true, false},
      {DocType::partialInvoice, true, false, true, true, true},
      {DocType::finalInvoice, true, false, true, true, true},
      {DocType::creditNote, true, false, true, true, false},
      {DocType::cancellation, true, false, true, true, false},
      {DocType::reminder, false, false, true, false, false},
  };
  for (const Case& c : cases) {
    auto m = open(std::nullopt, c.type);
    const SalesDoc& d = m->doc();
    const std::string what(name(c.type));
    // A new document starts with one line, so the editor has something to fill in.
    EXPECT_EQ(d.lines.size(), 1u) << what;
    EXPECT_EQ(d.dueDate.has_value(), c.due) << what;
    EXPECT_EQ(d.validUntil.has_value(), c.validity) << what;
    // Nothing has been stored yet, so a new document counts as changed before any input.
    EXPECT_TRUE(m->dirty()) << what;
    const QVariantMap meta = m->meta();
    EXPECT_EQ(meta["dateLabel"].toString().toStdString(), docDateLabel(c.type)) << what;
    EXPECT_EQ(meta["showValidity"].toBool(), c.validity) << what;
    EXPECT_EQ(meta["showService"].toBool(), c.service) << what;
    EXPECT_EQ(meta["invoiceLike"].toBool(), c.payment) << what;
    EXPECT_EQ(meta["showRetention"].toBool(), c.retention) << what;
    EXPECT_FALSE(meta["showTerms"].toBool()) << what;  // the firm has no terms
    EXPECT_EQ(m->title().toStdString(), std::string(label(c.type)) + " Entwurf") << what;
  }
}

TEST_F(DocSections, PaymentTermsCashDiscountAndLanguage) {
  // A reference into the store: the terms are changed in place and then written with saveCompany,
  // before the model is opened.
  CompanySettings& firm = store().company();
  PaymentTerm skonto;
  skonto.name = "Skonto";
  skonto.days = 30;
  skonto.skontoPercent = Decimal::parse("2");
  skonto.skontoDays = 10;
  PaymentTerm plain;
  // Zero days are worded as "sofort ohne Abzug" instead of "0 Tage netto"; the term needs no name
  // for that.
  plain.days = 0;
  firm.paymentTerms = {skonto, plain};
  store().saveCompany();
  auto m = open(draft().id);
  EXPECT_TRUE(m->meta()["showTerms"].toBool());
  EXPECT_EQ(m->meta()["terms"].toStringList(),
            (QStringList{"Skonto (30 Tage netto, 2 % Skonto bei Zahlung in 10 Tagen)",
                         "sofort ohne Abzug"}));
  // Terms are picked by their index in the firm's list. This one sets the due date 30 days after
  // the document's date and takes over the 10 cash discount days.
  m->applyPaymentTerm(0);
  EXPECT_EQ(m->doc().dueDate->date(), m->doc().date.addDays(30).date());
  EXPECT_EQ(m->doc().skontoDays, 10);
  m->setSkonto("3");
  m->applyPaymentTerm(1);  // no cash discount: the typed one goes
  EXPECT_FALSE(m->doc().skontoPercent);
  EXPECT_FALSE(m->doc().skontoDays);
  // Empty or unreadable input clears the cash discount fields instead of setting them to zero. The
  // retention behaves differently: empty input there gives a zero value.
  m->setSkonto("");
  EXPECT_FALSE(m->doc().skontoPercent);
  m->setSkontoDays("zehn");
  EXPECT_FALSE(m->doc().skontoDays);
  m->setRetention("");
  EXPECT_EQ(m->doc().retentionPercent, Decimal());
  // The due date follows the payment term from a new date, until it is set by hand.
  m->applyPaymentTerm(0);
  // 5 January plus the term's 30 days is 4 February.
  m->setDate("date", QDate(2026, 1, 5));
  EXPECT_EQ(m->doc().dueDate->date(), (Date{2026, 2, 4}));
  // Setting the due date by hand cuts the link to the term. Otherwise the next change to 12
  // January would move it to 11 February.
  m->setDate("dueDate", QDate(2026, 2, 20));
  m->setDate("date", QDate(2026, 1, 12));
  EXPECT_EQ(m->doc().dueDate->date(), (Date{2026, 2, 20}));
  // A due date of no payment term is the user's own and stays.
  auto own = open(draft().id);
  own->setDate("dueDate", QDate(2026, 3, 3));
  own->save();
  // The second model never saw the due date being typed, so the rule has to hold from the stored
  // document alone.
  auto reopened = open(own->doc().id);
  ASSERT_TRUE(reopened->doc().dueDate);
  reopened->setDate("date", QDate(2026, 1, 1));
  EXPECT_EQ(reopened->doc().dueDate->date(), own->doc().dueDate->date());
  // The validity of a quote stays as it is.
  auto quote = open(std::nullopt, DocType::offer);
  const auto valid = quote->doc().validUntil;
  quote->setDate("date", QDate(2026, 1, 5));
  EXPECT_EQ(quote->doc().validUntil, valid);
  SalesDoc other = draft();
  // The details card falls back to "de" for this language, so its choice is never blank.
  other.language = "fr";
  store().saveDoc(other);
  EXPECT_EQ(open(other.id)->meta()["language"].toString(), "de");
  auto f = open(finalised().id);
  // The firm still has its terms here; it is the final state that hides the menu.
  EXPECT_FALSE(f->meta()["showTerms"].toBool());  // final: the menu goes
  EXPECT_TRUE(f->meta()["invoiceLike"].toBool());
  EXPECT_FALSE(f->meta()["editable"].toBool());
}

TEST_F(DocSections, HeadAndFootTextsWithTheirTemplates) {
  CompanySettings& firm = store().company();
  // The text repeats the template's name, so a hint or an inserted text shows at once which
  // template was taken.
  auto make = [](const char* name, TextKind kind, std::vector<DocType> types, bool isDefault) {
    TextTemplate t;
    t.name = name;
    t.text = std::string("Text ") + name;
    t.kind = kind;
    t.types = std::move(types);
    t.isDefault = isDefault;
    return t;
  };
  // Two defaults compete for the invoice: a general one, listed first, and one limited to
  // invoices. The third belongs to offers and is no default.
  firm.textTemplates = {make("Alle", TextKind::head, {}, true),
                        make("Rechnung", TextKind::head, {DocType::invoice}, true),
                        make("Angebot", TextKind::head, {DocType::offer}, false)};
  store().saveCompany();
  auto invoice = open(draft().id);
  // The default limited to the type gives the hint.
  EXPECT_EQ(invoice->headCard()["hint"].toString(), "Text Rechnung");
  // The label explains the standard text only while the field is empty; as soon as something is
  // typed it becomes empty itself.
  EXPECT_TRUE(invoice->headCard()["label"].toString().startsWith("leer = Standardvorlage"));
  EXPECT_EQ(invoice->templatesFor("head").size(), 2);  // not the quote's
  // Without a template of its kind: the type's own text; no menu.
  EXPECT_EQ(invoice->footCard()["hint"].toString(),
            "Vielen Dank für Ihren Auftrag.\nMit freundlichen Grüßen");
  EXPECT_TRUE(invoice->footCard()["templates"].toList().isEmpty());
  // Read before the edits, as the test only asks for a higher value afterwards, not for a certain
  // step.
  const int revision = invoice->textRevision();
  invoice->setText("headText", "selbst getippt");
  EXPECT_EQ(invoice->headCard()["label"].toString(), "");
  invoice->insertTemplate("head", QString::fromStdString(firm.textTemplates[0].id));
  EXPECT_EQ(invoice->doc().headText, "Text Alle");  // replaces what was typed
  EXPECT_GT(invoice->textRevision(), revision);
  auto offer = open(draft(DocType::offer).id);
  // The general template and the offer's own; being no default does not keep a template out of the
  // menu.
  EXPECT_EQ(offer->templatesFor("head").size(), 2);
  auto reminder = open(std::nullopt, DocType::reminder);
  EXPECT_EQ(reminder->footCard()["hint"].toString(), "");
  // A final document with an empty text shows no card for it.
  auto f = open(finalised().id);
  EXPECT_EQ(std::count(f->rows()->keys().begin(), f->rows()->keys().end(), "head"), 0);
}

TEST_F(DocSections, TotalsCardRows) {
  // Turns each row into "label=amount" in German format, so one comparison covers order, wording
  // and figures.
  auto rows = [](const DocPageModel& m) {
    std::vector<std::string> out;
    for (const QVariant& r : m.summary()["rows"].toList())
      out.push_back(r.toMap()["label"].toString().toStdString() + "=" +
                    fmtDe(Decimal::parse(r.toMap()["amount"].toString().toStdString())));
    return out;
  };
  using V = std::vector<std::string>;
  SalesDoc d = draft();
  d.lines.push_back(
      DocLine{.name = "Material", .quantity = 1, .price = 100, .taxKey = TaxKey::reduced7});
  store().saveDoc(d);
  auto m = open(d.id);
  // The draft's 500 at 19 % gives 95 VAT and the added 100 at 7 % gives 7, so 600 net becomes 702
  // gross.
  EXPECT_EQ(rows(*m), (V{"Netto=600,00", "USt 19 %=95,00", "USt 7 %=7,00", "Gesamt=702,00"}));
  m->setDiscount("10");
  // One allowance per VAT group.
  EXPECT_EQ(rows(*m).front(), "Positionen netto=600,00");
  // Only the start of the label is compared. 10 % off 600 net leaves 540, shared between the two
  // VAT rates.
  EXPECT_EQ(rows(*m)[1].substr(0, 6), "abzgl.");
  EXPECT_EQ(rows(*m)[2].substr(0, 6), "abzgl.");
  EXPECT_EQ(rows(*m)[3], "Netto=540,00");
  EXPECT_EQ(m->summary()["checks"].toList().last().toMap()["level"].toString(), "warning");

  SalesDoc partial = draft(DocType::partialInvoice);
  // The prepaid amount is taken off the gross total, 595 minus 100, and leaves net and VAT as they
  // are.
  partial.prepaidGross = Decimal::parse("100.00");
  store().saveDoc(partial);
  EXPECT_EQ(rows(*open(partial.id)), (V{"Netto=500,00", "USt 19 %=95,00", "Gesamt=595,00",
                                        "abzgl. Abschläge=-100,00", "Zahlbetrag=495,00"}));

  SalesDoc invoice = finalised();
  store().addPayment(invoice, Payment{.date = LocalDateTime::now(), .amount = 95});
  // The derived lines are replaced by a single one of 100 net, so the note credits 119 gross.
  // Together with the payment, 595 minus 95 minus 119 leaves 381 open.
  SalesDoc note = invoice.derive(DocType::creditNote);
  note.lines = {DocLine{.name = "Gutschrift", .quantity = 1, .price = 100}};
  store().saveDoc(note);
  // The note gets its number here, which the expected row below reads back from the store.
  store().finalizeDoc(note);
  auto f = open(invoice.id);
  EXPECT_EQ(rows(*f),
            (V{"Netto=500,00", "USt 19 %=95,00", "Gesamt=595,00", "bezahlt=95,00",
               "abzgl. Gutschrift " + *store().doc(note.id)->number + "=-119,00", "offen=381,00"}));
  EXPECT_TRUE(f->summary()["checks"].toList().isEmpty());  // final: no findings
  store().cancelDoc(invoice);
  auto cancelled = open(invoice.id);
  // Net, VAT and total remain, even though a payment and a credit note exist.
  EXPECT_EQ(rows(*cancelled).size(), 3u);  // no paid, credited or open rows
}

// The entry points of screens still to come, with stand-ins for them.
class DocHooks : public DocSections {
 protected:
  void TearDown() override {
    // The hooks are shared by the whole program and hold lambdas that refer to a test's local
    // variables. Left in place, a later test could call into variables that no longer exist.
    screenHooks() = {};
    DocSections::TearDown();
  }
};

TEST_F(DocHooks, FinalisingAndSendingSavesFirstAndMailsOnlyAFinalDocument) {
  std::vector<std::string> mailed;
  screenHooks().sendDocumentMail = [&](QQuickItem*, const SalesDoc& d) {
    mailed.push_back(d.isFinal() ? *d.number : "Entwurf");
  };
  // Has neither buyer nor lines, so finalising stops with the list of problems.
  SalesDoc incomplete{.type = DocType::invoice};
  store().saveDoc(incomplete);
  auto m = open(incomplete.id);
  EXPECT_TRUE(m->canSend());
  m->setText("subject", "gespeichert vor der Prüfung");
  m->finalizeAndMail();
  // The typed subject is in the store although finalising did not go through: saving comes before
  // the check.
  EXPECT_EQ(store().doc(incomplete.id)->subject, "gespeichert vor der Prüfung");
  // Even an accepted list of problems sends nothing, as the document is still a draft.
  answer(*m, "problems", true);
  EXPECT_TRUE(mailed.empty());
  auto ok = open(draft().id);
  ok->finalizeAndMail();
  // Only after the confirmation is the document finalised and then mailed, so the hook already
  // sees its number.
  answer(*ok, "confirm", true);
  ASSERT_EQ(mailed.size(), 1u);
  EXPECT_EQ(mailed[0], *ok->doc().number);
  // The draft's menu offers the mail preview once the mail dialog exists.
  auto preview = open(draft().id);
  // "mail" comes first here because no plan hook is set; with one, "recurring" would stand before
  // it.
  EXPECT_EQ(preview->draftMenu()[0].toMap()["value"].toString(), "mail");
  preview->menuAction("mail");
  EXPECT_EQ(mailed.back(), "Entwurf");
}

TEST_F(DocHooks, ARecurringPlanFromTheInvoice) {
  std::vector<RecurringPlan> shown;
  std::function<void()> closeDialog;
  screenHooks().editPlan = [&](QQuickItem*, const RecurringPlan& plan,
                               std::function<void()> closed) {
    shown.push_back(plan);
    // Keeps the callback so the test decides when the dialog closes.
    closeDialog = std::move(closed);
  };
  SalesDoc d = draft();
  // 2028 is a leap year: one month after 30 January is cut back to 29 February, not to the 28th.
  d.date = LocalDateTime(Date{2028, 1, 30});
  store().saveDoc(d);
  auto m = open(d.id);
  // With an empty subject the plan's name has to come from the buyer.
  m->setText("subject", "");
  ASSERT_EQ(m->draftMenu()[0].toMap()["value"].toString(), "recurring");
  m->menuAction("recurring");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FALSE(m->dirty());  // saved first
  EXPECT_EQ(shown[0].name, "Wiederkehrende Rechnung Bauherr Meier");
  EXPECT_EQ(shown[0].nextDate, LocalDateTime(Date{2028, 2, 29}));
  EXPECT_EQ(shown[0].template_.lines.size(), 1u);
  EXPECT_NE(shown[0].template_.lines[0].id, "");
  EXPECT_TRUE(m->busy());  // until the dialog closes
  // Acts as the user saving in the dialog before it closes; the model stays busy until the
  // callback runs.
  RecurringPlan saved = shown[0];
  store().savePlan(saved);
  closeDialog();
  closeDialog = nullptr;  // the dialog is gone
  EXPECT_FALSE(m->busy());
}

TEST_F(DocHooks, TheDunningButtonOpensTheDunningPage) {
  int opened = 0;
  screenHooks().openDunning = [&](QQuickItem*) { ++opened; };
  DocListModel list;
  // Follows the order QML uses for a declared item: properties first, then componentComplete. No
  // QML engine runs here, so the test has to make that last call itself.
  list.setGroup("invoices");
  list.setStoreContext(context.get());
  list.componentComplete();
  EXPECT_TRUE(list.dunningAvailable());
  list.openDunning(nullptr);
  EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace korvane::ui
