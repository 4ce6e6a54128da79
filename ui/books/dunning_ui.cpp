/*
 * Finds the invoices due for a reminder, groups them by customer and turns the chosen ones into
 * letters that go out as a ZIP, as drafts or by SMTP. rebuild() fills groups_ from the books;
 * create() turns groups_ and choices_ into letters, has their PDFs rendered on workers, then hands
 * them to offerZip() or deliverByMail(). The ZIP path pauses with its letters in pending_ until
 * zipSaved() answers. Reminders are written to the store after delivery, by recordLetter(), and a
 * run ends through endRun(). While busy_ is set, store changes only mark the page stale, so the
 * groups behind a run stay as they were.
 */
#include "ui/books/dunning_ui.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/base/text_case.h"
#include "core/src/files/zip_writer.h"
#include "core/src/render/render.h"
#include "core/src/sales/books.h"
#include "data/src/store.h"
#include "ui/books/books_common.h"
#include "ui/common/common.h"
#include "ui/common/dialogs.h"
#include "ui/common/pdf_job.h"
#include "ui/common/qstr.h"
#include "ui/common/store_call.h"
#include "ui/settings/mail_ui.h"

namespace korvane::ui {

namespace {

std::string levelLabel(std::int64_t level) { return DocumentRenderer::levelName(level); }

// Runs of anything but ASCII letters, digits, "_" and "-" become one "_".
std::string asciiStem(std::string_view text) {
  std::string out;
  bool gap = false;
  for (const char c : text) {
    // std::isalnum is undefined for negative values, and a plain char may be negative for UTF-8
    // bytes. Bytes from 0x80 up are ruled out first, so the locale cannot let them in.
    const auto u = static_cast<unsigned char>(c);
    const bool keep = (u < 0x80 && std::isalnum(u)) || c == '_' || c == '-';
    if (keep) {
      out += c;
      gap = false;
    } else if (!gap) {
      out += '_';
      // "Müller & Co" becomes "M_ller_Co": the two bytes of "ü" fall into one gap, as does " & ".
      // A kept "_" closes the gap, so "a_ b" becomes "a__b".
      gap = true;
    }
  }
  return out;
}

// `name` + ".pdf", or with "_2", "_3" … when the run has it already.
std::string distinctPdfName(const std::string& stem, std::set<std::string>& taken) {
  std::string name = stem + ".pdf";
  // The insert both tests and reserves the name, so the loop ends on one that is already in
  // `taken`. A stem used three times gives "x.pdf", "x_2.pdf" and "x_3.pdf".
  for (int n = 2; !taken.insert(name).second; ++n) name = stem + "_" + std::to_string(n) + ".pdf";
  return name;
}

// Going through QString also strips Unicode spaces such as the no-break space, which a byte-wise
// trim would leave.
std::string trimmedUnicode(const std::string& s) { return ss(qstr(s).trimmed()); }

// The documents a letter's PDF reads of the books: its invoices and the
// credit notes on them, so that a worker can render it from values alone.
std::vector<SalesDoc> withCreditNotes(const Books& books, const SalesDocs& docs) {
  std::vector<SalesDoc> out = docs.copies();
  std::set<std::string> held;
  // The ids of the documents themselves go in first, so a credit note that is already in the list,
  // or that belongs to two of the invoices, is not added twice.
  for (const SalesDoc& d : docs) held.insert(d.id);
  for (const SalesDoc& d : docs)
    for (const SalesDoc* note : books.creditNotesFor(d))
      if (held.insert(note->id).second) out.push_back(*note);
  return out;
}

}  // namespace

std::string customerKey(const SalesDoc& doc) {
  // An empty contact id counts as none; otherwise such invoices would share the key "" whatever
  // their buyer.
  if (doc.contactId && !doc.contactId->empty()) return *doc.contactId;
  return ss(qstr(doc.buyerName).trimmed().toLower());
}

// The body comes first in the returned pair, the subject second. Open amounts are read from
// `books` at the time of the call, not from the letter.
std::pair<std::string, std::string> reminderMailText(const CompanySettings& company,
                                                     const Books& books,
                                                     const SalesDocs& documents,
                                                     const ReminderEntry& entry) {
  const std::string label = levelLabel(entry.level);
  const bool several = documents.size() > 1;
  // With no documents the subject ends after "zu ", which keeps documents[0] from being read on an
  // empty list.
  const std::string subject =
      several ? label + " zu " + std::to_string(documents.size()) + " Rechnungen"
              : label + " zu " + (documents.empty() ? std::string() : documents[0].displayNumber());
  std::string lines;
  Decimal sum;
  for (const SalesDoc& d : documents) {
    const Decimal open = books.openOf(d);
    sum += open;
    if (!lines.empty()) lines += "\n";
    lines += "- " + d.displayNumber() + " vom " + dateDe(d.date) + ": offen " + fmtDe(open) + " €";
  }
  std::string intro;
  // From level 2 on the text says the invoices are still open; below that it says no payment has
  // been seen yet.
  if (entry.level >= 2)
    intro = several ? "die folgenden Rechnungen sind weiterhin offen:"
                    : "die folgende Rechnung ist weiterhin offen:";
  else
    intro = std::string("zu ") + (several ? "den folgenden Rechnungen" : "der folgenden Rechnung") +
            " konnten wir noch keinen Zahlungseingang feststellen:";
  std::string first = intro + "\n" + lines;
  // The total covers the invoices alone. With 100 and 50 open and a fee of 5, this line says 150
  // and the next paragraph names the 5 as an addition.
  if (several) first += "\nZusammen: " + eur(sum);
  std::string second = "Das Schreiben liegt als PDF bei. Bitte überweisen Sie den offenen Betrag";
  if (entry.fee.sign() > 0) second += " zuzüglich " + eur(entry.fee) + " Mahngebühr";
  if (entry.dueDate) second += " bis zum " + dateDe(*entry.dueDate);
  second +=
      ". Sollte sich Ihre Zahlung mit dieser Nachricht überschnitten haben, betrachten Sie sie "
      "bitte als gegenstandslos.";
  std::string closing = "Mit freundlichen Grüßen\n";
  if (!company.contactName.empty()) closing += company.contactName + "\n";
  closing += company.name;
  return {"Sehr geehrte Damen und Herren,\n\n" + first + "\n\n" + second + "\n\n" + closing,
          subject};
}

std::vector<DunningGroup> groupProposals(std::vector<DunningProposal> proposals) {
  std::vector<DunningGroup> groups;
  std::map<std::string, std::size_t> at;
  for (DunningProposal& p : proposals) {
    std::string key = customerKey(p.doc);
    // The map holds positions, not pointers, because push_back may move the groups. For customers
    // A, B, A it stores A at 0 and B at 1, and the third proposal joins group 0.
    auto [it, fresh] = at.emplace(key, groups.size());
    if (fresh) groups.push_back({std::move(key), {}});
    // A group is opened only together with its first proposal, so it is not empty; groups() relies
    // on that when it reads proposals[0]. The key was taken from p.doc before this move.
    groups[it->second].proposals.push_back(std::move(p));
  }
  return groups;
}

// Each group yields one collective letter or one letter per selected invoice; exhausted and
// unselected proposals are left out. The reminders are merely listed in `records` here, to be
// written after delivery.
std::vector<DunningLetter> dunningLetters(Store& store, const std::vector<DunningGroup>& groups,
                                          const DunningChoices& choices, const LocalDateTime& now) {
  const Books& books = store.books();
  const CompanySettings& company = store.company();
  // One constant copy of the settings is shared by the render functions, which run on workers and
  // must not reach into the store.
  const auto firm = std::make_shared<const CompanySettings>(books.company);
  // The whole run shares one deadline, counted from today's date: with 14 reminder days, a run on
  // 3 March gives 17 March.
  const LocalDateTime due(now.date().addDays(company.reminderDays));
  std::vector<DunningLetter> letters;
  // Kept across the groups, since the letters of a run may end up in the same ZIP.
  std::set<std::string> taken;
  for (const DunningGroup& g : groups) {
    // These point into `groups`, which stays unchanged for the length of the call.
    std::vector<const DunningProposal*> candidates;
    for (const DunningProposal& p : g.proposals)
      if (!p.exhausted() && choices.selection.count(p.doc.id)) candidates.push_back(&p);
    if (candidates.empty()) continue;
    // The first candidate stands for the group, whose key is the contact id where there is one.
    // The contact is copied so that the letter and its render function own it.
    std::optional<ContactRecord> contact;
    if (const auto& id = candidates[0]->doc.contactId)
      if (const ContactRecord* c = store.contact(*id)) contact = *c;
    // A buyer without a stored contact is treated as a business for the interest.
    const bool consumer = contact && !contact->isCompany;
    auto interestOf = [&](const DunningProposal& p) {
      return Books::defaultInterest(p.open, choices.baseRate, p.daysOverdue, consumer);
    };
    const auto collective = choices.collective.find(g.key);
    // A missing entry in choices.collective means on. The count is of selected invoices, so a
    // customer with three open invoices and one ticked gets a single letter.
    if (candidates.size() >= 2 && (collective == choices.collective.end() || collective->second)) {
      std::int64_t level = 1;
      // The letter takes the highest level among its invoices: next levels 1 and 3 make a level 3
      // letter, and both invoices are recorded at 3.
      for (const DunningProposal* p : candidates) level = std::max(level, p->next.level);
      // Levels above 3 are charged the fee of level 3.
      const Decimal fee = books.reminderFee(std::min<std::int64_t>(level, 3));
      DunningLetter letter;
      letter.entry = ReminderEntry{.level = level, .date = now, .fee = fee, .dueDate = due};
      letter.contact = contact;
      // Stays empty when interest is off, which differs from a sum of zero. When on, it adds up
      // over the invoices: 2.10 and 0.90 make 3.00.
      std::optional<Decimal> interest;
      std::vector<SalesDoc> docs;
      for (const DunningProposal* p : candidates) {
        docs.push_back(p->doc);
        if (choices.interest) interest = interest.value_or(Decimal()) + interestOf(*p);
      }
      // Everything is captured by value, so rendering does not depend on the store staying open or
      // unchanged. The credit notes go along because the worker builds its own Books from these
      // documents alone.
      letter.render = [firm, own = withCreditNotes(books, docs), docs, entry = letter.entry,
                       contact, interest] {
        const Books letterBooks(*firm, own);
        return DocumentRenderer(letterBooks, Resources::pdf())
            .collectiveReminderPdf(docs, entry, contact ? &*contact : nullptr, interest);
      };
      // Two customers whose names reduce to the same stem still get separate files; the second
      // ends in "_Sammelmahnung_2.pdf".
      letter.fileName = distinctPdfName(
          asciiStem(levelLabel(level) + "_" + candidates[0]->doc.buyerName) + "_Sammelmahnung",
          taken);
      // Every invoice records the letter's level, so the next run goes on from
      // it; the fee is charged once, on the first.
      for (std::size_t i = 0; i < candidates.size(); ++i)
        letter.records.emplace_back(
            candidates[i]->doc,
            ReminderEntry{
                .level = level, .date = now, .fee = i == 0 ? fee : Decimal(), .dueDate = due});
      letters.push_back(std::move(letter));
      continue;
    }
    // Here every invoice keeps its own next level and its own fee, so two separate letters charge
    // two fees where a collective one charges one.
    for (const DunningProposal* p : candidates) {
      DunningLetter letter;
      letter.entry =
          ReminderEntry{.level = p->next.level, .date = now, .fee = p->next.fee, .dueDate = due};
      letter.contact = contact;
      std::optional<Decimal> interest;
      // Interest and days overdue are set together or not at all, so the renderer gets both or
      // neither.
      std::optional<std::int64_t> days;
      if (choices.interest) {
        interest = interestOf(*p);
        days = p->daysOverdue;
      }
      letter.render = [firm, own = withCreditNotes(books, std::vector<SalesDoc>{p->doc}), doc = p->doc,
                       entry = letter.entry, interest, days] {
        const Books letterBooks(*firm, own);
        return DocumentRenderer(letterBooks, Resources::pdf())
            .reminderPdf(doc, entry, interest, days);
      };
      letter.fileName = distinctPdfName(
          DocumentRenderer::safeFileStem(levelLabel(p->next.level) + "_" + p->doc.displayNumber()),
          taken);
      letter.records.emplace_back(p->doc, letter.entry);
      letters.push_back(std::move(letter));
    }
  }
  return letters;
}

// ---- the page ----

void DunningPageModel::componentComplete() {
  // Until this is set rebuild() returns at once, so property writes while QML is still creating
  // the object do not build the list.
  complete_ = true;
  rebuild();
}

void DunningPageModel::setStoreContext(StoreContext* context) {
  // Setting the same context again must not connect a second time, or each change would rebuild
  // the page twice.
  if (context == context_) return;
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) connect(context_, &StoreContext::changed, this, &DunningPageModel::rebuild);
  emit storeContextChanged();
  rebuild();
}

