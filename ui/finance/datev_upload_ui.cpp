/*
 * Collects a period's invoices and expenses, turns the chosen ones into PDF or TIFF files and
 * mails them to DATEV, either directly by SMTP or as drafts in the mail program. load() fills the
 * rows, the earlier uploads and the preselection, and transfer() needs that done first. The
 * transfer copies what it needs from the store, lets a worker thread make the files, then groups
 * them into mails and hands these over one by one. busy_ locks the selection and the sending mode
 * meanwhile. An upload recorded in the store drops its row from the selection, whichever way the
 * transfer ended.
 */
#include "ui/finance/datev_upload_ui.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrent>
#include <algorithm>
#include <cctype>
#include <memory>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/model/sales_doc.h"
#include "core/src/render/render.h"
#include "core/src/sales/books.h"
#include "ui/common/dialogs.h"
#include "ui/common/qstr.h"
#include "ui/common/store_call.h"
#include "ui/settings/mail_ui.h"

namespace korvane::ui {

namespace {

// Half-open range: an item exactly at start counts, one exactly at end does not. With adjoining
// periods, where one's end is the next one's start, an item therefore falls into just one of them.
bool inPeriod(const LocalDateTime& at, const Date& start, const Date& end) {
  return at >= LocalDateTime(start) && at < LocalDateTime(end);
}

bool endsWithPdf(std::string_view name) {
  // Without this check, size() - 4 would wrap around for a shorter name and substr would throw.
  if (name.size() < 4) return false;
  std::string tail(name.substr(name.size() - 4));
  // The cast matters: tolower is undefined for negative char values, which UTF-8 bytes of umlauts
  // can be. "Scan.PDF" and "scan.pdf" both match.
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".pdf";
}

// A kind other than "expense" gets the outgoing address. The result refers into c, so it must not
// be kept longer than c.
const std::string& addressFor(const CompanySettings& c, const std::string& kind) {
  return kind == "expense" ? c.datevUploadIncoming : c.datevUploadOutgoing;
}

}  // namespace

// Builds the list in two blocks, invoices before expenses, each by date. What lacks a file to send
// is only counted, for leftOutLine(). Drafts, other document types and items outside the period
// are dropped without being counted.
UploadRows datevUploadRows(Store& store, const Date& start, const Date& end) {
  UploadRows out;
  std::vector<UploadRow> docs, expenses;
  for (const SalesDoc& d : store.docs) {
    if (!d.finalizedAt || !isInvoiceLike(d.type) || !inPeriod(d.date, start, end)) continue;
    UploadRow row{.kind = "doc", .id = d.id, .date = d.date};
    // A taken-over invoice is not rendered anew; its attached PDF goes out instead. Without such
    // an attachment it is counted as left out.
    if (d.isTakenOver()) {
      std::vector<Attachment> pdfs;
      for (const Attachment& a : store.attachments("doc", d.id))
        if (endsWithPdf(a.name)) pdfs.push_back(a);
      if (pdfs.empty()) {
        ++out.invoicesLeftOut;
        continue;
      }
      // pdfs is not empty here, so the iterator can be dereferenced. The PDF attached first wins:
      // with one added on 3 May and another on 9 May, the one of 3 May is taken.
      row.original = *std::min_element(pdfs.begin(), pdfs.end(), [](const auto& a, const auto& b) {
        return a.addedAt < b.addedAt;
      });
    }
    row.text =
        std::string(label(d.type)) + " " + d.number.value_or("Entwurf") + " · " + d.buyerName;
    row.amount = fmtDe(store.books().grossOf(d));
    docs.push_back(std::move(row));
  }
  for (const Expense& e : store.expenses) {
    if (!inPeriod(e.date, start, end)) continue;
    // The file itself is looked up only when no file name is noted. An expense with a name but no
    // file is therefore still listed, and makeFiles() reports it as a problem later.
    if (!e.fileName && !store.expenseFile(e.id)) {
      ++out.expensesLeftOut;
      continue;
    }
    expenses.push_back({.kind = "expense",
                        .id = e.id,
                        .text = trimmedText(e.supplierName + " " + e.documentNumber),
                        .date = e.date,
                        .amount = fmtDe(e.gross())});
  }
  auto byDate = [](const UploadRow& a, const UploadRow& b) { return a.date < b.date; };
  // The stable sort keeps the store's order among items with the same date, so the list looks the
  // same after each load.
  std::stable_sort(docs.begin(), docs.end(), byDate);
  std::stable_sort(expenses.begin(), expenses.end(), byDate);
  out.rows = std::move(docs);
  out.rows.insert(out.rows.end(), expenses.begin(), expenses.end());
  return out;
}

// A row starts out selected only if its kind has a target address, it has not been uploaded and it
// is not older than datevUploadFrom. This is merely a default: toggle() can still add the others.
std::set<std::string> uploadPreselection(const std::vector<UploadRow>& rows,
                                         const std::map<std::string, Store::DatevUpload>& uploads,
                                         const CompanySettings& company) {
  std::set<std::string> keys;
  for (const UploadRow& r : rows) {
    if (trimmedText(addressFor(company, r.kind)).empty() || uploads.contains(r.key())) continue;
    // A row dated exactly datevUploadFrom is not skipped. Without that setting, no row is too old.
    if (company.datevUploadFrom && r.date < *company.datevUploadFrom) continue;
    keys.insert(r.key());
  }
  return keys;
}

// Returns an empty text when both addresses are set. An address of blanks alone counts as missing,
// as it does in uploadPreselection() and uploadMails().
std::string missingAddressLine(const CompanySettings& company) {
  std::vector<std::string> missing;
  if (trimmedText(company.datevUploadOutgoing).empty()) missing.push_back("Rechnungsausgang");
  if (trimmedText(company.datevUploadIncoming).empty()) missing.push_back("Rechnungseingang");
  if (missing.empty()) return {};
  std::string joined = missing[0];
  if (missing.size() > 1) joined += " und " + missing[1];
  return "Zieladresse fehlt für " + joined + ": Einstellungen › Steuerberater (DATEV).";
}

std::string leftOutLine(const UploadRows& rows) {
  std::vector<std::string> parts;
  if (rows.invoicesLeftOut > 0)
    parts.push_back(
        counted(rows.invoicesLeftOut, "übernommene Rechnung", "übernommene Rechnungen") +
        " ausgelassen (Original im Vorsystem).");
  if (rows.expensesLeftOut > 0)
    parts.push_back(counted(rows.expensesLeftOut, "Ausgabe", "Ausgaben") +
                    " ohne Belegbild ausgelassen.");
  return parts.empty() ? std::string() : parts.size() == 1 ? parts[0] : parts[0] + " " + parts[1];
}

// Joins up to three remarks with " · ": the earlier upload, the name of the original and the date
// before datevUploadFrom. A row to which none applies gets an empty text.
std::string uploadRowNote(const UploadRow& row,
                          const std::map<std::string, Store::DatevUpload>& uploads,
                          const CompanySettings& company) {
  std::vector<std::string> parts;
  if (auto it = uploads.find(row.key()); it != uploads.end())
    parts.push_back("übertragen am " + dateDe(it->second.at) + " (" + it->second.to + ")");
  if (row.original) parts.push_back("Original: " + row.original->name);
  if (company.datevUploadFrom && row.date < *company.datevUploadFrom)
    parts.push_back("vor " + dateDe(*company.datevUploadFrom) + ", ging auf anderem Weg an DATEV");
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : " · ") + p;
  return out;
}

