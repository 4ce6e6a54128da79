// The editor's actions over a real repository: finalising with its dialogs,
// status, copy and derive, cancel, delete; payments, write-off and
// reminders; accounting; the recipient and the lines.
#include <gtest/gtest.h>

#include "core/src/base/de_format.h"
#include "core/src/render/render.h"
#include "core/tests/support/pdf_tools.h"
#include "ui/documents/documents.h"
#include "ui/tests/documents/doc_fixture.h"

namespace korvane::ui {
namespace {

// Drives the document page model through its actions and checks each result in the store, not only
// in the model. An action raises a question, the test answers it by id, and the model then writes
// to the store or reports a refusal through the notices. Signals for a follow-up document,
// closing, PDFs and saved files land in the fixture's fields, which hold the latest value. Some
// tests change the store or the signed-in role between these steps, to see that the model works
// from the current record and leaves the cached one as stored.
class DocActions : public testing::DocScreens {
 protected:
  // Opens the document first and connects afterwards, so only signals sent by later actions reach
  // the fields. The model is also the context object of each connection, so the connections end
  // with it while the captured fixture lives on.
  std::unique_ptr<DocPageModel> openDoc(const std::string& id) {
    auto m = std::make_unique<DocPageModel>();
    m->open(context.get(), id, std::nullopt);
    QObject::connect(m.get(), &DocPageModel::replaceWith, m.get(),
                     [this](const QString& next) { replacedBy = next.toStdString(); });
    QObject::connect(m.get(), &DocPageModel::closeNow, m.get(), [this] { ++closed; });
    QObject::connect(m.get(), &DocPageModel::showPdf, m.get(),
                     [this](const QString& title, const QString& name, PdfJob* job) {
                       // The job runs at once inside the signal, so the bytes can be checked as
                       // soon as the action or answer that asked for the PDF returns.
                       pdfTitle = title.toStdString();
                       pdfName = name.toStdString();
                       pdf = job->runNow();
                     });
    QObject::connect(m.get(), &DocPageModel::saveFile, m.get(),
                     [this](const QString& name, const QByteArray& bytes) {
                       savedName = name.toStdString();
                       saved = bytes.toStdString();
                     });
    return m;
  }
  // Checks the kind before answering, so an unexpected dialog is not confirmed by mistake. A
  // failed ASSERT in a helper leaves only the helper: the question then stays open and the test
  // goes on to its next line.
  void answer(DocPageModel& m, const char* kind, bool ok, const QVariantMap& values = {}) {
    ASSERT_EQ(m.question().kind.toStdString(), kind);
    m.answer(m.question().id, ok, values);
  }
  // Shared by all models a test opens and never reset by the fixture's own code: a second check of
  // the same field needs a clear() or a new expected value in between.
  std::string replacedBy, pdfTitle, pdfName, pdf, savedName, saved;
  int closed = 0;
};

// ---- Finalising ----

TEST_F(DocActions, ABlockingProblemStopsFinalisingAndChangesNothing) {
  // Only the type is set, so the missing recipient is certain to be among the listed problems.
  SalesDoc d{.type = DocType::invoice};
  store().saveDoc(d);
  auto m = openDoc(d.id);
  m->finalize();
  ASSERT_EQ(m->question().kind, "problems");
  EXPECT_EQ(m->question().content["title"].toString(), "Noch nicht vollständig");
  EXPECT_TRUE(m->question().content["lines"].toStringList().contains("• Empfänger fehlt"));
  // An open question keeps the model busy. Even the yes to this dialog merely closes it and frees
  // the model; it does not finalise.
  EXPECT_TRUE(m->busy());
  m->answer(m->question().id, true);
  EXPECT_FALSE(m->busy());
  EXPECT_FALSE(store().doc(d.id)->isFinal());
}

// The no comes first and the yes second on the same model, which shows that a refused confirmation
// leaves a draft that can be finalised later.
TEST_F(DocActions, FinalisingAsksOnceListsTheHintsAndNumbers) {
  const std::string id = draft().id;
  auto m = openDoc(id);
  m->finalize();
  m->finalize();  // a second tap while the dialog is open does nothing
  ASSERT_EQ(m->question().kind, "confirm");
  // Read after both taps; this one question must be all there is to answer.
  const int first = m->question().id;
  EXPECT_EQ(m->question().content["title"].toString(), "Rechnung abschließen?");
  const QString message = m->question().content["message"].toString();
  EXPECT_TRUE(message.startsWith("Der Beleg erhält eine fortlaufende Nummer"));
  EXPECT_TRUE(message.contains("\n\nHinweise:\n• Keine Leitweg-ID"));
  m->answer(first, false);
  EXPECT_FALSE(store().doc(id)->isFinal());
  // After the no the model must be free again, or this call would be ignored like the second tap
  // above.
  m->finalize();
  answer(*m, "confirm", true);
  const SalesDoc& stored = *store().doc(id);
  // Stops here if the document is not final, because the notice check below dereferences the
  // number.
  ASSERT_TRUE(stored.isFinal());
  EXPECT_TRUE(m->doc().isFinal());
  EXPECT_EQ(notices->last(), "Rechnung " + *stored.number + " abgeschlossen");
  EXPECT_FALSE(m->editable());
  EXPECT_TRUE(cacheEqualsStored(id));
}

// The typed subject is never saved, so it tells the three states apart: the store keeps
// "Badsanierung", the model keeps the typed text and stays dirty, and the cache must follow the
// store.
TEST_F(DocActions, FinalisingInALockedPeriodIsRefusedAndTheCacheStaysAsStored) {
  const std::string id = draft().id;
  // The lock reaches to tomorrow, so a document dated today lies inside the locked period.
  store().lockUntil(LocalDateTime::now().addDays(1));
  auto m = openDoc(id);
  m->setText("subject", "Noch nicht gespeichert");
  m->finalize();
  // The refusal comes only after the confirmation: the dialog opens as usual and the store's error
  // arrives as a notice.
  answer(*m, "confirm", true);
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_NE(notices->last().find("ist festgeschrieben (GoBD)"), std::string::npos);
  EXPECT_FALSE(store().doc(id)->isFinal());
  EXPECT_EQ(store().doc(id)->subject, "Badsanierung");
  EXPECT_EQ(m->doc().subject, "Noch nicht gespeichert");
  EXPECT_TRUE(m->dirty());
  EXPECT_TRUE(cacheEqualsStored(id));
}

// Goes through the offer to queue twice: declined, it leaves the queue empty; accepted, it saves
// the draft and puts its id in the queue.
TEST_F(DocActions, WithoutTheSyncServerTheDraftCanBeQueued) {
  const std::string id = draft().id;
  repo->signInAs(Role::owner);  // a sync session: the server numbers
  repo->reopen(*context);
  auto m = openDoc(id);
  m->finalize();
  // This yes starts the finalising. The server cannot be reached, so a second question of the same
  // kind follows, and only its title tells the two apart.
  answer(*m, "confirm", true);
  ASSERT_EQ(m->question().kind, "confirm");
  EXPECT_EQ(m->question().content["title"].toString(), "Server nicht erreichbar");
  m->answer(m->question().id, false);
  EXPECT_TRUE(store().finalizeQueue.empty());
  // An unsaved edit made before queueing: finding it in the store afterwards proves that the
  // working copy was written and not just the id noted.
  m->setText("subject", "Vorgemerkt");
  m->finalize();
  answer(*m, "confirm", true);
  answer(*m, "confirm", true);  // "Vormerken"
  EXPECT_EQ(store().finalizeQueue, std::vector<std::string>{id});
  EXPECT_EQ(store().doc(id)->subject, "Vorgemerkt");  // saved first
  EXPECT_EQ(notices->last(), "Abschluss vorgemerkt");
  // The queued notice takes the first row, ahead of the recipient, and gives it back once the
  // document leaves the queue.
  EXPECT_EQ(m->rows()->keys().front(), "queued");
  m->unqueue();
  EXPECT_TRUE(store().finalizeQueue.empty());
  EXPECT_EQ(m->rows()->keys().front(), "recipient");
}

// ---- Status, copy, derive, cancel, delete ----

TEST_F(DocActions, QuoteStatusChangesAndItsRefusal) {
  const std::string id = finalised(DocType::offer).id;
  auto m = openDoc(id);
  m->setStatus("accepted");
  EXPECT_EQ(store().doc(id)->status, DocStatus::accepted);
  EXPECT_EQ(m->doc().status, DocStatus::accepted);
  EXPECT_TRUE(cacheEqualsStored(id));
  // The role changes after the quote was accepted, so the second attempt fails on the rights of
  // the new session and not on the document's state.
  repo->signInAs(Role::taxAdvisor);
  repo->reopen(*context);
  // A fresh model, opened after the reopen, so that it works under the new role.
  auto ro = openDoc(id);
  ro->setStatus("rejected");
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_EQ(store().doc(id)->status, DocStatus::accepted);
  // The model must not keep the refused status: page, store and cache all still say accepted.
  EXPECT_EQ(ro->doc().status, DocStatus::accepted);
  EXPECT_TRUE(cacheEqualsStored(id));
}

TEST_F(DocActions, InvoiceFromAQuoteAndCopies) {
  SalesDoc quote = draft(DocType::offer);
  // The type's name stands in the subject twice on purpose. Only the first is exchanged: "Angebot
  // Bad, Angebot 2" becomes "Rechnung Bad, Angebot 2".
  quote.subject = "Angebot Bad, Angebot 2";
  store().saveDoc(quote);
  const std::string id = store().finalizeDoc(quote).id;
  auto m = openDoc(id);
  m->menuAction("to:invoice");
  // replacedBy was filled by the signal during menuAction; the new document is already in the
  // store at that point.
  const SalesDoc* invoice = store().doc(replacedBy);
  ASSERT_NE(invoice, nullptr);
  EXPECT_EQ(invoice->type, DocType::invoice);
  EXPECT_EQ(invoice->subject, "Rechnung Bad, Angebot 2");
  EXPECT_EQ(invoice->sourceDocId, id);
  EXPECT_FALSE(invoice->isFinal());
  ASSERT_TRUE(invoice->dueDate);
  EXPECT_EQ(invoice->dueDate->date(), LocalDateTime::now().addDays(14).date());
  auto audit = store().auditFor(invoice->id);
  ASSERT_FALSE(audit.empty());
  EXPECT_EQ(audit.back().action, "erstellt aus Angebot " + *store().doc(id)->number);

  SalesDoc note = draft(DocType::creditNote);
  // Gives the original a payment, so that the empty list on the copy means something.
  note.payments.push_back(Payment{.date = LocalDateTime::now(), .amount = 10});
  store().saveDoc(note);
  const std::string noteId = store().finalizeDoc(note).id;
  auto n = openDoc(noteId);
  n->copy();
  const SalesDoc* copy = store().doc(replacedBy);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->type, DocType::creditNote);
  // A copy stands alone, whereas the invoice derived above points back to its quote.
  EXPECT_FALSE(copy->sourceDocId);
  EXPECT_TRUE(copy->payments.empty());
  EXPECT_EQ(copy->date.date(), Date::today());
}

TEST_F(DocActions, CancellingAnInvoice) {
  const std::string id = finalised().id;
  auto m = openDoc(id);
  m->cancel();
  ASSERT_EQ(m->question().kind, "confirm");
  EXPECT_EQ(m->question().content["title"].toString(), "Rechnung stornieren?");
  EXPECT_TRUE(m->question().content["danger"].toBool());
  m->answer(m->question().id, true);
  EXPECT_EQ(store().doc(id)->status, DocStatus::cancelled);
  EXPECT_EQ(m->doc().status, DocStatus::cancelled);
  // Cancelling creates a document of its own with an ST- number, while the invoice keeps its
  // record and only changes status.
  EXPECT_TRUE(notices->last().starts_with("Stornorechnung ST-"));
  EXPECT_EQ(m->rows()->keys().front(), "cancelled");
  EXPECT_FALSE(m->finalActions()["payment"].toBool());
}

TEST_F(DocActions, DeletingADraftAndItsRefusal) {
  const std::string id = draft().id;
  auto m = openDoc(id);
  // Another device finalised it: the record changed, this repository's list not yet.
  SalesDoc elsewhere = *store().doc(id);
  elsewhere.number = "RE-26-0999";
  elsewhere.status = DocStatus::open;
  elsewhere.finalizedAt = LocalDateTime::now();
  // Writes the record directly to the repository, past the store, whose list still shows a draft.
  // The deletion therefore has to look at the record itself to notice the number.
  repo->put("documents", id, elsewhere.toJson());
  m->deleteDraft();
  answer(*m, "confirm", true);
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_EQ(
      notices->last(),
      "Dieser Beleg wurde inzwischen abgeschlossen (RE-26-0999). Bitte die Seite neu öffnen.");
  // The page stays open after a refusal. The counter is shared with the second model below, so the
  // 1 there comes from that deletion alone.
  EXPECT_EQ(closed, 0);
  const std::string other = draft().id;
  auto d = openDoc(other);
  d->deleteDraft();
  answer(*d, "confirm", true);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(store().doc(other), nullptr);
}

// ---- PDFs and files ----

TEST_F(DocActions, PreviewAndXRechnungOfTheWorkingCopy) {
  const std::string id = finalised().id;
  auto m = openDoc(id);
  m->pdf();
  EXPECT_EQ(pdfTitle, "Rechnung " + *m->doc().number);
  // The title shows the number as it is, but the file name goes through the renderer's own
  // function, so the expectation holds for whatever characters the number contains.
  EXPECT_EQ(pdfName, DocumentRenderer::safeFileStem("Rechnung_" + *m->doc().number) + ".pdf");
  EXPECT_TRUE(pdf.starts_with("%PDF"));
  m->xrechnung();
  EXPECT_EQ(savedName, "XRechnung_" + *m->doc().number + ".xml");
  // The root element of the CII syntax, one of the two XML forms XRechnung allows.
  EXPECT_NE(saved.find("CrossIndustryInvoice"), std::string::npos);
  EXPECT_FALSE(m->busy());
}

// The credit note made from a paid invoice's menu names that invoice on its
// PDF, with number and date.
TEST_F(DocActions, ACreditNoteFromAPaidInvoiceNamesItOnItsPdf) {
  SalesDoc& f = finalised();
  const std::string invoiceId = f.id;
  SalesDoc paid = f;
  // 595 is the whole amount of the fixture's invoice, so this one payment turns it to paid, the
  // state the test needs before it opens the menu.
  store().addPayment(paid, Payment{.date = LocalDateTime::now(), .amount = 595});
  ASSERT_EQ(store().doc(invoiceId)->status, DocStatus::paid);
  auto m = openDoc(invoiceId);
  m->menuAction("to:creditNote");
  ASSERT_FALSE(replacedBy.empty());
  SalesDoc note = *store().doc(replacedBy);
  // The link to the invoice is set on deriving and has to survive the edit, the saving and the
  // finalising below, since the PDF's reference is about that invoice.
  EXPECT_EQ(note.sourceDocId, invoiceId);
  note.lines[0].quantity = 1;
  store().saveDoc(note);
  const std::string noteId = store().finalizeDoc(note).id;
  auto n = openDoc(noteId);
  n->pdf();
  const SalesDoc& invoice = *store().doc(invoiceId);
  const std::string text =
      testing::flatText(testing::pdfText(testing::keepPdf("credit-note-of-paid", pdf)));
  EXPECT_NE(text.find("Zur Rechnung " + *invoice.number + " vom " + dateDe(invoice.date.date())),
            std::string::npos)
      << text;
}

// ---- Payments, write-off, reminders ----

TEST_F(DocActions, PaymentStartsWithTheOpenAmount) {
  SalesDoc& f = finalised();
  const std::string id = f.id;
  SalesDoc copy = f;
  // 595 less 95 leaves 500, the amount the dialog must offer.
  store().addPayment(copy, Payment{.date = LocalDateTime::now(), .amount = 95});
  auto m = openDoc(id);
  m->payment();
  ASSERT_EQ(m->question().kind, "payment");
  // Both sides are parsed, so the check is about the value and not about how the field writes its
  // decimals.
  EXPECT_EQ(Decimal::parse(m->question().content["amount"].toString().toStdString()),
            Decimal::parse("500"));
  EXPECT_EQ(m->question().content["note"].toString(), "");
  m->answer(m->question().id, true,
            {{"amount", ""}, {"date", QDate::currentDate()}, {"method", "Bar"}});
  EXPECT_EQ(store().doc(id)->payments.size(), 1u);  // an empty amount records nothing
  m->payment();
  // A negative amount is accepted and stored with its sign, unlike the empty one before it.
  m->answer(m->question().id, true,
            {{"amount", "-20"}, {"date", QDate::currentDate()}, {"method", "Bar"}});
  ASSERT_EQ(store().doc(id)->payments.size(), 2u);
  EXPECT_EQ(store().doc(id)->payments.back().amount, Decimal(-20));
  EXPECT_EQ(store().doc(id)->payments.back().method, "Bar");
  EXPECT_EQ(m->doc().payments.size(), 2u);
  auto partial = openDoc(finalised(DocType::partialInvoice).id);
  partial->payment();
  EXPECT_TRUE(
      partial->question().content["note"].toString().startsWith("Hinweis: Sicherheitseinbehalt"));
}

// The amount is looked at again when the user confirms. If it differs from the one shown, nothing
// is booked and the dialog returns with the new figure and the reason already typed.
TEST_F(DocActions, AWriteOffBooksTheOpenAmountOfTheMomentOfConfirming) {
  const std::string id = finalised().id;
  auto m = openDoc(id);
  m->writeOff();
  ASSERT_EQ(m->question().kind, "writeOff");
  EXPECT_EQ(m->question().content["text"].toString(),
            "Offener Betrag 595,00 € wird als uneinbringlich ausgebucht (Forderungsausfall).");
  SalesDoc elsewhere = *store().doc(id);
  // Paid while the dialog is open: 595 less 95 makes 500, so the text on screen is out of date
  // when the answer comes.
  store().addPayment(elsewhere, Payment{.date = LocalDateTime::now(), .amount = 95});
  m->answer(m->question().id, true, {{"reason", " Insolvenz "}});
  // The amount moved: the dialog shows the new one and asks again.
  ASSERT_EQ(m->question().kind, "writeOff");
  EXPECT_EQ(m->question().content["text"].toString(),
            "Offener Betrag 500,00 € wird als uneinbringlich ausgebucht (Forderungsausfall).");
  EXPECT_EQ(m->question().content["reason"].toString(), " Insolvenz ");
  m->answer(m->question().id, true, {{"reason", " Insolvenz "}});
  const SalesDoc& stored = *store().doc(id);
  // The payment of 95 and the write-off of 500 add up to 595, which is why the status becomes
  // paid.
  ASSERT_EQ(stored.payments.size(), 2u);
  EXPECT_TRUE(stored.payments.back().isWriteOff());
  EXPECT_EQ(stored.payments.back().amount, Decimal(500));
  EXPECT_EQ(stored.payments.back().note, " Insolvenz ");
  EXPECT_EQ(stored.status, DocStatus::paid);
  // Nothing is left to write off: nothing is booked.
  m->writeOff();
  m->answer(m->question().id, true, {});
  EXPECT_EQ(store().doc(id)->payments.size(), 2u);
}

TEST_F(DocActions, ARefusedPaymentRemovalShowsTheRepositorysMessage) {
  const std::string id = finalised().id;
  SalesDoc copy = *store().doc(id);
  // The payment is dated ten days back and the lock ends yesterday, so the payment lies in the
  // locked period although today does not.
  store().addPayment(copy, Payment{.date = LocalDateTime::now().addDays(-10), .amount = 95});
  store().lockUntil(LocalDateTime::now().addDays(-1));
  auto m = openDoc(id);
  m->removePayment(QString::fromStdString(m->doc().payments[0].id));
  ASSERT_EQ(m->question().kind, "confirm");
  EXPECT_EQ(m->question().content["title"].toString(), "Zahlung entfernen?");
  m->answer(m->question().id, true);
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_NE(notices->last().find("Das Entfernen einer Zahlung"), std::string::npos);
  EXPECT_EQ(store().doc(id)->payments.size(), 1u);
  EXPECT_TRUE(cacheEqualsStored(id));
}

TEST_F(DocActions, RemindersEscalateAndShowTheirLetter) {
  SalesDoc& f = finalised();
  const std::string id = f.id;
  auto m = openDoc(id);
  // Four rounds for three levels: the fourth repeats level 3 instead of going beyond it.
  for (int step : {1, 2, 3, 4}) {
    m->reminder();
    ASSERT_EQ(m->question().kind, "reminder");
    // Taken before the answer, which closes this question.
    const QString title = m->question().content["title"].toString();
    // Only the second round leaves the fee empty; the stored entry at index 1 is checked for it
    // below.
    m->answer(m->question().id, true, {{"fee", step == 2 ? "" : "5"}, {"interest", false}});
    EXPECT_EQ(title.toStdString(), step == 1   ? "Zahlungserinnerung (Stufe 1)"
                                   : step == 2 ? "Mahnung (Stufe 2)"
                                               : "Letzte Mahnung (Stufe 3)");
    EXPECT_TRUE(pdf.starts_with("%PDF"));
  }
  const SalesDoc& stored = *store().doc(id);
  ASSERT_EQ(stored.reminders.size(), 4u);
  EXPECT_EQ(stored.reminders[1].fee, Decimal());  // an empty fee is 0
  EXPECT_EQ(stored.reminders[3].level, 3);
  EXPECT_EQ(pdfName, DocumentRenderer::safeFileStem("Letzte Mahnung_" + *stored.number) + ".pdf");
  auto payments = m->payments();
  EXPECT_EQ(payments["reminders"].toList().size(), 4);
  EXPECT_EQ(payments["reminders"].toList()[3].toMap()["title"].toString().toStdString(),
            "Letzte Mahnung vom " + dateDe(stored.reminders[3].date));
  // Drops the last letter's bytes, which would otherwise satisfy the next check without a new PDF.
  pdf.clear();
  // Counts from 0, so this is the first reminder, shown again from the stored list.
  m->showReminder(0);
  EXPECT_TRUE(pdf.starts_with("%PDF"));
}

// ---- Accounting ----

TEST_F(DocActions, AccountingOfAFinalDocumentIsSavedOnlyOnRequest) {
  // On a draft, accounting is an edit like any other and makes it dirty. On a final document the
  // value waits in the model, without marking it dirty, until saveAccounting.
  auto d = openDoc(draft().id);
  d->setAccounting("costCenter", "K2");
  EXPECT_TRUE(d->dirty());
  const std::string id = finalised().id;
  auto m = openDoc(id);
  // The blanks around the account are removed: " 8400 " is shown and stored as "8400".
  m->setAccounting("revenueAccount", " 8400 ");
  EXPECT_EQ(store().doc(id)->revenueAccount, "");
  EXPECT_FALSE(m->dirty());
  EXPECT_EQ(m->accounting()["revenue"].toString(), "8400");
  m->saveAccounting();
  EXPECT_EQ(store().doc(id)->revenueAccount, "8400");
  EXPECT_EQ(notices->last(), "Kontierung gespeichert");
  // No cost centre was entered, and the audit entry then says "Projekt" in its place.
  EXPECT_EQ(store().auditFor(id).back().action,
            "Kontierung: Erlöskonto 8400, Kostenstelle Projekt");
  repo->signInAs(Role::taxAdvisor);
  repo->reopen(*context);
  auto ro = openDoc(id);
  ro->setAccounting("costCenter", "K1");
  ro->saveAccounting();
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_EQ(store().doc(id)->costCenter, "");
  EXPECT_EQ(ro->accounting()["cost"].toString(), "K1");  // the typed value stays
  EXPECT_TRUE(cacheEqualsStored(id));
}

// ---- Recipient ----

TEST_F(DocActions, ContactChoicesAndTheDeliveryAddress) {
  ContactRecord c;
  c.name = "Meier GmbH";
  c.street = "Hauptstr. 1";
  c.postcode = "50667";
  c.city = "Köln";
  c.persons.push_back({.firstName = "Anna", .lastName = "Meier", .isPrimary = true});
  c.persons.push_back({.firstName = "Bernd", .lastName = "Meier", .position = "Bauleiter"});
  store().saveContact(c);
  auto m = openDoc(draft().id);
  // Passes on the id alone, so a changed contact has to be saved before it is chosen again.
  auto choose = [&](const ContactRecord& contact) {
    m->pickContact();
    answer(*m, "contactPicker", true, {{"id", QString::fromStdString(contact.id)}});
  };
  choose(c);
  QVariantList choices = m->recipient()["choices"].toList();
  ASSERT_EQ(choices.size(), 1);  // two persons, no further address
  EXPECT_EQ(choices[0].toMap()["label"].toString(), "Ansprechpartner");
  // Without a choice by the user the primary person is addressed.
  EXPECT_EQ(m->doc().buyerExtra, "z. Hd. Anna Meier");
  m->choosePerson(QString::fromStdString(c.persons[1].id));
  EXPECT_EQ(m->doc().buyerContactName, "Bernd Meier");

  // A delivery address on the contact is taken over by the next pick without asking, and the
  // choices grow from one to three.
  c.addresses.push_back({.kind = AddressKind::delivery, .street = "Baustelle 7", .city = "Bonn"});
  store().saveContact(c);
  choose(c);
  EXPECT_EQ(m->doc().buyerContactName, "Anna Meier");  // a new pick starts from the defaults
  EXPECT_EQ(m->doc().deliveryStreet, "Baustelle 7");
  EXPECT_EQ(m->recipient()["deliveryTitle"].toString(),
            "Lieferanschrift: Meier GmbH, Baustelle 7, Bonn");
  EXPECT_EQ(m->recipient()["choices"].toList().size(), 3);
  // Kept to show that resetting the address raises the counter; only the increase matters, not by
  // how much.
  const int revision = m->contactRevision();
  m->chooseDelivery("");  // "keine (wie Anschrift)"
  EXPECT_EQ(m->doc().deliveryStreet, "");
  EXPECT_EQ(m->doc().deliveryCountry, "DE");
  EXPECT_EQ(m->recipient()["deliveryTitle"].toString(), "Abweichende Lieferanschrift");
  EXPECT_FALSE(m->recipient()["deliveryExpanded"].toBool());
  EXPECT_GT(m->contactRevision(), revision);
  // Country codes typed in small letters are stored in capitals, for both addresses.
  m->setText("buyerCountry", "at");
  m->setText("deliveryCountry", "ch");
  EXPECT_EQ(m->doc().buyerCountry, "AT");
  EXPECT_EQ(m->doc().deliveryCountry, "CH");

  ContactRecord supplier = c;
  // A new id makes this a second contact beside the one it was copied from. Role and accounts are
  // changed so that nothing marks it as a customer.
  supplier.id = newId();
  supplier.name = "Lieferant";
  supplier.role = ContactRole::supplier;
  supplier.debtorAccount.clear();
  supplier.creditorAccount.clear();
  store().saveContact(supplier);
  customer("Schulz Bau");
  PickerModel picker;
  picker.setStoreContext(context.get());
  EXPECT_EQ(picker.count(), 2);  // the supplier is not offered
  // Capitals find "Meier GmbH", so the search ignores case.
  picker.setQuery("MEIER");
  EXPECT_EQ(picker.count(), 1);
  // The number is read from the stored record, not from the local variable.
  picker.setQuery(QString::fromStdString(store().contact(c.id)->number));
  EXPECT_EQ(picker.count(), 1);
  picker.setQuery(" bau");  // the query is not trimmed
  EXPECT_EQ(picker.count(), 1);
}

// ---- Lines ----

TEST_F(DocActions, LinesNumberingArticlesAndMenus) {
  Article a;
  a.name = "Silikonfuge";
  a.number = "A-77";
  a.price = Decimal::parse("4.50");
  a.unitCode = "MTR";
  a.taxKey = TaxKey::reduced7;
  store().saveArticle(a);
  auto m = std::make_unique<DocPageModel>();
  // No id but a type: the model starts a new document, which already has one empty line.
  m->open(context.get(), std::nullopt, DocType::invoice);
  m->pickArticle();
  answer(*m, "articlePicker", true, {{"id", QString::fromStdString(a.id)}});
  ASSERT_EQ(m->doc().lines.size(), 1u);  // the empty first line gave way
  EXPECT_EQ(m->doc().lines[0].name, "Silikonfuge");
  EXPECT_EQ(m->doc().lines[0].taxKey, TaxKey::reduced7);
  m->pickArticle();
  answer(*m, "articlePicker", true, {{"id", QString::fromStdString(a.id)}});
  EXPECT_EQ(m->doc().lines.size(), 2u);
  m->addTextLine();
  m->addItem();
  // Looks the id up at each call, because adding, copying and deleting lines changes what stands
  // at an index.
  auto id = [&](std::size_t i) { return QString::fromStdString(m->doc().lines[i].id); };
  m->setLineText(id(3), "oz", " 2 ");
  auto number = [&](std::size_t i) {
    return m->lineData(m->doc().lines[i].id)["number"].toString();
  };
  // The heading gets no number; the own 2 on the third item pushes the second to 3.
  EXPECT_EQ(number(0), "1");
  EXPECT_EQ(number(1), "3");
  EXPECT_EQ(number(2), "");
  EXPECT_EQ(number(3), "2");
  m->lineAction(id(3), "dup");  // no project: the copy is numbered automatically
  EXPECT_EQ(m->doc().lines[4].oz, "");
  m->setLineText(id(4), "oz", "2.");
  EXPECT_TRUE(m->lineData(m->doc().lines[4].id)["duplicate"].toBool());
  // The first 33 characters are the fixed opening of the warning; what follows is left unchecked.
  EXPECT_EQ(m->linesCard()["warning"].toString().left(33), "Positionsnummer doppelt vergeben:");
  // An optional line still shows its amount, one unit at 4.50, but in brackets.
  m->lineAction(id(0), "opt");
  EXPECT_EQ(m->lineData(m->doc().lines[0].id)["total"].toString(), "(4,50 €)");
  // With the copy gone the 2 is unique again and the warning disappears.
  m->lineAction(id(4), "del");
  EXPECT_EQ(m->linesCard()["warning"].toString(), "");
  // An emptied discount field means 0 per cent.
  m->setDiscount("");
  EXPECT_EQ(m->doc().discountPercent, Decimal());
}

}  // namespace
}  // namespace korvane::ui