void DunningPageModel::rebuild() {
  if (!complete_) return;
  // A run records letter by letter; the page is built once, at its end.
  if (busy_) {
    // Remembered for endRun(), which makes up for the builds skipped during the run.
    stale_ = true;
    return;
  }
  Store* s = context_ ? context_->store() : nullptr;
  std::vector<DunningProposal> proposals;
  // The books' own list: the repository's documents in their order, with
  // their open amounts cached, and no copy of 100,000 documents per build.
  if (s)
    proposals = DunningBooks{s->books()}.dunningProposals(s->books().documents(), context_->now());
  proposalCount_ = static_cast<int>(proposals.size());
  // The first build with a store ticks whatever can still be reminded. Later builds leave the
  // selection alone, so unticked invoices stay unticked and new proposals start unticked.
  if (!initialised_ && s) {
    for (const DunningProposal& p : proposals)
      if (!p.exhausted()) choices_.selection.insert(p.doc.id);
    initialised_ = true;
  }
  // Moves the proposals away, so it has to follow the count and the preselection above.
  groups_ = groupProposals(std::move(proposals));
  emit changed();
}

// Counts over the groups rather than taking the size of the selection, which may still hold ids of
// documents that are no longer proposed.
int DunningPageModel::selectedCount() const {
  int n = 0;
  for (const DunningGroup& g : groups_)
    for (const DunningProposal& p : g.proposals)
      if (!p.exhausted() && choices_.selection.count(p.doc.id)) ++n;
  return n;
}