namespace {

bool endsWithPdfName(std::string_view name) { return endsWithPdf(name); }

const char* storeOf(const std::string& kind) {
  return kind == "expense" ? "Rechnungseingang" : "Rechnungsausgang";
}

// What the worker needs of one selected row, copied on the application thread.
struct MakeRow {
  // The row's kind and its original decide which of the optionals below is filled: receipt for an
  // expense, originalBytes for a taken-over invoice, doc and perhaps contact for an invoice to
  // render.
  UploadRow row{};
  std::optional<std::pair<std::string, std::string>> receipt{};  // expense
  std::optional<std::string> originalBytes{};                    // taken-over invoice
  std::optional<SalesDoc> doc{};                                 // invoice to render
  std::optional<ContactRecord> contact{};
};
// Owns copies throughout, so the worker reads nothing from the store while the application thread
// may be changing it.
struct MakeInput {
  std::vector<MakeRow> rows{};
  CompanySettings company{};
  std::vector<SalesDoc> documents{};  // for the books of a rendering
};
// A problem concerns a single row and lets the others go on, whereas a text in error ends the
// whole transfer.
struct Made {
  std::vector<DatevUploadItem> docs{}, expenses{};
  std::vector<std::string> problems{};
  std::string error{};  // the transfer stops
};

// Runs on the worker thread and works from its arguments alone. Each row ends either as an item or
// as a line in problems, in the order given. Exceptions are not caught here; the caller's lambda
// turns them into Made::error.
Made makeFiles(const MakeInput& in, const PdfResources& resources) {
  Made out;
  const pdf::Fonts fonts{resources.interRegular, resources.interSemiBold, {}};
  // Declared before the renderer, which is built on it: locals are destroyed in reverse order, so
  // the books outlive the renderer.
  std::unique_ptr<Books> books;
  std::unique_ptr<DocumentRenderer> renderer;
  for (const MakeRow& m : in.rows) {
    const UploadRow& r = m.row;
    DatevUploadItem item{.kind = r.kind, .refId = r.id, .label = r.text};
    if (r.kind == "expense") {
      if (!m.receipt) {
        out.problems.push_back(r.text + ": kein Belegbild angehängt");
        continue;
      }
      // Gives the name and bytes to send, or nothing for a format that cannot be converted. The
      // name may differ from the receipt's, so both are taken from the result.
      auto converted = DatevUpload::convert(m.receipt->first, m.receipt->second, fonts);
      if (!converted) {
        out.problems.push_back(r.text + ": Dateiformat von " + m.receipt->first +
                               " wird von DATEV Upload Mail nicht angenommen (nur PDF, TIFF; "
                               "Bilder und E-Rechnungen wandelt Korvane um)");
        continue;
      }
      item.fileName = std::move(converted->first);
      item.bytes = std::move(converted->second);
      out.expenses.push_back(std::move(item));
      continue;
    }
    if (r.original) {
      // The attachment was picked by the ending of its name only. Here its bytes are checked, so a
      // file merely called ".pdf" becomes a problem and is not sent.
      if (!m.originalBytes || !DatevUpload::isPdf(*m.originalBytes)) {
        out.problems.push_back(r.text + ": Original-PDF nicht lesbar");
        continue;
      }
      item.fileName = DatevUpload::safeName(r.original->name, "pdf");
      item.bytes = *m.originalBytes;
    } else {
      // Made for the first invoice that needs rendering and reused for the rest. A run of expenses
      // and originals alone never builds the books, and its in.documents is empty.
      if (!renderer) {
        books = std::make_unique<Books>(in.company, in.documents);
        renderer = std::make_unique<DocumentRenderer>(*books, resources);
      }
      // doc is set for each row that gets here: transferTask() passes on no row that is neither an
      // expense, nor has an original, nor has a document in the store.
      const SalesDoc& d = *m.doc;
      item.fileName = DatevUpload::safeName(
          std::string(label(d.type)) + "_" + d.number.value_or("Entwurf"), "pdf");
      item.bytes = renderer->pdf(d, m.contact ? &*m.contact : nullptr);
    }
    out.docs.push_back(std::move(item));
  }
  return out;
}

}  // namespace

