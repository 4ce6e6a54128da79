// The actions on a document as a whole: finalising, PDFs, the XRechnung
// file, copying and deriving, status, cancelling, history, recurring plan,
// deleting a draft; payments, write-off and reminders; the pickers.
#include <QDate>
#include <QStringList>
#include <algorithm>
#include <set>
#include <utility>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/model/article.h"
#include "core/src/model/contact_record.h"
#include "core/src/render/render.h"
#include "data/src/store.h"
#include "ui/common/controls.h"
#include "ui/common/dialogs.h"
#include "ui/common/qstr.h"
#include "ui/common/screen_hooks.h"
#include "ui/common/store_call.h"
#include "ui/documents/documents.h"

namespace korvane::ui {
namespace {

// Reads one dialog field as a decimal. Empty or unreadable text gives nullopt instead of zero, so
// the caller decides what a missing number means; the payment, fee and base rate dialogs here all
// fall back to zero.
std::optional<Decimal> variantDecimal(const QVariant& value) {
  Decimal d;
  const std::string text = value.toString().toStdString();
  if (text.empty() || !Decimal::tryParse(text, d)) return std::nullopt;
  return d;
}

// Built on the first call and handed out by reference afterwards. The text chosen in the dialog is
// stored as the payment's method as it stands, so changing an entry here affects new payments
// while recorded ones keep the old wording.
const QStringList& paymentMethods() {
  static const QStringList methods{
      "Überweisung", "Bar",         "EC-Karte", "Kreditkarte", "PayPal",
      "Lastschrift", "Verrechnung", "Skonto",   "Einbehalt",   "Bauabzugsteuer (§ 48 EStG)"};
  return methods;
}

std::string timeText(const LocalDateTime& t) {
  // Pads to two digits, so 9 hours and 5 minutes print as 09:05.
  auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  return dateDe(t) + " " + two(t.hour()) + ":" + two(t.minute());
}

}  // namespace

// ---- Helpers ----

Books DocPageModel::booksFor(const SalesDoc& doc) const {
  // Gathers copies of the document and of the others its figures depend on, so that a PDF can be
  // rendered from the result later without reading documents from the store.
  Store& s = *store();
  // The caller's version goes in first. With unsaved edits it differs from the stored one, and the
  // id check further down keeps the stored one from joining it.
  std::vector<SalesDoc> docs{doc};
  for (const SalesDoc* note : s.books().creditNotesFor(doc)) docs.push_back(*note);
  // And what the document refers to, each with what that refers to in turn:
  // the invoice a credit note or cancellation names, the progress invoices a
  // final invoice deducts.
  std::set<std::string> ids{doc.id}, numbers;
  // What the next round has to look up. The two sets remember what was ever asked for, so
  // documents that refer to each other in a circle cannot keep the loop going.
  std::vector<std::string> wantedIds, wantedNumbers;
  // Queues a reference only the first time it turns up, as insert reports true just for a new
  // entry.
  auto refersTo = [&](const SalesDoc& d) {
    for (const auto& id : {d.sourceDocId, d.cancelsId})
      if (id && ids.insert(*id).second) wantedIds.push_back(*id);
    for (const std::string& n : d.precedingNumbers)
      if (numbers.insert(n).second) wantedNumbers.push_back(n);
  };
  refersTo(doc);
  // Works in rounds. A final invoice naming two progress invoices queues their numbers; round one
  // finds both, and if one of them has a source document, its id is queued and fetched in round
  // two. The loop ends when a round adds nothing new.
  while (!wantedIds.empty() || !wantedNumbers.empty()) {
    std::vector<const SalesDoc*> found;
    // The exchange empties the list while its old contents are walked, leaving it free for the
    // references that this round's finds add.
    for (const std::string& id : std::exchange(wantedIds, {}))
      if (const SalesDoc* d = s.doc(id)) found.push_back(d);
    const std::vector<std::string> byNumber = std::exchange(wantedNumbers, {});
    // Numbers are matched by going through the whole list, so this happens once per round for all
    // wanted numbers together, and not at all when there are none. Documents without a number are
    // passed over.
    if (!byNumber.empty())
      for (const SalesDoc& d : s.docs)
        if (d.number && std::find(byNumber.begin(), byNumber.end(), *d.number) != byNumber.end())
          found.push_back(&d);
    for (const SalesDoc* d : found) {
      // One document can be found by id and by number in the same round, or be among the credit
      // notes added at the start. The copy already there stays.
      if (std::any_of(docs.begin(), docs.end(), [&](const SalesDoc& x) { return x.id == d->id; }))
        continue;
      // Needed for documents found by number: without it a later reference to the same document by
      // id would be queued once more.
      ids.insert(d->id);
      docs.push_back(*d);
      refersTo(*d);
    }
  }
  return Books(s.company(), std::move(docs));
}

// Returns a copy, because the PDF builders hold on to it after this call. Without a known contact
// they pass a null pointer to the renderer.
std::optional<ContactRecord> DocPageModel::contactOf(const SalesDoc& doc) const {
  if (const ContactRecord* c = store()->contact(doc.contactId)) return *c;
  return std::nullopt;
}

void DocPageModel::emitPdf(const std::string& title, const std::string& fileName,
                           PdfJob::Build build) {
  // The build function goes into the job and may run on another thread, so callers let it capture
  // copies, not references to d_ or the store.
  auto* job = new PdfJob(std::move(build));
  // As a child of this model the job is deleted with it at the latest, unless the receiver of
  // showPdf gives it another parent.
  job->setParent(this);
  emit showPdf(qstr(title), qstr(fileName), job);
}

// Maps the menu entry's value to its action. After the prefix "to:" comes the name of the type to
// derive, and "accepted" and "rejected" are passed on as status names. An unknown value does
// nothing.
void DocPageModel::menuAction(const QString& value) {
  if (value.startsWith("to:")) return derive(value.mid(3));
  if (value == "xml") return xrechnung();
  if (value == "reminder") return reminder();
  if (value == "writeoff") return writeOff();
  if (value == "accepted" || value == "rejected") return setStatus(value);
  if (value == "statuspdf") return statusPdf();
  if (value == "mail") return mail();
  if (value == "recurring") return recurring();
  if (value == "copy") return copy();
  if (value == "history") return history();
  if (value == "cancel") return cancel();
  if (value == "delete") return deleteDraft();
}

// ---- Finalising ----

void DocPageModel::finalize() {
  once([this](std::shared_ptr<Flow> flow) { finalizeDoc(flow, {}); });
}

// Runs through check, confirmation and write, each step starting from the answer to the one
// before. The callback gets true only when the document was finalised. The flow is captured by
// each dialog callback and so lives until the last of them is gone.
void DocPageModel::finalizeDoc(std::shared_ptr<Flow> flow, Then then) {
  // Wraps a callback that may be empty, as it is when finalize() calls. offerQueue calls its
  // callback without testing it and therefore must be given this wrapper.
  auto done = [then](bool ok) {
    if (then) then(ok);
  };
  const DocCheck check = store()->books().check(d_);
  // Errors end the attempt after being listed. Warnings do not stop it; they are added to the
  // question below.
  if (!check.errors.empty()) {
    QStringList lines;
    for (const auto& e : check.errors) lines << qstr("• " + e);
    askUser("problems", {{"title", "Noch nicht vollständig"}, {"lines", lines}},
            [flow, done](bool, const QVariantMap&) { done(false); });
    return;
  }
  std::string message =
      "Der Beleg erhält eine fortlaufende Nummer und kann danach nicht mehr geändert werden "
      "(GoBD). Korrekturen nur per Storno.";
  if (!check.warnings.empty()) {
    message += "\n\nHinweise:";
    for (const auto& w : check.warnings) message += "\n• " + w;
  }
  askUser("confirm",
          {{"title", qstr(std::string(label(d_.type)) + " abschließen?")},
           {"message", qstr(message)},
           {"ok", "Abschließen"}},
          [this, flow, done](bool confirmed, const QVariantMap&) {
            if (!confirmed) return done(false);
            unlessChangedElsewhere(
                [this, flow, done] {
                  try {
                    // The two failures part here: an unreachable server leads to the offer to
                    // finalise later, while a refused state only shows its message and ends the
                    // attempt.
                    write([&] {
                      store()->finalizeDoc(d_);
                      // Comes after the store call, so that an exception leaves unsaved edits
                      // marked as such.
                      dirty_ = false;
                    });
                  } catch (const ServerUnreachable&) {
                    return offerQueue(flow, done);
                  } catch (const StateError& e) {
                    context_->toast(QString::fromUtf8(e.what()), true);
                    return done(false);
                  }
                  // Put together after the write, because the document gets its number by being
                  // finalised.
                  context_->toast(qstr(std::string(label(d_.type)) + " " + d_.displayNumber() +
                                       " abgeschlossen"));
                  done(true);
                },
                done);
          });
}

// Reports false even when the document was queued: it is still a draft then, and a follow-up step
// such as sending the mail must not run.
void DocPageModel::offerQueue(std::shared_ptr<Flow> flow, Then then) {
  askUser("confirm",
          {{"title", "Server nicht erreichbar"},
           {"message",
            "Die Belegnummer vergibt der Server, deshalb kann der Beleg gerade nicht abgeschlossen "
            "werden.\n\nVormerken: Der Beleg wird gespeichert und automatisch abgeschlossen, "
            "sobald die Verbindung wieder steht. Bis dahin bleibt er ein Entwurf und kann noch "
            "geändert werden."},
           {"ok", "Vormerken"}},
          [this, flow, then](bool confirmed, const QVariantMap&) {
            if (!confirmed) return then(false);
            auto queue = [this, flow, then] {
              // The notice depends on the call having worked; the refresh happens either way.
              if (storeCall(context_, [&] { store()->queueFinalize(d_.id, true); }))
                context_->toast("Abschluss vorgemerkt");
              refresh();
              then(false);
            };
            // The queue is given just the id, so unsaved edits have to reach the store first. If
            // saving fails, nothing is queued.
            if (!dirty_) return queue();
            saveDoc(true, [queue, then](bool saved) {
              if (saved)
                queue();
              else
                then(false);
            });
          });
}

void DocPageModel::finalizeAndMail() {
  once([this](std::shared_ptr<Flow> flow) {
    // Shared by both ways in: straight away for an unchanged document, or after a successful save.
    // A failed save ends the action before any question about finalising is asked.
    auto go = [this, flow] {
      finalizeDoc(flow, [this](bool finalised) {
        // Queued, refused and abandoned attempts all arrive here as false and send nothing. With
        // no mail hook set, the document stays finalised and nothing further happens.
        if (!finalised || !screenHooks().sendDocumentMail) return;
        refresh();
        screenHooks().sendDocumentMail(page_, d_);
      });
    };
    if (!dirty_) return go();
    saveDoc(true, [go](bool saved) {
      if (saved) go();
    });
  });
}

void DocPageModel::mail() {
  once([this](std::shared_ptr<Flow>) {
    if (screenHooks().sendDocumentMail) screenHooks().sendDocumentMail(page_, d_);
  });
}

// The counterpart to offerQueue: the same call with false, addressed by id and made without
// asking.
void DocPageModel::unqueue() {
  storeCall(context_, [&] { store()->queueFinalize(d_.id, false); });
}

// ---- PDFs and the XRechnung file ----

void DocPageModel::pdf() {
  once([this](std::shared_ptr<Flow>) {
    // The document, its books and the contact are copied now, so edits made while the PDF is being
    // rendered do not show up in it.
    SalesDoc doc = d_;
    Books books = booksFor(doc);
    auto contact = contactOf(doc);
    emitPdf(docPdfTitle(doc, false), docPdfFileName(doc, false), [doc, books, contact] {
      return DocumentRenderer(books, Resources::pdf()).pdf(doc, contact ? &*contact : nullptr);
    });
  });
}

// Follows the same path as pdf(), with the status flag set for title, file name and renderer
// alike; the three have to agree.
void DocPageModel::statusPdf() {
  once([this](std::shared_ptr<Flow>) {
    SalesDoc doc = d_;
    Books books = booksFor(doc);
    auto contact = contactOf(doc);
    emitPdf(docPdfTitle(doc, true), docPdfFileName(doc, true), [doc, books, contact] {
      return DocumentRenderer(books, Resources::pdf())
          .pdf(doc, contact ? &*contact : nullptr, true);
    });
  });
}

void DocPageModel::xrechnung() {
  once([this](std::shared_ptr<Flow>) {
    auto contact = contactOf(d_);
    // Rendered on the spot and not in a job, which is why it can read d_ and the store's books
    // directly.
    const std::string xml = DocumentRenderer(store()->books(), Resources::pdf())
                                .xrechnung(d_, contact ? &*contact : nullptr);
    // The byte array copies the text, so the local string may go out of scope while the signal's
    // receiver keeps the data.
    emit saveFile(qstr(xrechnungFileName(d_)),
                  QByteArray(xml.data(), static_cast<qsizetype>(xml.size())));
  });
}

// ---- Copy, derive, status, cancel ----

void DocPageModel::copy() {
  once([this](std::shared_ptr<Flow>) {
    SalesDoc next = d_.derive(d_.type);
    next.sourceDocId.reset();  // a copy is no follow-up document
    // An exception from the save skips the signal below, and the page then stays on the original.
    store()->saveDoc(next, "kopiert aus " + d_.displayNumber());
    emit replaceWith(qstr(next.id));
  });
}

void DocPageModel::derive(const QString& typeName) {
  const DocType type = docTypeFromName(typeName.toStdString());
  once([this, type](std::shared_ptr<Flow>) {
    Store& s = *store();
    SalesDoc next = d_.derive(type);
    // Invoice-like types get a new due date counted from today, not from the source document's
    // date. The contact's own payment days win over the company default: with 14 days, a document
    // derived on 1 March is due on 15 March. A contact value of 0 counts as set.
    if (isInvoiceLike(type)) {
      const ContactRecord* c = s.contact(d_.contactId);
      const std::int64_t days =
          c && c->paymentDays ? *c->paymentDays : s.company().defaultPaymentDays;
      next.dueDate = now().addDays(days);
    }
    // Empty texts print as the new type's own.
    next.headText.clear();
    next.footText.clear();
    // Only an invoice made from an offer has its subject reworded; in other cases the subject
    // stays as derive() left it.
    if (type == DocType::invoice && d_.type == DocType::offer)
      next.subject = invoiceSubjectFromOffer(d_.subject);
    s.saveDoc(next, "erstellt aus " + std::string(label(d_.type)) + " " + d_.displayNumber());
    emit replaceWith(qstr(next.id));
  });
}

void DocPageModel::setStatus(const QString& statusName) {
  if (!store()) return;
  const DocStatus status = docStatusFromName(statusName.toStdString());
  // The change is made on a copy, and d_ takes it over only after the save went through, so a
  // failed write leaves the old status on the page.
  SalesDoc next = d_;
  next.status = status;
  tryWrite([&] {
    store()->saveDoc(next, "Status: " + std::string(label(status)));
    d_ = next;
  });
}

void DocPageModel::cancel() {
  once([this](std::shared_ptr<Flow> flow) {
    askUser("confirm",
            {{"title", "Rechnung stornieren?"},
             {"message", qstr("Es wird eine Stornorechnung mit eigener Nummer erstellt, die auf " +
                              d_.displayNumber() + " verweist. Die Rechnung bleibt erhalten.")},
             {"ok", "Stornieren"},
             {"danger", true}},
            [this, flow](bool confirmed, const QVariantMap&) {
              if (!confirmed) return;
              // Filled inside the write and read only when that succeeded. It is the number of the
              // new cancellation document, not of the invoice being cancelled.
              std::string number;
              if (tryWrite([&] { number = store()->cancelDoc(d_).displayNumber(); }))
                context_->toast(qstr("Stornorechnung " + number + " erstellt"));
            });
  });
}

// ---- History, recurring plan, deleting ----

void DocPageModel::history() {
  once([this](std::shared_ptr<Flow> flow) {
    QVariantList rows;
    for (const AuditEntry& e : store()->auditFor(d_.id))
      rows << QVariantMap{
          {"action", qstr(e.action)}, {"detail", qstr(e.detail)}, {"at", qstr(timeText(e.at))}};
    // The callback has nothing to do, yet it holds the flow until the dialog is answered.
    askUser("history", {{"title", "Änderungsprotokoll"}, {"entries", rows}},
            [flow](bool, const QVariantMap&) {});
  });
}

void DocPageModel::recurring() {
  once([this](std::shared_ptr<Flow> flow) {
    // Tested before anything else, so that without a plan editor the document is not saved for
    // nothing.
    if (!screenHooks().editPlan) return;
    auto go = [this, flow] {
      RecurringPlan plan;
      // The template goes through JSON and back, which gives the plan a document of its own, made
      // from what the JSON form carries.
      plan.template_ = SalesDoc::fromJson(d_.toJson());
      plan.nextDate = recurringFirstDate(d_.date);
      plan.name = recurringPlanName(d_);
      // The editor may finish after this page is gone; the guarded pointer is null by then and the
      // callback does nothing.
      QPointer<DocPageModel> self(this);
      const std::string id = plan.id;
      screenHooks().editPlan(page_, plan, [self, id, flow] {
        // Finding the plan's id in the store tells that the editor saved it. After a cancelled
        // edit there is nothing to refresh.
        if (self && self->store() && self->store()->plans.find(id)) self->refresh();
      });
    };
    // The plan is made whatever becomes of the save; a failure showed its notice.
    if (editable() && dirty_) return saveDoc(true, [go](bool) { go(); });
    go();
  });
}

void DocPageModel::deleteDraft() {
  if (!store() || !editable()) return;
  askUser("confirm",
          {{"title", "Entwurf löschen?"},
           {"message", "Der Entwurf wird endgültig gelöscht."},
           {"ok", "Löschen"},
           {"danger", true}},
          [this](bool confirmed, const QVariantMap&) {
            if (!confirmed) return;
            // A draft that was never saved is not in the store, so there is nothing to delete and
            // the page just closes. If deleting a stored one fails, the page stays open.
            if (store()->doc(d_.id) && !tryWrite([&] { store()->deleteDraft(d_); })) return;
            // Cleared before the signal, so that the edits of a deleted draft no longer count as
            // unsaved when the page closes.
            dirty_ = false;
            emit closeNow();
          });
}

// ---- Payments and write-off ----

void DocPageModel::payment() {
  once([this](std::shared_ptr<Flow> flow) {
    const Decimal open = store()->books().openOf(d_);
    // Decides whether the dialog explains how to record retentions: for a document with a
    // retention percentage, and for partial invoices even without one.
    const bool retention = d_.retentionPercent.sign() > 0 || d_.type == DocType::partialInvoice;
    askUser("payment",
            {{"title", "Zahlung erfassen"},
             {"amount", qstr(open.toString())},
             {"date", toQDate(now().date())},
             {"methods", paymentMethods()},
             {"method", "Überweisung"},
             {"note", retention ? QString("Hinweis: Sicherheitseinbehalt als Art „Einbehalt“ "
                                          "erfassen, vom Auftraggeber einbehaltene Bauabzugsteuer "
                                          "als Art „Bauabzugsteuer“ (anrechenbar nach § 48c EStG).")
                                : QString()}},
            [this, flow](bool confirmed, const QVariantMap& v) {
              if (!confirmed) return;
              // An empty or unreadable amount turns into zero and is dropped by the next line.
              // Negative amounts pass.
              const Decimal amount = variantDecimal(v.value("amount")).value_or(Decimal());
              if (amount.sign() == 0) return;
              // A missing or invalid date falls back to today.
              const Date day = fromQDate(v.value("date").toDate()).value_or(now().date());
              Payment p{.date = LocalDateTime(day),
                        .amount = amount,
                        .method = v.value("method").toString().toStdString()};
              // The document may have changed while the dialog was open, so the payment is added
              // to the stored version and not to the one the page was showing.
              if (const SalesDoc* stored = store()->doc(d_.id)) d_ = *stored;
              write([&] { store()->addPayment(d_, p); });
            });
  });
}

void DocPageModel::writeOff() {
  once([this](std::shared_ptr<Flow> flow) {
    confirmWriteOff(flow, store()->books().openOf(d_), QString());
  });
}

// The amount booked is the open amount at the moment of confirming; when that
// is no longer the one shown, the dialog shows the new one and asks again.
void DocPageModel::confirmWriteOff(std::shared_ptr<Flow> flow, Decimal shown, QString reason) {
  askUser("writeOff",
          {{"title", "Forderung ausbuchen?"},
           {"open", qstr(shown.toString())},
           {"text", qstr("Offener Betrag " + eur(shown) +
                         " wird als uneinbringlich ausgebucht (Forderungsausfall).")},
           {"note",
            "Bei Soll-Versteuerung mindert das die Umsatzsteuer im Monat der Ausbuchung (§ 17 Abs. "
            "2 Nr. 1 UStG). Nur bei tatsächlicher Uneinbringlichkeit (z. B. Insolvenz, erfolglose "
            "Vollstreckung) und in Abstimmung mit der Steuerkanzlei."},
           {"reason", reason}},
          [this, flow, shown](bool confirmed, const QVariantMap& v) {
            if (!confirmed) return;
            // Kept for the case that the question has to be asked again, so the reason need not be
            // typed twice.
            const QString typed = v.value("reason").toString();
            if (const SalesDoc* stored = store()->doc(d_.id)) d_ = *stored;
            const Decimal open = store()->books().openOf(d_);
            // The document was settled while the dialog was open, which leaves nothing to write
            // off.
            if (open.sign() <= 0) {
              context_->toast("Der Beleg hat keinen offenen Betrag mehr.");
              refresh();
              return;
            }
            // Say the dialog showed 100 and a payment of 40 came in before the answer: 60 is open,
            // so the dialog returns with 60, and only confirming that figure books it. Each round
            // compares afresh.
            if (open != shown) return confirmWriteOff(flow, open, typed);
            // A write-off is recorded as a payment over the whole open amount and told apart by
            // its method; the reason becomes its note.
            Payment p{.date = now(),
                      .amount = open,
                      .method = std::string(kWriteOffMethod),
                      .note = typed.toStdString()};
            write([&] { store()->addPayment(d_, p); });
          });
}

void DocPageModel::removePayment(const QString& paymentId) {
  auto it = std::find_if(d_.payments.begin(), d_.payments.end(),
                         [&](const Payment& p) { return p.id == paymentId.toStdString(); });
  if (it == d_.payments.end()) return;
  // A copy, because the answer below replaces d_, which would leave the iterator pointing into a
  // list that is gone.
  const Payment p = *it;
  askUser("confirm",
          {{"title", "Zahlung entfernen?"},
           {"message", qstr(eur(p.amount) + " vom " + dateDe(p.date))},
           {"ok", "Entfernen"}},
          [this, p](bool confirmed, const QVariantMap&) {
            if (!confirmed) return;
            if (const SalesDoc* stored = store()->doc(d_.id)) d_ = *stored;
            tryWrite([&] { store()->removePayment(d_, p); });
          });
}

// Prepares both lists for display. Each payment carries the id that removePayment expects, each
// reminder the index that showReminder expects. The "empty" flag speaks of payments alone, even if
// there are reminders.
QVariantMap DocPageModel::payments() const {
  QVariantList payments, reminders;
  for (const Payment& p : d_.payments)
    payments << QVariantMap{
        {"id", qstr(p.id)},
        {"title", qstr(fmtDe(p.amount) + " € · " + p.method)},
        {"subtitle", qstr(dateDe(p.date) + (p.note.empty() ? "" : " · " + p.note))}};
  for (std::size_t i = 0; i < d_.reminders.size(); ++i) {
    const ReminderEntry& r = d_.reminders[i];
    reminders << QVariantMap{
        {"index", static_cast<int>(i)},
        {"title", qstr(reminderLevelLabel(r.level) + " vom " + dateDe(r.date))},
        {"subtitle", qstr("Gebühr " + fmtDe(r.fee) + " €, zahlbar bis " + dateDe(r.dueDate))}};
  }
  return {{"empty", d_.payments.empty()}, {"payments", payments}, {"reminders", reminders}};
}

// ---- Reminders ----

void DocPageModel::reminder() {
  once([this](std::shared_ptr<Flow> flow) {
    Books& books = store()->books();
    // Only a proposal at this point; nothing is stored until the dialog is confirmed, and then
    // with the fee entered there.
    const ReminderEntry entry = books.nextReminder(d_);
    // Counted once and captured, so the dialog text, the interest and the PDF agree even if the
    // dialog stays open past midnight.
    const std::int64_t days = daysOverdue(d_.dueDate, Date::today());
    askUser("reminder",
            {{"title", qstr(reminderLevelLabel(entry.level) + " (Stufe " +
                            std::to_string(entry.level) + ")")},
             {"openLine", qstr("Offen: " + eur(books.openOf(d_)) + ", fällig seit " +
                               dateDe(d_.dueDate) + " (" + counted(days, "Tag", "Tage") + ")")},
             {"fee", qstr(entry.fee.toString())}},
            [this, flow, entry, days](bool confirmed, const QVariantMap& v) {
              if (!confirmed) return;
              ReminderEntry e = entry;
              // An emptied or unreadable fee field means no fee, not the proposed one.
              e.fee = variantDecimal(v.value("fee")).value_or(Decimal());
              if (const SalesDoc* stored = store()->doc(d_.id)) d_ = *stored;
              write([&] { store()->addReminder(d_, e); });
              std::optional<Decimal> interest;
              // Interest is worked out only when asked for and when at least one day has passed
              // since the due date; otherwise it stays unset and the PDF is rendered without it.
              if (v.value("interest").toBool() && days > 0) {
                const ContactRecord* c = store()->contact(d_.contactId);
                // Based on the amount open now, after the document was read again. The last
                // argument is true only for a known contact that is not a company; a missing
                // contact gives false.
                interest =
                    Books::defaultInterest(store()->books().openOf(d_),
                                           variantDecimal(v.value("baseRate")).value_or(Decimal()),
                                           days, c && !c->isCompany);
              }
              // Copied after the reminder was written. If the write throws, neither this nor the
              // PDF is reached.
              SalesDoc doc = d_;
              Books books = booksFor(doc);
              emitPdf(reminderLevelLabel(e.level) + " " + doc.displayNumber(),
                      reminderPdfFileName(e.level, doc), [doc, books, e, interest, days] {
                        return DocumentRenderer(books, Resources::pdf())
                            .reminderPdf(doc, e, interest, days);
                      });
              refresh();
            });
  });
}

void DocPageModel::showReminder(int index) {
  // The index comes from payments(). One that no longer fits the list, or is negative, is ignored.
  if (index < 0 || index >= static_cast<int>(d_.reminders.size())) return;
  const ReminderEntry e = d_.reminders[static_cast<std::size_t>(index)];
  SalesDoc doc = d_;
  Books books = booksFor(doc);
  emitPdf(reminderLevelLabel(e.level), reminderPdfFileName(e.level, doc), [doc, books, e] {
    return DocumentRenderer(books, Resources::pdf()).reminderPdf(doc, e);
  });
}

// ---- Accounting of a finalised document ----

void DocPageModel::saveAccounting() {
  // Starts from the stored document, so that nothing but the two accounting fields differs in what
  // is saved.
  const SalesDoc* stored = store() ? store()->doc(d_.id) : nullptr;
  if (!stored) return;
  SalesDoc next = *stored;
  // An unset edit means the field was not touched and keeps its stored value, while an edit to
  // empty text is a real choice and clears it.
  next.revenueAccount = revenueEdit_.value_or(stored->revenueAccount);
  next.costCenter = costEdit_.value_or(stored->costCenter);
  // Empty fields are spelled out in the log: the account as "automatisch", the cost centre as
  // "Projekt".
  const std::string action =
      "Kontierung: Erlöskonto " +
      (next.revenueAccount.empty() ? std::string("automatisch") : next.revenueAccount.str()) +
      ", Kostenstelle " +
      (next.costCenter.empty() ? std::string("Projekt") : next.costCenter.str());
  if (tryWrite([&] {
        store()->saveDoc(next, action);
        d_ = next;
        // The edits are dropped only after the save, so a failed one leaves what was entered in
        // place for another try.
        revenueEdit_.reset();
        costEdit_.reset();
      }))
    context_->toast("Kontierung gespeichert");
}

// ---- Pickers ----

void DocPageModel::pickContact() {
  if (!editable()) return;
  once([this](std::shared_ptr<Flow> flow) {
    askUser("contactPicker", {}, [this, flow](bool confirmed, const QVariantMap& v) {
      if (!confirmed) return;
      // The picker hands back just an id, which is looked up when the answer arrives. If the
      // contact is not found, the document stays as it is.
      if (const ContactRecord* c = store()->contact(v.value("id").toString().toStdString()))
        applyContact(*c, true);
    });
  });
}

void DocPageModel::newContact() {
  if (!store() || !editable()) return;
  // The dialog's answer names a contact by id, as the picker's does, and from there on both take
  // the same path.
  askUser("newContact", {}, [this](bool confirmed, const QVariantMap& v) {
    if (!confirmed) return;
    if (const ContactRecord* c = store()->contact(v.value("id").toString().toStdString()))
      applyContact(*c, true);
  });
}

void DocPageModel::pickArticle() {
  if (!store() || !editable()) return;
  askUser("articlePicker", {}, [this](bool confirmed, const QVariantMap& v) {
    if (!confirmed) return;
    const Article* a = store()->article(v.value("id").toString().toStdString());
    if (!a) return;
    const ContactRecord* c = store()->contact(d_.contactId);
    // The contact's default tax key goes before the article's. Without a contact, or without a
    // default on it, the article's key is used.
    const TaxKey key = c && c->defaultTaxKey ? *c->defaultTaxKey : a->taxKey;
    changedBy([&] {
      // The empty first line of a new document gives way to the article.
      if (!d_.lines.empty() && d_.lines.back().name.empty() && d_.lines.back().price.sign() == 0)
        d_.lines.pop_back();
      // The line takes over the article's present values beside its id, so text and price can be
      // edited in the line without touching the article.
      d_.lines.push_back(DocLine{.articleId = a->id,
                                 .name = a->name,
                                 .description = a->description,
                                 .unitCode = a->unitCode,
                                 .price = a->price,
                                 .taxKey = key});
    });
  });
}

}  // namespace korvane::ui