QString DunningPageModel::title() const {
  return "Mahnvorschläge (" + QString::number(proposalCount_) + ")";
}

QString DunningPageModel::createText() const {
  return "Mahnungen erstellen (" + QString::number(selectedCount()) + ")";
}

QString DunningPageModel::periodText() const {
  Store* s = context_ ? context_->store() : nullptr;
  // Without a store the text falls back to 14 days.
  const std::int64_t days = s ? s->company().reminderDays : 14;
  return qstr("Neue Zahlungsfrist: " + counted(days, "Tag", "Tage") + " (Einstellungen)");
}

QVariantList DunningPageModel::outputs() const {
  Store* s = context_ ? context_->store() : nullptr;
#ifdef Q_OS_WIN
  const QString outlook = "Je Kunde ein Outlook-Entwurf";
#else
  const QString outlook = "Je Kunde ein Entwurf im Mailprogramm";
#endif
  // The values follow the order of DunningOutput, because output() passes the enum to QML as a
  // plain int. SMTP stays listed but disabled until it is configured.
  return {QVariantMap{{"value", 0}, {"label", "Als ZIP speichern"}, {"enabled", true}},
          QVariantMap{{"value", 1}, {"label", outlook}, {"enabled", true}},
          QVariantMap{{"value", 2},
                      {"label", "Je Kunde per E-Mail senden"},
                      {"enabled", s && s->ui.smtpConfigured()}}};
}