// Turns the items of one kind into ready mails and appends to problems what cannot go out. Without
// items it returns at once, so a missing address is reported only when something was meant for it.
std::vector<UploadMail> uploadMails(const std::string& kind, const std::string& address,
                                    std::vector<DatevUploadItem> items, const std::string& label,
                                    std::vector<std::string>& problems) {
  std::vector<UploadMail> mails;
  if (items.empty()) return mails;
  const bool incoming = kind == "expense";
  const std::string to = trimmedText(address);
  if (to.empty()) {
    problems.push_back((incoming
                            ? counted(items.size(), "Ausgabe", "Ausgaben")
                            : counted(items.size(), "Ausgangsrechnung", "Ausgangsrechnungen")) +
                       ": keine Zieladresse für " + storeOf(kind) + " in den Einstellungen");
    return mails;
  }
  // Splits the items into mails of acceptable size. Those too large even for a mail of their own
  // come back in tooLarge and are reported by their label.
  DatevUploadBatches batches = datevUploadBatches(std::move(items));
  for (const DatevUploadItem& big : batches.tooLarge)
    problems.push_back(big.label + ": Datei größer als für eine E-Mail an DATEV zulässig (20 MB)");
  const std::size_t count = batches.batches.size();
  for (std::size_t b = 0; b < count; ++b) {
    UploadMail m;
    m.items = std::move(batches.batches[b]);
    std::vector<std::string> names;
    for (const DatevUploadItem& it : m.items) names.push_back(it.fileName);
    // Names are made unique within one mail. names[i] must keep belonging to items[i], because the
    // attachments below and the later upload records pair the two by index.
    m.names = datevUniqueNames(names);
    m.mail.to = to;
    m.mail.subject =
        std::string(incoming ? "Eingangsrechnungen" : "Ausgangsrechnungen") + " " + label;
    // Numbered only when there are several mails: three batches end in "(1/3)", "(2/3)" and
    // "(3/3)", a single one has no suffix.
    if (count > 1)
      m.mail.subject += " (" + std::to_string(b + 1) + "/" + std::to_string(count) + ")";
    m.mail.body =
        counted(m.items.size(), "Beleg", "Belege") + " aus Korvane für DATEV Unternehmen online.";
    for (std::size_t i = 0; i < m.items.size(); ++i)
      m.mail.attachments.push_back({m.names[i],
                                    endsWithPdfName(m.names[i]) ? "application/pdf" : "image/tiff",
                                    Bytes(m.items[i].bytes.begin(), m.items[i].bytes.end()),
                                    {}});
    mails.push_back(std::move(m));
  }
  return mails;
}