QString DunningPageModel::baseRate() const { return qstr(choices_.baseRate.toString()); }

QVariantList DunningPageModel::groups() const {
  QVariantList out;
  for (const DunningGroup& g : groups_) {
    QVariantList rows;
    // Counts the rows that can still be reminded; the collective switch needs at least two of
    // them. The number in the title includes exhausted ones.
    int open = 0;
    for (const DunningProposal& p : g.proposals) {
      const bool exhausted = p.exhausted();
      open += exhausted ? 0 : 1;
      std::string subtitle;
      if (exhausted) {
        subtitle =
            "Letzte Mahnung erfolgt. Nächster Schritt: gerichtliches Mahnverfahren, Inkasso oder "
            "Anwalt.";
      } else {
        subtitle = "Vorschlag: " + levelLabel(p.next.level);
        if (p.next.fee.sign() > 0) subtitle += ", Gebühr " + fmtDe(p.next.fee) + " €";
        if (!p.doc.reminders.empty()) {
          const ReminderEntry& last = p.doc.reminders.back();
          subtitle += " · zuletzt " + levelLabel(last.level) + " am " + dateDe(last.date);
        }
      }
      rows << QVariantMap{
          {"id", qstr(p.doc.id)},
          {"title", qstr(p.doc.displayNumber() + " · " + fmtDe(p.open) + " € offen · " +
                         counted(p.daysOverdue, "Tag", "Tage") + " überfällig")},
          {"subtitle", qstr(subtitle)},
          {"exhausted", exhausted},
          {"warn", !exhausted && p.next.level >= 3},
          {"checked", !exhausted && choices_.selection.count(p.doc.id) > 0}};
    }
    // Read the same way as in dunningLetters(): no entry means on. Both places must agree, or the
    // switch would show something other than what the run does.
    const auto choice = choices_.collective.find(g.key);
    out << QVariantMap{{"key", qstr(g.key)},
                       {"title", qstr(g.proposals[0].doc.buyerName + " (" +
                                      std::to_string(g.proposals.size()) + ")")},
                       {"showCollective", open >= 2},
                       {"collective", choice == choices_.collective.end() || choice->second},
                       {"rows", rows}};
  }
  return out;
}

void DunningPageModel::setSelected(const QString& docId, bool on) {
  if (on)
    choices_.selection.insert(ss(docId));
  else
    choices_.selection.erase(ss(docId));
  emit changed();
}

void DunningPageModel::setCollective(const QString& key, bool on) {
  choices_.collective[ss(key)] = on;
  emit changed();
}

void DunningPageModel::setOutput(int output) {
  Store* s = context_ ? context_->store() : nullptr;
  // ZIP is the fallback: an unknown value, or 2 without SMTP access, selects it instead of keeping
  // the previous output.
  DunningOutput next = DunningOutput::zip;
  if (output == 1) next = DunningOutput::outlook;
  // SMTP only with this device's access.
  if (output == 2 && s && s->ui.smtpConfigured()) next = DunningOutput::smtp;
  output_ = next;
  // Emitted even when the request was turned down, so that the view reads back the output really
  // in force.
  emit changed();
}

void DunningPageModel::setInterest(bool on) {
  choices_.interest = on;
  emit changed();
}

void DunningPageModel::setBaseRate(const QString& text) {
  // No changed() follows, so a binding on baseRate is not re-evaluated by this call.
  choices_.baseRate = parseDecimal(ss(text.trimmed())).value_or(Decimal());
}

void DunningPageModel::endRun() {
  // Must be cleared before rebuild(), which would otherwise just mark the page stale again.
  busy_ = false;
  // What the run recorded comes in with one build at its end.
  if (stale_) {
    stale_ = false;
    rebuild();
  }
}