// ---- the dialog's model ----

void DatevUploadModel::setStoreContext(StoreContext* context) {
  if (context_ == context) return;
  context_ = context;
  emit storeContextChanged();
  emit changed();
}

QString DatevUploadModel::title() const {
  return qstr("Belege an DATEV übertragen (" + label_ + ")");
}

bool DatevUploadModel::canDirect() const {
  const Store* s = store();
  return s && s->ui.smtpConfigured();
}

// Direct sending can be switched on only with SMTP configured, but switched off at any time
// outside a running transfer.
void DatevUploadModel::setDirect(bool on) {
  if (busy_ || direct_ == on || (on && !canDirect())) return;
  direct_ = on;
  emit changed();
}

QString DatevUploadModel::senderText() const {
  const Store* s = store();
  if (!s) return {};
  return qstr("Versand per DATEV Upload Mail an DATEV Unternehmen online. Absender: " +
              MailService::fromAddress(s->ui, s->company()) +
              ". Diese Adresse muss in DATEV unter Belege › Konfiguration › Upload Mail als "
              "berechtigter Absender bestätigt sein.");
}

QString DatevUploadModel::missingText() const {
  const Store* s = store();
  return s ? qstr(missingAddressLine(s->company())) : QString();
}

QString DatevUploadModel::leftOutText() const { return qstr(leftOutLine(rows_)); }

// Empty until load() has run. After that both kinds are returned, even one without rows, whose
// header then shows 0.
QVariantList DatevUploadModel::sections() const {
  QVariantList out;
  const Store* s = store();
  if (!s || !loaded_) return out;
  const CompanySettings& company = s->company();
  for (const std::string kind : {"doc", "expense"}) {
    QVariantList rows;
    int chosen = 0;
    for (const UploadRow& r : rows_.rows) {
      if (r.kind != kind) continue;
      const bool on = selected_.contains(r.key());
      chosen += on ? 1 : 0;
      rows.push_back(QVariantMap{{"key", qstr(r.key())},
                                 {"title", qstr(dateDe(r.date) + "  " + r.text)},
                                 {"amount", qstr(r.amount + " €")},
                                 {"note", qstr(uploadRowNote(r, uploads_, company))},
                                 {"selected", on}});
    }
    // chosen == 0 has to be tested first, or an empty section would count as fully checked because
    // 0 equals 0. Of five rows, three chosen give PartiallyChecked and five give Checked.
    const int state = rows.isEmpty() || chosen == 0 ? Qt::Unchecked
                      : chosen == rows.size()       ? Qt::Checked
                                                    : Qt::PartiallyChecked;
    out.push_back(QVariantMap{
        {"kind", qstr(kind)},
        {"header", qstr(std::string(kind == "doc" ? "Ausgangsrechnungen (Rechnungsausgang)"
                                                  : "Ausgaben (Rechnungseingang)") +
                        ": " + std::to_string(rows.size()))},
        {"state", state},
        {"rows", rows}});
  }
  return out;
}