void DunningPageModel::fail(const std::string& message) {
  endRun();
  if (context_) context_->toast(qstr("Fehler: " + message), true);
  // Needed even if endRun() rebuilt nothing, because busy and canCreate have changed. The
  // selection is kept, so the run can be repeated.
  emit changed();
}

// `counted` is the number of letters, not of invoices, and `notes` holds one text per problem. One
// skipped customer after three mails reads "3 Mahnschreiben gesendet. Nicht erledigt: Muster GmbH:
// keine E-Mail-Adresse".
void DunningPageModel::finish(std::size_t counted, const std::vector<std::string>& notes,
                              bool keepSelection) {
  endRun();
  if (context_) {
    const char* verb = output_ == DunningOutput::zip       ? "erstellt"
                       : output_ == DunningOutput::outlook ? "als Outlook-Entwurf angelegt"
                                                           : "gesendet";
    std::string text = std::to_string(counted) + " Mahnschreiben " + verb;
    if (notes.empty()) {
      context_->toast(qstr(text + " und an den Rechnungen vermerkt"));
    } else {
      std::string joined;
      for (const std::string& n : notes) joined += (joined.empty() ? "" : "; ") + n;
      context_->toast(qstr(text + ". Nicht erledigt: " + joined), true);
    }
  }
  // With notes the selection survives: the delivery loops have already removed what went out, so
  // what is left ticked is what remains to be done.
  if (notes.empty() && !keepSelection) choices_.selection.clear();
  emit changed();
}

namespace {

// Records the reminders of a delivered letter, one by one.
void recordLetter(Store& store, const DunningLetter& letter) {
  for (const auto& [doc, entry] : letter.records) {
    // The letter holds the invoice as it was when the run began, so the current one is looked up
    // by id. An invoice gone since then is skipped.
    SalesDoc* stored = store.doc(doc.id);
    if (!stored) continue;
    SalesDoc copy = *stored;
    // The store gets a copy, not its own object. An exception here passes to the caller, which
    // stops the run.
    store.addReminder(copy, entry);
  }
}

using Letters = std::shared_ptr<std::vector<DunningLetter>>;

// Makes the PDFs of all letters on the thread pool at once; `then` follows on
// this thread once every one is back, with the first failure's text, unless
// `owner` is gone by then.
void renderLetters(QObject* owner, const Letters& letters,
                   std::function<void(std::optional<std::string> failure)> then) {
  // Shared by the callbacks of one run. They are delivered on the owner's thread, so the plain
  // counter needs no lock.
  struct Gather {
    std::size_t left;
    std::optional<std::string> failure;
  };
  auto gather = std::make_shared<Gather>(Gather{letters->size(), std::nullopt});
  // With no letters nothing would ever count down to zero, so `then` has to be called directly.
  if (letters->empty()) return then(std::nullopt);
  auto arrived = [gather, then] {
    // A failed job counts down like a finished one, so three letters go 3, 2, 1, 0 in either case
    // and `then` runs once.
    if (--gather->left == 0) then(gather->failure);
  };
  for (std::size_t i = 0; i < letters->size(); ++i) {
    auto* job = new PdfJob((*letters)[i].render);
    // `owner` is the context object: once it is destroyed Qt drops the connection. The captured
    // `letters` keeps the vector alive, and each job fills its own element.
    QObject::connect(job, &PdfJob::done, owner, [letters, i, arrived](const QByteArray& bytes) {
      (*letters)[i].pdf = bytes.toStdString();
      arrived();
    });
    QObject::connect(job, &PdfJob::failed, owner, [gather, arrived](const QString& reason) {
      if (!gather->failure) gather->failure = ss(reason);
      arrived();
    });
    // Started after both connections are made, so that no result can be missed.
    job->start();
  }
}

}  // namespace

void DunningPageModel::create() {
  Store* s = context_ ? context_->store() : nullptr;
  // canCreate() is false during a run, so a second click does nothing.
  if (!s || !canCreate()) return;
  busy_ = true;
  emit changed();
  // Taken once, so that the reminders, the deadline, the ZIP entries and its file name agree even
  // if midnight passes while the PDFs are made.
  const LocalDateTime now = context_->now();
  auto letters = std::make_shared<std::vector<DunningLetter>>();
  try {
    *letters = dunningLetters(*s, groups_, choices_, now);
  } catch (const std::exception& e) {
    fail(e.what());
    return;
  }
  // The PDFs are made on workers; the window answers meanwhile. A page closed
  // before they are back delivers and records nothing.
  const DunningOutput output = output_;
  renderLetters(this, letters, [this, letters, output, now](std::optional<std::string> failure) {
    // One PDF that cannot be made ends the whole run, before anything is delivered or recorded.
    if (failure) return fail(*failure);
    if (output == DunningOutput::zip)
      offerZip(std::move(*letters), now);
    else
      deliverByMail(std::move(*letters), output);
  });
}

void DunningPageModel::offerZip(std::vector<DunningLetter> letters, const LocalDateTime& now) {
  try {
    ZipWriter zip;
    for (const DunningLetter& l : letters) zip.add(l.fileName, std::string_view(l.pdf), now);
    const ZipWriter::Bytes bytes = zip.build();
    const Date d = now.date();
    // Day and month are padded to two digits: 7 March 2025 gives "Mahnungen_07-03-2025.zip".
    const QString name = QString("Mahnungen_%1-%2-%3.zip")
                             .arg(d.day, 2, 10, QChar('0'))
                             .arg(d.month, 2, 10, QChar('0'))
                             .arg(d.year, 4, 10, QChar('0'));
    // Stored before the signal, since a directly connected handler may call zipSaved() before the
    // emit returns. The run stays busy until that answer comes.
    pending_ = std::move(letters);
    emit saveFile(name, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<qsizetype>(bytes.size())));
  } catch (const std::exception& e) {
    fail(e.what());
  }
}