// One address is enough, since testTask() falls back to the outgoing one when the incoming one is
// empty.
bool DatevUploadModel::canTest() const {
  const Store* s = store();
  if (!s || busy_ || !canDirect()) return false;
  return !trimmedText(s->company().datevUploadIncoming).empty() ||
         !trimmedText(s->company().datevUploadOutgoing).empty();
}

QStringList DatevUploadModel::problems() const {
  QStringList out;
  for (const std::string& p : problems_) out << qstr(p);
  return out;
}

void DatevUploadModel::load(const QString& start, const QString& end, const QString& label) {
  load(Date::parse(start.toStdString()), Date::parse(end.toStdString()), label.toStdString());
}

// Replaces the rows, the known uploads and the selection together, so a choice made by hand before
// is lost. The period and the label are stored even without a store; the label also goes into the
// mail subjects.
void DatevUploadModel::load(const Date& start, const Date& end, const std::string& label) {
  start_ = start;
  end_ = end;
  label_ = label;
  Store* s = store();
  if (!s) return;
  storeCall(context_, [&] {
    rows_ = datevUploadRows(*s, start, end);
    uploads_ = s->datevUploads();
    selected_ = uploadPreselection(rows_.rows, uploads_, s->company());
    direct_ = canDirect();
    // Set last: should one of the reads above throw, loaded_ keeps its former value.
    loaded_ = true;
  });
  emit changed();
}

void DatevUploadModel::toggle(const QString& key) {
  if (busy_) return;
  const std::string k = key.toStdString();
  // erase() returns 0 if the key was not selected. It is then added only if a listed row has it,
  // which keeps unknown keys out of selected_.
  if (!selected_.erase(k)) {
    for (const UploadRow& r : rows_.rows)
      if (r.key() == k) selected_.insert(k);
  }
  emit changed();
}

// Completes a partial selection first and clears only a full one: with two of five rows chosen,
// one click selects all five and the next one none. A section without rows stays as it is.
void DatevUploadModel::toggleSection(const QString& kind) {
  if (busy_) return;
  const std::string k = kind.toStdString();
  bool all = true, any = false;
  for (const UploadRow& r : rows_.rows)
    if (r.kind == k) {
      any = true;
      all = all && selected_.contains(r.key());
    }
  if (!any) return;
  for (const UploadRow& r : rows_.rows)
    if (r.kind == k) {
      if (all)
        selected_.erase(r.key());
      else
        selected_.insert(r.key());
    }
  emit changed();
}

void DatevUploadModel::transfer() {
  if (busy_ || !loaded_ || selected_.empty() || !store()) return;
  // The returned task is dropped on purpose: a QCoro task starts at once and keeps running without
  // its handle. The result reaches the dialog through the members and changed().
  transferTask();
}

void DatevUploadModel::sendTest() {
  if (!canTest()) return;
  testTask();
}