// The coroutine takes its data as parameters, which are moved into its frame. Lambda captures
// would be gone with the temporary lambda after the first wait.
void DunningPageModel::deliverByMail(std::vector<DunningLetter> letters, DunningOutput output) {
  // Letter by letter; the repository is asked again after every wait.
  [](QPointer<DunningPageModel> self, QPointer<StoreContext> context,
     std::vector<DunningLetter> letters, DunningOutput output) -> QCoro::Task<> {
    std::vector<std::string> notes;
    std::set<std::string> delivered;
    std::size_t counted = 0;
    std::string fatal;
    for (const DunningLetter& letter : letters) {
      Store* s = context ? context->store() : nullptr;
      if (!s || letter.records.empty()) break;
      // Refers into `letters`, which the coroutine frame owns, so it stays valid across the waits
      // below.
      const SalesDoc& first = letter.records.front().first;
      const ContactRecord* contact = letter.contact ? &*letter.contact : nullptr;
      DocumentRenderer renderer(s->books(), Resources::pdf());
      const std::string to = trimmedUnicode(renderer.mailTo(first, contact));
      if (to.empty()) {
        notes.push_back(first.buyerName + ": keine E-Mail-Adresse");
        // Skipped without being recorded, so the customer's invoices stay ticked for another run.
        continue;
      }
      std::vector<SalesDoc> docs;
      for (const auto& r : letter.records) docs.push_back(r.first);
      const auto [body, subject] = reminderMailText(s->company(), s->books(), docs, letter.entry);
      OutgoingMail mail;
      mail.to = to;
      mail.subject = subject;
      mail.body = body;
      mail.attachments.push_back(MailAttachment{.name = letter.fileName,
                                                .mime = "application/pdf",
                                                .data = Bytes(letter.pdf.begin(), letter.pdf.end()),
                                                .cid = std::nullopt});
      // Filled by the SMTP branch with the message to archive; a draft leaves it empty.
      Bytes sent;
      std::string failure;
      try {
        if (output == DunningOutput::outlook) {
          // The sender set for mail takes precedence; the company's address fills in when it is
          // empty.
          const std::string from =
              s->ui.mailFromAddress.empty() ? s->company().email : s->ui.mailFromAddress;
          co_await screenMailService().outlookDraft(from, mail);
        } else {
          sent = co_await screenMailService().send(s->ui, s->company(), mail);
        }
      } catch (const std::exception& e) {
        failure = e.what();
      }
      // The store may have been closed or replaced during the wait, so the pointer from before it
      // must not be used again.
      s = context ? context->store() : nullptr;
      if (!s) break;
      if (!failure.empty()) {
        notes.push_back(first.buyerName + ": " + failure);
        continue;
      }
      // The letter went out: its reminders are recorded whatever becomes of
      // the archive copy, so that a retry does not mail it twice.
      std::string archive;
      if (output == DunningOutput::smtp) {
        // A collective mail is archived under each of its invoices. If one copy fails the others
        // are still tried, and the note carries the last error.
        for (const SalesDoc& d : docs) {
          SalesDoc* stored = s->doc(d.id);
          if (!stored) continue;
          SalesDoc copy = *stored;
          try {
            s->saveSentMail(
                copy, std::string_view(reinterpret_cast<const char*>(sent.data()), sent.size()),
                subject, to);
          } catch (const std::exception& e) {
            archive = e.what();
          }
        }
      }
      try {
        recordLetter(*s, letter);
      } catch (const std::exception& e) {
        fatal = e.what();
        // A reminder that cannot be written stops the loop, so no further letters go out that
        // might not be recorded either.
        break;
      }
      ++counted;
      for (const SalesDoc& d : docs) delivered.insert(d.id);
      if (!archive.empty())
        notes.push_back(first.buyerName + ": gesendet, aber nicht archiviert: " + archive);
    }
    // The loop above does not touch the page, so closing it does not stop the delivery; just the
    // selection and the closing message are dropped.
    if (!self) co_return;
    // Done before the fatal check too, so that letters already delivered and recorded are not
    // ticked for the next run.
    for (const std::string& id : delivered) self->choices_.selection.erase(id);
    if (!fatal.empty())
      self->fail(fatal);
    else
      self->finish(counted, notes, false);
  }(QPointer<DunningPageModel>(this), context_, std::move(letters), output);
}

void DunningPageModel::zipSaved(bool saved) {
  std::vector<DunningLetter> letters = std::move(pending_);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly.
  pending_.clear();
  Store* s = context_ ? context_->store() : nullptr;
  // A cancelled save leaves the invoices unrecorded and still ticked, so the run can be started
  // again.
  if (!saved || !s) {
    endRun();
    if (context_) context_->toast("Nicht gespeichert: Es wurde keine Mahnung vermerkt.", true);
    emit changed();
    return;
  }
  // The file is saved: every letter is recorded, one per turn of the event
  // loop, also when the page closes meanwhile.
  [](QPointer<DunningPageModel> self, QPointer<StoreContext> context,
     std::vector<DunningLetter> letters) -> QCoro::Task<> {
    std::size_t counted = 0;
    std::string fatal;
    for (const DunningLetter& l : letters) {
      Store* s = context ? context->store() : nullptr;
      if (!s) break;
      try {
        recordLetter(*s, l);
      } catch (const std::exception& e) {
        fatal = e.what();
        break;
      }
      ++counted;
      // Unticked as soon as the letter is recorded: if a later one fails, what is already done is
      // not offered again.
      if (self)
        for (const auto& r : l.records) self->choices_.selection.erase(r.first.id);
      // A wait of zero hands control back to the event loop, which keeps the window responsive;
      // the page or the store may go away here, hence the checks in each round.
      co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    if (!self) co_return;
    if (!fatal.empty())
      self->fail(fatal);
    else
      self->finish(counted, {}, false);
  }(QPointer<DunningPageModel>(this), context_, std::move(letters));
}

void openDunning(QQuickItem* page) { pushPage(page, "DunningPage.qml"); }

}  // namespace korvane::ui