QCoro::Task<void> DatevUploadModel::transferTask() {
  // The dialog or the store context can be destroyed while the coroutine is suspended. These
  // pointers turn null then, so they must be checked after a co_await before members or the store
  // are touched.
  QPointer<DatevUploadModel> self(this);
  QPointer<StoreContext> context = context_;
  // Set before the first suspension, so a second transfer() is refused while this one runs.
  busy_ = true;
  problems_.clear();
  status_ = "Belege werden vorbereitet …";
  remembered_.clear();
  draftMails_ = 0;
  emit changed();
  // Copied because the sending goes on after the dialog is closed, when direct_ and label_ no
  // longer exist.
  const bool direct = direct_;
  const std::string label = label_;
  int mails = 0, files = 0;
  std::optional<std::string> failure;
  try {
    Store* s = store();
    MakeInput in{.company = s->company()};
    bool render = false;
    for (const UploadRow& r : rows_.rows) {
      if (!selected_.contains(r.key())) continue;
      MakeRow m{.row = r};
      if (r.kind == "expense") {
        m.receipt = s->expenseFile(r.id);
      } else if (r.original) {
        m.originalBytes = s->attachmentBytes(*r.original);
      } else if (const SalesDoc* d = s->doc(r.id)) {
        m.doc.emplace(*d);
        if (const ContactRecord* c = s->contact(d->contactId)) m.contact.emplace(*c);
        render = true;
      } else {
        continue;
      }
      in.rows.push_back(std::move(m));
    }
    // The books of a rendering need all documents, not just the selected ones. That large copy is
    // made only if at least one invoice is rendered.
    if (render) in.documents.assign(s->docs.begin(), s->docs.end());
    const PdfResources& resources = Resources::pdf();
    // The future first: g++ 12 destroys temporaries of a co_await expression twice.
    QFuture<Made> making = QtConcurrent::run([in = std::move(in), &resources] {
      try {
        // An exception crosses the thread as text in Made::error and is thrown again after the
        // wait, so it ends in the same handler as a failed mail.
        return makeFiles(in, resources);
      } catch (const std::exception& e) {
        return Made{.error = e.what()};
      }
    });
    Made made = co_await making;
    if (!made.error.empty()) throw StateError(made.error);
    if (self) {
      problems_ = made.problems;
      emit changed();
    }
    std::vector<std::string> problems;
    for (const std::string kind : {"doc", "expense"}) {
      // The store may have been closed or replaced during the wait, so s is fetched again instead
      // of being reused.
      if (!context || !(s = context->store())) co_return;
      const CompanySettings company = s->company();
      const std::string address =
          kind == "doc" ? company.datevUploadOutgoing : company.datevUploadIncoming;
      // Moving out of made is fine here, as the loop visits each kind once.
      std::vector<UploadMail> batch = uploadMails(
          kind, address, kind == "doc" ? std::move(made.docs) : std::move(made.expenses), label,
          problems);
      if (self) {
        for (std::string& p : problems) problems_.push_back(std::move(p));
        emit changed();
      }
      problems.clear();
      for (UploadMail& m : batch) {
        ++mails;
        if (self) {
          status_ = "E-Mail " + std::to_string(mails) + " wird " +
                    (direct ? "gesendet" : "als Entwurf im Mailprogramm angelegt") + " …";
          emit changed();
        }
        const std::string to = m.mail.to;
        if (direct) {
          // Held in a named variable like the future above, so that co_await works on no
          // temporary.
          QCoro::Task<Bytes> sending = screenMailService().send(s->ui, company, m.mail);
          co_await sending;
          // What went out is recorded, whatever became of the dialog.
          if (!context || !(s = context->store())) co_return;
          // Recorded after each single mail. If the third mail fails, the items of the first two
          // are already marked as uploaded and are not preselected again.
          for (std::size_t i = 0; i < m.items.size(); ++i)
            s->markDatevUploaded(m.items[i].kind, m.items[i].refId, m.names[i], to,
                                 "Upload Mail (SMTP)");
        } else {
          QCoro::Task<void> drafting =
              screenMailService().outlookDraft(MailService::fromAddress(s->ui, company), m.mail);
          co_await drafting;
          // A draft is not yet sent, so nothing is recorded here. The items are only remembered
          // for the question to the user, which cannot be asked once the dialog is gone.
          if (!self) co_return;
          for (std::size_t i = 0; i < m.items.size(); ++i)
            remembered_.push_back({m.items[i], m.names[i], to});
          ++draftMails_;
        }
        files += static_cast<int>(m.items.size());
      }
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!self) co_return;
  // Items already recorded lose their selection and the rest keep it, so another transfer() takes
  // up just what is still open. Remembered drafts are discarded and no question about them
  // follows.
  if (failure) {
    status_ = "Abgebrochen: " + *failure;
    if (context) context->toast(qstr("DATEV-Übertragung abgebrochen: " + *failure), true);
    remembered_.clear();
    uploads_ = store() ? store()->datevUploads() : uploads_;
    for (const auto& [key, u] : uploads_) selected_.erase(key);
    busy_ = false;
    emit changed();
    co_return;
  }
  // busy_ stays true while the question is open, which keeps the selection locked. answerDrafts()
  // ends that state through finish().
  if (!direct && draftMails_ > 0) {
    const Store* s = store();
    const std::size_t files = remembered_.size();
    draftQuestion_ = counted(draftMails_, "Entwurf an DATEV liegt", "Entwürfe an DATEV liegen") +
                     " im Mailprogramm (Absender " +
                     (s ? MailService::fromAddress(s->ui, s->company()) : std::string()) +
                     "). Bitte dort senden. " + (files == 1 ? "Soll der " : "Sollen die ") +
                     counted(files, "Beleg", "Belege") + " jetzt als übertragen vermerkt werden?";
    emit changed();
    co_return;  // the answer finishes the transfer
  }
  finish(mails, files);
}

void DatevUploadModel::answerDrafts(bool sent) {
  // An empty question means there is nothing to answer. As the question is cleared right away, a
  // second answer has no effect.
  if (draftQuestion_.empty()) return;
  draftQuestion_.clear();
  // Counted before remembered_ is cleared, because finish() needs the number for its status text.
  const int files = static_cast<int>(remembered_.size());
  Store* s = store();
  if (sent && s) {
    storeCall(context_, [&] {
      for (const Remembered& r : remembered_)
        s->markDatevUploaded(r.item.kind, r.item.refId, r.name, r.to, "Upload Mail (Mailprogramm)");
    });
  }
  remembered_.clear();
  // Runs for "no" as well: the drafts exist and are reported, but without upload records their
  // rows stay selected.
  finish(draftMails_, files);
}

// Common end of a completed transfer, reached directly after SMTP sending or through
// answerDrafts(). Reading the uploads afresh picks up what was just recorded, and those rows leave
// the selection. With no mails only the status says so, without a toast.
void DatevUploadModel::finish(int mails, int files) {
  if (Store* s = store()) uploads_ = s->datevUploads();
  for (const auto& [key, u] : uploads_) selected_.erase(key);
  const Store* s = store();
  const std::string sender = s ? MailService::fromAddress(s->ui, s->company()) : std::string();
  if (mails == 0)
    status_ = "Nichts übertragen.";
  else if (!direct_)
    status_ = counted(mails, "Entwurf", "Entwürfe") + " im Mailprogramm mit " +
              counted(files, "Beleg", "Belegen") + " angelegt.";
  else
    status_ = counted(files, "Beleg", "Belege") + " in " + counted(mails, "E-Mail", "E-Mails") +
              " an DATEV gesendet. DATEV meldet Fehler per Mail an " + sender + ".";
  if (mails > 0 && context_) context_->toast(qstr(status_));
  busy_ = false;
  emit changed();
}

// Sends one generated test PDF by SMTP and records no upload. canTest() must have held: it
// guarantees the store used here and at least one address that is not blank.
QCoro::Task<void> DatevUploadModel::testTask() {
  QPointer<DatevUploadModel> self(this);
  QPointer<StoreContext> context = context_;
  Store* s = store();
  const CompanySettings company = s->company();
  const std::string incoming = trimmedText(company.datevUploadIncoming);
  const std::string address =
      incoming.empty() ? trimmedText(company.datevUploadOutgoing) : incoming;
  busy_ = true;
  status_ = "Testbeleg wird gesendet …";
  emit changed();
  std::optional<std::string> failure;
  try {
    const PdfResources& resources = Resources::pdf();
    const LocalDateTime now = context_->now();
    const std::string pdf = DatevUpload::testPdf(
        company.name, now, pdf::Fonts{resources.interRegular, resources.interSemiBold, {}});
    char name[48];
    // Zero padding gives names such as "TEST_Korvane_2024-03-05.pdf", 27 characters, well within
    // the buffer.
    std::snprintf(name, sizeof name, "TEST_Korvane_%04d-%02d-%02d.pdf", now.date().year,
                  now.date().month, now.date().day);
    OutgoingMail mail;
    mail.to = address;
    mail.subject = "TEST Korvane DATEV Upload Mail";
    mail.body = "Testbeleg aus Korvane. Nicht buchen.";
    mail.attachments.push_back({name, "application/pdf", Bytes(pdf.begin(), pdf.end()), {}});
    QCoro::Task<Bytes> sending = screenMailService().send(s->ui, company, mail);
    co_await sending;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!self) co_return;
  if (failure) {
    status_ = "Testbeleg nicht gesendet: " + *failure;
    if (context) context->toast(qstr(status_), true);
  } else {
    // Fetched again after the wait. If the store is gone by then, the sender in the text is left
    // empty.
    s = store();
    status_ = "Testbeleg an " + address +
              " gesendet. In DATEV unter Belege prüfen und danach löschen. Ablehnungen meldet "
              "DATEV per Mail an " +
              (s ? MailService::fromAddress(s->ui, s->company()) : std::string()) + ".";
    if (context) context->toast("Testbeleg an DATEV gesendet");
  }
  busy_ = false;
  emit changed();
}

}  // namespace korvane::ui
