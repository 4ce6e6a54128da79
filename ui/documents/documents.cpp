/*
 * Drives the page on which one business document is shown, edited and saved. Opening copies the
 * stored document, or a new draft, into the working copy d_; edits of that copy pass through
 * changedBy, which marks it dirty and has refresh recompute sums, checks, position numbers and
 * rows before the screen is told. Saving first compares the store with base_, the version last
 * seen there, and may ask a question whose answer resumes the work later. The free functions ahead
 * of the page model supply its labels, file names and menu entries, and the row model turns a list
 * of keys into the page's cards.
 */
#include "ui/documents/documents.h"

#include <algorithm>
#include <set>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/model/contact_record.h"
#include "core/src/render/pdf_invoice.h"
#include "core/src/render/render.h"
#include "data/src/store.h"
#include "ui/common/controls.h"
#include "ui/common/qstr.h"
#include "ui/common/screen_hooks.h"
#include "ui/common/store_call.h"
#include "ui/documents/templates.h"

namespace korvane::ui {

// ---- Texts and rules ----

std::string docDateLabel(DocType type) {
  // Longer labels ending in "rechnung" are shortened: "Abschlagsrechnung" first gives
  // "Abschlagsrechnungsdatum" and then "Abschlagsdatum". The search text starts with a small r, so
  // a plain "Rechnungsdatum" stays whole. The replacement does not contain the search text, so the
  // loop ends.
  std::string text = std::string(label(type)) + "sdatum";
  const std::string long_ = "rechnungsdatum";
  for (auto at = text.find(long_); at != std::string::npos; at = text.find(long_, at))
    text.replace(at, long_.size(), "datum");
  return text;
}

// For the standard category the rate decides the label: a rate text of "5.5" becomes "USt 5,5 %".
// Other categories show their exemption reason, and a missing or empty reason falls back to the
// general text of the category.
std::string taxRowLabel(const TaxBreakdown& group) {
  if (group.category == TaxCategory::standard) {
    std::string rate = fmtQty(group.rate);
    std::replace(rate.begin(), rate.end(), '.', ',');
    return "USt " + rate + " %";
  }
  if (group.exemptionReason && !group.exemptionReason->empty()) return *group.exemptionReason;
  return InvoicePdf::_categoryText(group.category);
}

// No numbers give an empty text, which linesCard passes on as no warning. With "1" and "2" the
// plural is used and the text begins "Positionsnummern doppelt vergeben: 1, 2".
std::string duplicateNumbersWarning(const std::vector<std::string>& numbers) {
  if (numbers.empty()) return {};
  std::string joined;
  for (const auto& n : numbers) joined += (joined.empty() ? "" : ", ") + n;
  return std::string("Positionsnummer") + (numbers.size() > 1 ? "n" : "") +
         " doppelt vergeben: " + joined +
         ". Jede Nummer darf nur einmal vorkommen, sonst lässt sich der Beleg nicht abschließen.";
}

std::string reminderLevelLabel(std::int64_t level) { return DocumentRenderer::levelName(level); }

// Counts calendar days and ignores the time of day: due on the 10th and asked on the 13th gives 3.
// Before the due date the result is negative; without a due date it is 0, the same as on the due
// day itself.
std::int64_t daysOverdue(const std::optional<LocalDateTime>& due, const Date& today) {
  if (!due) return 0;
  return today.days() - due->date().days();
}

// The first date lies one month after the document's, with the day cut to the length of that
// month: 31 January becomes 28 February, or 29 in a leap year, and 15 December becomes 15 January
// of the next year. The time of day is not carried over.
LocalDateTime recurringFirstDate(const LocalDateTime& docDate) {
  const Date d = docDate.date();
  int year = d.year, month = d.month + 1;
  // The comma keeps both assignments under the if, so the year moves on only when the month wraps.
  if (month > 12) month = 1, ++year;
  return LocalDateTime(Date{year, month, std::min(d.day, Date::daysInMonth(year, month))});
}

std::string recurringPlanName(const SalesDoc& doc) {
  return doc.subject.empty() ? "Wiederkehrende Rechnung " + doc.buyerName : doc.subject.str();
}

std::string docPdfTitle(const SalesDoc& doc, bool withPaymentStatus) {
  return std::string(label(doc.type)) + " " + doc.displayNumber() +
         (withPaymentStatus ? " mit Zahlungsstand" : "");
}

// The extension is added after safeFileStem has run, so whatever that does to the name, the file
// still ends in ".pdf".
std::string docPdfFileName(const SalesDoc& doc, bool withPaymentStatus) {
  return DocumentRenderer::safeFileStem(std::string(label(doc.type)) + "_" + doc.displayNumber() +
                                        (withPaymentStatus ? "_Zahlungsstand" : "")) +
         ".pdf";
}

std::string xrechnungFileName(const SalesDoc& doc) {
  return "XRechnung_" + DocumentRenderer::safeFileStem(doc.displayNumber()) + ".xml";
}

std::string reminderPdfFileName(std::int64_t level, const SalesDoc& doc) {
  return DocumentRenderer::safeFileStem(reminderLevelLabel(level) + "_" + doc.displayNumber()) +
         ".pdf";
}

// Only the first "Angebot" is replaced, and only in this spelling: "Angebot 12" becomes "Rechnung
// 12". A subject without the word comes back unchanged. The 7 is the length of the word searched
// for.
std::string invoiceSubjectFromOffer(std::string subject) {
  if (auto at = subject.find("Angebot"); at != std::string::npos)
    subject.replace(at, 7, "Rechnung");
  return subject;
}

namespace {

// Write-offs and payments of zero do not count, so an invoice settled by a write-off alone is not
// offered a PDF with its payment status.
bool hasPayments(const SalesDoc& doc) {
  return doc.isFinal() && isInvoiceLike(doc.type) &&
         std::any_of(doc.payments.begin(), doc.payments.end(),
                     [](const Payment& p) { return !p.isWriteOff() && p.amount.sign() != 0; });
}

}  // namespace

// The order of the add calls is the order of the menu. A fully paid invoice has nothing open, so
// it gets no payment button, reminder or write-off, yet it can still be cancelled or credited.
FinalActions finalActionsFor(const SalesDoc& doc, const Books& books, ActionHooks hooks) {
  const bool open = books.openOf(doc).sign() > 0;
  const bool invoiceLike = isInvoiceLike(doc.type);
  const bool cancelled = doc.status == DocStatus::cancelled;
  const bool offer = doc.type == DocType::offer;
  const bool invoice = doc.type == DocType::invoice;
  FinalActions out;
  // The payment action is kept out of the menu as a flag of its own, so the screen can place it
  // separately.
  out.payment = invoiceLike && open && !cancelled;
  auto add = [&](bool when, std::string value, std::string text) {
    if (when) out.menu.push_back({std::move(value), std::move(text)});
  };
  add(invoiceLike && !cancelled, "xml", "XRechnung speichern");
  add(invoiceLike && open && !cancelled, "reminder", "Mahnung erstellen");
  add(invoiceLike && open && !cancelled, "writeoff", "Forderung ausbuchen");
  // Values starting with "to:" name the document type to create. Some of them are added in several
  // places, but the conditions there test for different types, so one menu never holds the same
  // value twice.
  add(offer, "to:orderConfirmation", "Auftragsbestätigung erstellen");
  add(offer, "to:invoice", "Rechnung erstellen");
  add(offer, "to:partialInvoice", "Abschlagsrechnung erstellen");
  add(offer, "accepted", "Als angenommen markieren");
  add(offer, "rejected", "Als abgelehnt markieren");
  add(doc.type == DocType::orderConfirmation, "to:invoice", "Rechnung erstellen");
  add(doc.type == DocType::orderConfirmation, "to:deliveryNote", "Lieferschein erstellen");
  add(invoice && !cancelled, "to:deliveryNote", "Lieferschein erstellen");
  add(invoice && !cancelled, "to:creditNote", "Gutschrift erstellen");
  add(hasPayments(doc) && !cancelled, "statuspdf", "PDF mit Zahlungsstand");
  add(hooks.mail && !cancelled, "mail", "Per E-Mail senden");
  add(hooks.plan && invoice, "recurring", "Als wiederkehrende Rechnung anlegen");
  add(true, "copy", "Als neuen Entwurf kopieren");
  add(true, "history", "Änderungsprotokoll");
  // A cancellation document is kept from being cancelled in turn.
  add(invoiceLike && !cancelled && doc.type != DocType::cancellation, "cancel", "Stornieren");
  return out;
}

// The plan and mail entries appear only when their hooks are present; deleting is offered for
// every draft and stays last.
std::vector<ActionEntry> draftMenuFor(DocType type, ActionHooks hooks) {
  std::vector<ActionEntry> out;
  if (hooks.plan && type == DocType::invoice)
    out.push_back({"recurring", "Als wiederkehrende Rechnung anlegen"});
  if (hooks.mail) out.push_back({"mail", "E-Mail-Vorschau (ohne Abschluss, nicht sendbar)"});
  out.push_back({"delete", "Entwurf löschen"});
  return out;
}

// The index counts from 0. With 3 lines, index 0 has no "up" and index 2 has no "down"; a single
// line has neither. Only item lines can be optional.
std::vector<ActionEntry> lineMenuFor(const DocLine& line, int index, int count) {
  std::vector<ActionEntry> out;
  if (index > 0) out.push_back({"up", "Nach oben"});
  if (index < count - 1) out.push_back({"down", "Nach unten"});
  out.push_back({"dup", "Duplizieren"});
  if (line.kind == LineKind::item)
    out.push_back({"opt", line.optional ? "Nicht mehr optional" : "Optional (nicht in Summe)"});
  out.push_back({"del", "Löschen"});
  return out;
}

// ---- Rows ----

DocRowsModel::DocRowsModel(LineData lineData, QObject* parent)
    : QAbstractListModel(parent), lineData_(std::move(lineData)) {}

int DocRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(keys_.size());
}

QVariant DocRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(keys_.size())) return {};
  const std::string& key = keys_[static_cast<std::size_t>(index.row())];
  // A key is either "line:" followed by the id of a document line or the bare name of a page
  // section. The prefix is 5 characters long, which is why substr(5) yields the id. The line's
  // values are fetched through lineData_ at each read, so this model keeps no copy that could go
  // stale.
  const bool isLine = key.starts_with("line:");
  switch (role) {
    case KindRole:
      return QString::fromStdString(isLine ? "line" : key);
    case LineIdRole:
      return isLine ? QString::fromStdString(key.substr(5)) : QString();
    case LineRole:
      return isLine ? QVariant(lineData_(key.substr(5))) : QVariant(QVariantMap());
    default:
      return {};
  }
}

QHash<int, QByteArray> DocRowsModel::roleNames() const {
  return {{KindRole, "kind"}, {LineIdRole, "lineId"}, {LineRole, "line"}};
}

// Brings the present rows into the wanted order with single moves and inserts instead of a reset,
// so views can keep the delegates of rows that stay, along with what the user is doing in them.
// After step i the first i + 1 keys agree with the target. From a, b, c to c, a: c moves to the
// front, a then already fits, and the leftover b is removed at the end.
void DocRowsModel::sync(const std::vector<std::string>& keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i < keys_.size() && keys_[i] == keys[i]) continue;
    // The search begins at i because the rows before it are settled and must not be moved again.
    auto found = std::find(keys_.begin() + static_cast<std::ptrdiff_t>(i), keys_.end(), keys[i]);
    const int row = static_cast<int>(i);
    if (found != keys_.end()) {
      const int from = static_cast<int>(found - keys_.begin());
      // The row found lies behind its target, so each move goes upwards and the target row can be
      // passed as it is; Qt counts the destination differently for moves downwards. The begin call
      // must come before keys_ changes.
      beginMoveRows(QModelIndex(), from, from, QModelIndex(), row);
      // The rotation puts the found key at row and shifts those in between down by one, just as
      // the move announced.
      std::rotate(keys_.begin() + row, found, found + 1);
      endMoveRows();
    } else {
      beginInsertRows(QModelIndex(), row, row);
      keys_.insert(keys_.begin() + row, keys[i]);
      endInsertRows();
    }
  }
  // The wanted keys now fill the front, so whatever is left over sits at the end and goes in one
  // block.
  if (keys_.size() > keys.size()) {
    beginRemoveRows(QModelIndex(), static_cast<int>(keys.size()),
                    static_cast<int>(keys_.size()) - 1);
    keys_.resize(keys.size());
    endRemoveRows();
  }
}

// sync reports rows that come, go or move, but not new contents under an unchanged key, so the
// line rows are announced separately. rowKeys puts the lines next to each other, so one range from
// the first to the last covers them without touching other sections. Without lines nothing is
// sent.
void DocRowsModel::linesChanged() {
  int first = -1, last = -1;
  for (std::size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i].starts_with("line:")) {
      if (first < 0) first = static_cast<int>(i);
      last = static_cast<int>(i);
    }
  if (first >= 0) emit dataChanged(index(first), index(last), {LineRole});
}

// ---- The editor: state, sections and edits ----

namespace {

QString decimalValue(const std::optional<Decimal>& d) {
  return d ? qstr(d->toString()) : QString();
}
QVariant dateValue(const std::optional<LocalDateTime>& d) {
  return d ? QVariant(toQDate(d->date())) : QVariant(QDate());
}
// A decimal text of a field; none when empty or unreadable.
std::optional<Decimal> docDecimal(const QString& value) {
  Decimal d;
  if (value.isEmpty() || !Decimal::tryParse(value.toStdString(), d)) return std::nullopt;
  return d;
}

// Links a field name used by the screen with the document member it edits; upper makes setText
// store the text in capitals.
struct TextField {
  std::string_view key;
  SharedText SalesDoc::*member;
  bool upper = false;
};
// Each key in kRecipientInputs and kDeliveryInputs needs an entry here, because recipient() uses
// the result of textField for them without a null test.
constexpr TextField kTextFields[] = {
    {"buyerName", &SalesDoc::buyerName},
    {"buyerExtra", &SalesDoc::buyerExtra},
    {"buyerStreet", &SalesDoc::buyerStreet},
    {"buyerPostcode", &SalesDoc::buyerPostcode},
    {"buyerCity", &SalesDoc::buyerCity},
    {"buyerCountry", &SalesDoc::buyerCountry, true},
    {"buyerVatId", &SalesDoc::buyerVatId},
    {"buyerEmail", &SalesDoc::buyerEmail},
    {"buyerReference", &SalesDoc::buyerReference},
    {"buyerContactName", &SalesDoc::buyerContactName},
    {"deliveryName", &SalesDoc::deliveryName},
    {"deliveryStreet", &SalesDoc::deliveryStreet},
    {"deliveryExtra", &SalesDoc::deliveryExtra},
    {"deliveryPostcode", &SalesDoc::deliveryPostcode},
    {"deliveryCity", &SalesDoc::deliveryCity},
    {"deliveryCountry", &SalesDoc::deliveryCountry, true},
    {"subject", &SalesDoc::subject},
    {"headText", &SalesDoc::headText},
    {"footText", &SalesDoc::footText},
};

// The document date is not in this table: setDate handles it apart, since changing it can move the
// due date too.
struct DocDateField {
  std::string_view key;
  std::optional<LocalDateTime> SalesDoc::*member;
};
constexpr DocDateField kDateFields[] = {
    {"deliveryDate", &SalesDoc::deliveryDate}, {"periodStart", &SalesDoc::periodStart},
    {"periodEnd", &SalesDoc::periodEnd},       {"dueDate", &SalesDoc::dueDate},
    {"validUntil", &SalesDoc::validUntil},
};

// Label, document field and width of the recipient inputs, in screen order.
struct DocInput {
  std::string_view label;
  std::string_view key;
  int width;
};
constexpr DocInput kRecipientInputs[] = {
    {"Name / Firma", "buyerName", 340},
    {"Zusatz (z. Hd., Abteilung)", "buyerExtra", 300},
    {"Straße", "buyerStreet", 260},
    {"PLZ", "buyerPostcode", 90},
    {"Ort", "buyerCity", 180},
    {"Land", "buyerCountry", 60},
    {"USt-IdNr. Empfänger", "buyerVatId", 180},
    {"E-Mail (E-Rechnung)", "buyerEmail", 260},
    {"Leitweg-ID / Ihre Referenz", "buyerReference", 240},
    {"Ansprechpartner beim Empfänger", "buyerContactName", 260},
};
constexpr DocInput kDeliveryInputs[] = {
    {"Empfänger", "deliveryName", 300}, {"Straße", "deliveryStreet", 240},
    {"Zusatz", "deliveryExtra", 180},   {"PLZ", "deliveryPostcode", 90},
    {"Ort", "deliveryCity", 180},       {"Land", "deliveryCountry", 60},
};

// Gives null for a name not in the table; setText then ignores the input.
const TextField* textField(std::string_view key) {
  for (const auto& f : kTextFields)
    if (f.key == key) return &f;
  return nullptr;
}

QVariantList inputs(const DocInput* first, const DocInput* last) {
  QVariantList out;
  for (const DocInput* i = first; i != last; ++i)
    out << QVariantMap{{"label", qstr(i->label)}, {"key", qstr(i->key)}, {"width", i->width}};
  return out;
}

QVariantList entries(const std::vector<ActionEntry>& list) {
  QVariantList out;
  for (const auto& e : list) out << QVariantMap{{"value", qstr(e.value)}, {"label", qstr(e.label)}};
  return out;
}

// The amount goes out as plain decimal text, without a currency sign.
QVariantMap sumRow(const std::string& label, const Decimal& amount, bool bold = false, int gap = 0,
                   bool divider = false) {
  return {{"label", qstr(label)},
          {"amount", qstr(amount.toString())},
          {"bold", bold},
          {"gap", gap},
          {"divider", divider}};
}

// Empty name parts are skipped together with their space: "Frau", no first name, "Muster" and the
// position "Einkauf" give "Frau Muster, Einkauf".
std::string personEntry(const ContactPerson& p) {
  std::string text;
  for (const std::string* part : {&p.salutation, &p.firstName, &p.lastName})
    if (!part->empty()) text += (text.empty() ? "" : " ") + *part;
  if (!p.position.empty()) text += ", " + p.position;
  return text;
}

std::string addressEntry(const ContactAddress& a) {
  return std::string(label(a.kind)) + ": " + a.oneLine();
}

}  // namespace

// Marks the page as busy for as long as someone holds it. An action that waits for an answer keeps
// a shared copy in its callback, and the last copy to go frees the page again. The QPointer covers
// a page that is already gone, dying_ one that is just being destroyed.
struct DocPageModel::Flow {
  QPointer<DocPageModel> model;
  ~Flow() {
    if (model && !model->dying_) {
      model->busy_ = false;
      emit model->changed();
    }
  }
};

// The row model calls back into lineData, so what a view reads of a line reflects the working copy
// at that moment.
DocPageModel::DocPageModel(QObject* parent)
    : QObject(parent), rows_([this](const std::string& id) { return lineData(id); }) {}

DocPageModel::~DocPageModel() {
  // The flows of waiting questions end with the page; they must not call back.
  dying_ = true;
  // dying_ must be set before this: dropping the waiting questions can release the last hold on a
  // Flow, whose destructor would otherwise emit a signal from a page being torn down.
  asker_.clear();
}

Store* DocPageModel::store() const { return context_ ? context_->store() : nullptr; }

// The context's clock is preferred, so dates on the page agree with the rest of the program.
LocalDateTime DocPageModel::now() const {
  return context_ ? context_->now() : LocalDateTime::now();
}

// Before the component is complete, the context is only stored; componentComplete then loads once,
// when the other properties are set as well. Disconnecting first keeps notices of the old context
// away from this page.
void DocPageModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) connect(context_, &StoreContext::changed, this, &DocPageModel::onStoreChanged);
  emit storeContextChanged();
  if (complete_) load();
}

void DocPageModel::setDocId(const QString& id) {
  if (id == docIdProperty_) return;
  docIdProperty_ = id;
  if (complete_) load();
}

void DocPageModel::setNewType(const QString& type) {
  if (type == newTypeProperty_) return;
  newTypeProperty_ = type;
  if (complete_) load();
}

void DocPageModel::setPage(QQuickItem* page) {
  if (page == page_) return;
  page_ = page;
  emit changed();
}

// The width decides whether the summary is a row of its own, so a change has to rebuild the rows.
void DocPageModel::setWide(bool wide) {
  if (wide == wide_) return;
  wide_ = wide;
  if (open_) refresh();
}

void DocPageModel::componentComplete() {
  complete_ = true;
  load();
}

void DocPageModel::load() {
  // A document that is open stays open: later changes of the id or type property do not swap it.
  // Without a store the call ends too, and a new context tries again.
  if (open_ || !store()) return;
  std::optional<std::string> id;
  if (!docIdProperty_.isEmpty()) id = docIdProperty_.toStdString();
  std::optional<DocType> type;
  if (!newTypeProperty_.isEmpty()) type = docTypeFromName(newTypeProperty_.toStdString());
  // With neither an id nor a type there is nothing to show yet, so the page waits for one of the
  // properties.
  if (!id && !type) return;
  open(context_, id, type);
}

void DocPageModel::open(StoreContext* context, const std::optional<std::string>& docId,
                        std::optional<DocType> newType) {
  if (context != context_) {
    complete_ = false;  // the properties set below must not open it again
    setStoreContext(context);
  }
  Store* s = store();
  if (!s) return;
  open_ = true;
  // An id the store does not know leads to a new draft that takes over this id, and a missing type
  // makes it an invoice. base_ is not set for such a draft, so there is no earlier version to
  // compare with when it is saved.
  const SalesDoc* stored = docId ? s->doc(*docId) : nullptr;
  if (stored) {
    d_ = *stored;
    base_ = *stored;
  } else {
    d_ = SalesDoc{.type = newType.value_or(DocType::invoice), .date = now()};
    if (docId) d_.id = *docId;
  }
  // Assigned directly rather than through setDocId, so storing the id does not start another load.
  // A binding that later sends the same id back counts as no change.
  docIdProperty_ = QString::fromStdString(d_.id);
  // The defaults go in before refresh, so the first sums and checks already include them.
  prepareNew();
  refresh();
}

// Fills a draft that is neither stored nor has lines: a first line, due date, payment term, texts
// and, for an offer, its validity.
void DocPageModel::prepareNew() {
  if (defaultsApplied_) return;
  // The flag is raised before the tests, so the defaults are tried once per page, even when the
  // document turns out to be stored already.
  defaultsApplied_ = true;
  Store& s = *store();
  if (s.doc(d_.id) || !d_.lines.empty()) return;
  const CompanySettings& firm = s.company();
  d_.lines.push_back(DocLine{.taxKey = firm.defaultTaxKey});
  if (isInvoiceLike(d_.type)) d_.dueDate = now().addDays(firm.defaultPaymentDays);
  // The payment term is applied after the plain number of days, so whatever it sets wins over that
  // default.
  if (auto term = TemplateLookup::defaultPaymentTerm(firm))
    PaymentTermApply::applyPaymentTerm(d_, *term);
  // Head text, foot text and subject share one loop through member pointers. A field that already
  // has text keeps it, and a kind without a default template stays empty.
  for (auto [member, kind] : {std::pair{&SalesDoc::headText, TextKind::head},
                              std::pair{&SalesDoc::footText, TextKind::foot},
                              std::pair{&SalesDoc::subject, TextKind::subject}})
    if ((d_.*member).empty())
      if (auto t = TemplateLookup::defaultTemplate(firm, d_.type, kind)) d_.*member = t->text;
  if (d_.type == DocType::offer) d_.validUntil = now().addDays(firm.offerValidityDays);
  // Leaving an untouched new draft therefore asks whether to save it.
  dirty_ = true;
}

// Notices caused by the page's own write are ignored, because write refreshes by itself when it is
// done. With unsaved edits both d_ and base_ stay as they are; the distance between base_ and the
// store is what lets the next save notice a change made elsewhere.
void DocPageModel::onStoreChanged() {
  if (!open_ || writing_ || !store()) return;
  if (const SalesDoc* stored = store()->doc(d_.id); stored && !dirty_) {
    // A clean editor shows what is stored now.
    if (!(d_ == *stored)) d_ = *stored;
    base_ = *stored;
  }
  // This runs for a dirty editor as well, because sums, banners and choices also depend on other
  // data in the store.
  refresh();
}

// After a write, base_ takes the version now stored, so the page's own save does not look like a
// change from elsewhere. If the document is no longer stored, base_ keeps its last value.
void DocPageModel::remember() {
  if (const SalesDoc* stored = store()->doc(d_.id)) base_ = *stored;
}

// The gate for edits of the working copy: on a locked document the change is not run at all. It
// runs before this method returns, so callers may capture their locals by reference.
void DocPageModel::changedBy(const std::function<void()>& change) {
  if (!editable()) return;
  change();
  dirty_ = true;
  refresh();
}

// Recomputes what is derived from d_. The order matters: views read line data as soon as the row
// model signals, and lineData uses numbers_ and duplicates_, so both must be up to date before
// sync. changed comes last, when everything it makes the screen read is ready.
void DocPageModel::refresh() {
  Store* s = store();
  if (!s) return;
  Books& books = s->books();
  invoice_ = books.toInvoice(d_);
  // A locked document is no longer checked. Resetting check_ makes the summary show no check rows
  // instead of results from before.
  if (editable())
    check_ = books.check(d_);
  else
    check_.reset();
  numbers_ = positionNumbers(d_.lines);
  duplicates_ = duplicatePositionNumbers(d_.lines);
  rows_.sync(rowKeys());
  rows_.linesChanged();
  emit changed();
}

// The order of the keys is the order of the cards on the page. Keys must stay the same for the
// same section or line, because sync recognises rows by them.
std::vector<std::string> DocPageModel::rowKeys() const {
  std::vector<std::string> keys;
  // There are fewer than 16 sections besides the lines, so the vector does not have to grow while
  // it is filled.
  keys.reserve(d_.lines.size() + 16);
  const bool invoiceLike = isInvoiceLike(d_.type);
  if (d_.isFinal() && d_.status == DocStatus::cancelled) keys.push_back("cancelled");
  const auto& queue = store()->finalizeQueue;
  // The queue notice concerns only documents not yet final, while the cancelled banner requires a
  // final one, so the two never appear together.
  if (!d_.isFinal() && std::find(queue.begin(), queue.end(), d_.id) != queue.end())
    keys.push_back("queued");
  keys.push_back("recipient");
  keys.push_back("meta");
  // An empty text is shown only while it can be filled in; the foot text follows the same rule.
  if (editable() || !d_.headText.empty()) keys.push_back("head");
  keys.push_back("linesHeader");
  for (const DocLine& l : d_.lines) keys.push_back("line:" + l.id);
  keys.push_back("linesFooter");
  if (editable() || !d_.footText.empty()) keys.push_back("foot");
  if (sheets().value("shown").toBool()) keys.push_back("sheets");
  keys.push_back("attachments");
  keys.push_back("tasks");
  if (invoiceLike) keys.push_back("accounting");
  // On a wide page the summary is left out of the rows.
  if (!wide_) keys.push_back("summary");
  if (d_.isFinal() && invoiceLike) keys.push_back("payments");
  return keys;
}

// ---- App bar ----

QString DocPageModel::title() const {
  return qstr(std::string(label(d_.type)) + " " + d_.displayNumber());
}

QString DocPageModel::status() const { return qstr(name(d_.status)); }

bool DocPageModel::overdue() const { return store() && store()->books().isOverdue(d_, now()); }

namespace {
ActionHooks actionHooks() {
  // The hooks are tested at each call, so an entry appears in the menus only when something is
  // registered to carry it out.
  return {.mail = static_cast<bool>(screenHooks().sendDocumentMail),
          .plan = static_cast<bool>(screenHooks().editPlan)};
}
}  // namespace

bool DocPageModel::canSend() const { return actionHooks().mail; }

QVariantList DocPageModel::draftMenu() const {
  return entries(draftMenuFor(d_.type, actionHooks()));
}

QVariantMap DocPageModel::finalActions() const {
  // A draft gets an empty map here; its entries come from draftMenu.
  if (!store() || !d_.isFinal()) return {};
  FinalActions a = finalActionsFor(d_, store()->books(), actionHooks());
  return {{"payment", a.payment}, {"menu", entries(a.menu)}};
}

QVariantMap DocPageModel::banners() const {
  QVariantMap out;
  if (!store()) return out;
  const auto& errors = store()->finalizeErrors;
  auto error = errors.find(d_.id);
  // An error recorded for this document replaces the waiting text. The text is filled in even when
  // the document is not queued, as the "queued" row decides whether it is seen.
  out["queuedText"] =
      error != errors.end()
          ? qstr(error->second)
          : QString(
                "Wird automatisch abgeschlossen, sobald der Server erreichbar ist. Änderungen "
                "bis dahin werden übernommen.");
  return out;
}

// ---- Recipient ----

QVariantMap DocPageModel::recipient() const {
  QVariantMap out;
  if (!store()) return out;
  out["editable"] = editable();
  QVariantMap values;
  for (const DocInput& i : kRecipientInputs)
    values[qstr(i.key)] = qstr(d_.*(textField(i.key)->member));
  for (const DocInput& i : kDeliveryInputs)
    values[qstr(i.key)] = qstr(d_.*(textField(i.key)->member));
  out["values"] = values;
  const bool hasDelivery = d_.hasDeliveryAddress();
  // While editing, the delivery block is offered even when empty, but folded; it opens by itself
  // once an address is there. A locked document without a delivery address does not show it.
  out["deliveryShown"] = editable() || hasDelivery;
  out["deliveryExpanded"] = hasDelivery;
  std::string title = "Abweichende Lieferanschrift";
  if (hasDelivery) {
    std::string parts;
    // Empty parts are skipped, so a name and a city without a street are still joined by a single
    // comma.
    for (const SharedText* p : {&d_.deliveryName, &d_.deliveryStreet, &d_.deliveryCity})
      if (!p->empty()) parts += (parts.empty() ? "" : ", ") + *p;
    title = "Lieferanschrift: " + parts;
  }
  out["deliveryTitle"] = qstr(title);
  QVariantList choices;
  const ContactRecord* c = store()->contact(d_.contactId);
  // Choices are offered only where there is something to choose: a contact with no further
  // addresses and fewer than two persons gets none. With one further address and one person, both
  // the address lists and the person list appear.
  if (c && editable() && !(c->addresses.empty() && c->persons.size() < 2)) {
    if (!c->addresses.empty()) {
      QVariantList addresses;
      for (const auto& a : c->allAddresses())
        addresses << QVariantMap{{"value", qstr(a.id)}, {"label", qstr(addressEntry(a))}};
      auto billing = c->defaultAddress(AddressKind::billing);
      // The current entry is the user's pick, else the contact's default for this kind, else
      // empty. The lists below follow the same order.
      choices << QVariantMap{
          {"kind", "address"},
          {"label", "Anschrift im Adressfeld"},
          {"width", 330},
          {"entries", addresses},
          {"current", qstr(chosenAddressId_.value_or(billing ? billing->id : std::string()))}};
      // The extra first entry has an empty value and stands for no delivery address of its own.
      // Picking it stores an empty id, which differs from no pick, so the contact's default does
      // not come back.
      QVariantList deliveries{QVariantMap{{"value", ""}, {"label", "keine (wie Anschrift)"}}};
      deliveries << addresses;
      auto delivery = c->defaultAddress(AddressKind::delivery);
      choices << QVariantMap{
          {"kind", "delivery"},
          {"label", "Lieferanschrift"},
          {"width", 330},
          {"entries", deliveries},
          {"current", qstr(chosenDeliveryId_.value_or(delivery ? delivery->id : std::string()))}};
    }
    if (!c->persons.empty()) {
      QVariantList persons;
      for (const auto& p : c->persons)
        persons << QVariantMap{{"value", qstr(p.id)}, {"label", qstr(personEntry(p))}};
      auto primary = c->primaryPerson();
      choices << QVariantMap{
          {"kind", "person"},
          {"label", "Ansprechpartner"},
          {"width", 260},
          {"entries", persons},
          {"current", qstr(chosenPersonId_.value_or(primary ? primary->id : std::string()))}};
    }
  }
  out["choices"] = choices;
  return out;
}

// With fresh set, the picks made before are dropped, since their ids belong to the contact chosen
// earlier. Otherwise they are kept and applied again.
void DocPageModel::applyContact(const ContactRecord& contact, bool fresh) {
  if (fresh) {
    chosenAddressId_.reset();
    chosenDeliveryId_.reset();
    chosenPersonId_.reset();
  }
  changedBy([&] {
    store()->books().applyContact(d_, contact,
                                  {.addressId = chosenAddressId_,
                                   .deliveryAddressId = chosenDeliveryId_,
                                   .personId = chosenPersonId_});
    // Counted inside the change, so the revision rises only when the contact was really applied
    // and not on a locked document.
    ++contactRevision_;
  });
}

// Each pick of an address or person applies the whole contact again with the picks so far. If the
// contact is no longer stored, the document stays as it is.
void DocPageModel::reapplyContact() {
  if (const ContactRecord* c = store() ? store()->contact(d_.contactId) : nullptr)
    applyContact(*c, false);
}

void DocPageModel::chooseAddress(const QString& id) {
  chosenAddressId_ = id.toStdString();
  reapplyContact();
}

void DocPageModel::chooseDelivery(const QString& id) {
  chosenDeliveryId_ = id.toStdString();
  reapplyContact();
}

void DocPageModel::choosePerson(const QString& id) {
  chosenPersonId_ = id.toStdString();
  reapplyContact();
}

QVariantList DocPageModel::recipientInputs() const {
  return inputs(std::begin(kRecipientInputs), std::end(kRecipientInputs));
}

QVariantList DocPageModel::deliveryInputs() const {
  return inputs(std::begin(kDeliveryInputs), std::end(kDeliveryInputs));
}

// ---- Details ----

QVariantMap DocPageModel::meta() const {
  QVariantMap out;
  if (!store()) return out;
  const CompanySettings& firm = store()->company();
  const bool invoiceLike = isInvoiceLike(d_.type);
  const bool offer = d_.type == DocType::offer;
  out["editable"] = editable();
  out["dateLabel"] = qstr(docDateLabel(d_.type));
  out["date"] = toQDate(d_.date.date());
  // Every value other than "en" is shown as German.
  out["language"] = d_.language == "en" ? "en" : "de";
  out["showService"] = !offer;
  out["deliveryDate"] = dateValue(d_.deliveryDate);
  out["periodStart"] = dateValue(d_.periodStart);
  out["periodEnd"] = dateValue(d_.periodEnd);
  out["showValidity"] = offer;
  out["validUntil"] = dateValue(d_.validUntil);
  out["invoiceLike"] = invoiceLike;
  QVariantList terms;
  // The entries keep the order of the firm's payment terms, because applyPaymentTerm receives the
  // position in this list as its index.
  for (const PaymentTerm& t : firm.paymentTerms)
    terms << qstr(t.name.empty() ? t.summary() : t.name + " (" + t.summary() + ")");
  out["terms"] = terms;
  out["showTerms"] = invoiceLike && editable() && !firm.paymentTerms.empty();
  out["dueDate"] = dateValue(d_.dueDate);
  out["skonto"] = decimalValue(d_.skontoPercent);
  out["skontoDays"] = d_.skontoDays ? QString::number(*d_.skontoDays) : QString();
  out["showRetention"] = d_.type == DocType::partialInvoice || d_.type == DocType::finalInvoice;
  // A retention of zero is shown as an empty field; setRetention turns an empty field back into
  // zero.
  out["retention"] =
      d_.retentionPercent.sign() == 0 ? QString() : qstr(d_.retentionPercent.toString());
  out["subject"] = qstr(d_.subject);
  return out;
}

// A field marked upper is stored in capitals, so a typed "de" in the country becomes "DE". An
// unknown key changes nothing.
void DocPageModel::setText(const QString& key, const QString& text) {
  const TextField* f = textField(key.toStdString());
  if (!f) return;
  changedBy([&] { d_.*(f->member) = (f->upper ? text.toUpper() : text).toStdString(); });
}

void DocPageModel::setDate(const QString& key, const QDate& date) {
  auto day = fromQDate(date);
  // A date that does not convert is ignored here; removing one is left to clearDate.
  if (!day) return;
  if (key == "date") {
    changedBy([&] {
      // The term must be read before the date changes, because it is the distance between the old
      // date and the due date. Dated 1 March, due 15 March, with 14 days among the known periods:
      // moving the date to 10 March moves the due date to 24 March.
      const std::optional<std::int64_t> term = followedTermDays();
      d_.date = LocalDateTime(*day);
      if (term) d_.dueDate = d_.date.addDays(*term);
    });
    return;
  }
  // From now on the due date is the user's own, and a later change of the document date leaves it
  // alone.
  if (key == "dueDate") dueByHand_ = true;
  for (const auto& f : kDateFields)
    if (f.key == key.toStdString()) changedBy([&] { d_.*(f.member) = LocalDateTime(*day); });
}

void DocPageModel::clearDate(const QString& key) {
  // Emptying the due date counts as a decision by hand too.
  if (key == "dueDate") dueByHand_ = true;
  for (const auto& f : kDateFields)
    if (f.key == key.toStdString()) changedBy([&] { (d_.*(f.member)).reset(); });
}

// Tells whether the due date still follows a known payment period and, if so, how many days it is.
// If the distance is 12 days and no period has 12, the result is empty and the due date is not
// moved.
std::optional<std::int64_t> DocPageModel::followedTermDays() const {
  if (dueByHand_ || !isInvoiceLike(d_.type) || !d_.dueDate || !store()) return std::nullopt;
  const std::int64_t days = d_.dueDate->date().days() - d_.date.date().days();
  // The periods a due date can follow: the contact's, the firm's terms and its default.
  const CompanySettings& firm = store()->company();
  std::vector<std::int64_t> periods{firm.defaultPaymentDays};
  for (const PaymentTerm& t : firm.paymentTerms) periods.push_back(t.days);
  if (const ContactRecord* c = store()->contact(d_.contactId); c && c->paymentDays)
    periods.push_back(*c->paymentDays);
  if (std::find(periods.begin(), periods.end(), days) == periods.end()) return std::nullopt;
  return days;
}

void DocPageModel::setLanguage(const QString& language) {
  changedBy([&] { d_.language = language.toStdString(); });
}

// An index outside the list is ignored. The term is copied first, so the change does not depend on
// the store's list while it runs.
void DocPageModel::applyPaymentTerm(int index) {
  const auto& terms = store()->company().paymentTerms;
  if (index < 0 || index >= static_cast<int>(terms.size())) return;
  PaymentTerm term = terms[static_cast<std::size_t>(index)];
  changedBy([&] { PaymentTermApply::applyPaymentTerm(d_, term); });
}

// An empty or unreadable text removes the cash discount altogether, while retention and document
// discount fall back to zero.
void DocPageModel::setSkonto(const QString& value) {
  changedBy([&] { d_.skontoPercent = docDecimal(value); });
}

void DocPageModel::setSkontoDays(const QString& text) {
  bool whole = false;
  // toLongLong accepts the text only as a whole number: "14" is taken, while "14 Tage" or an empty
  // field clears the days.
  const qlonglong days = text.trimmed().toLongLong(&whole);
  changedBy([&] { d_.skontoDays = whole ? std::optional<std::int64_t>(days) : std::nullopt; });
}

void DocPageModel::setRetention(const QString& value) {
  changedBy([&] { d_.retentionPercent = docDecimal(value).value_or(Decimal()); });
}

void DocPageModel::setDiscount(const QString& value) {
  changedBy([&] { d_.discountPercent = docDecimal(value).value_or(Decimal()); });
}

// ---- Head and foot texts ----

QVariantMap DocPageModel::textCard(bool head) const {
  QVariantMap out;
  if (!store()) return out;
  const TextKind kind = head ? TextKind::head : TextKind::foot;
  const std::string& text = head ? d_.headText : d_.footText;
  auto t = TemplateLookup::defaultTemplate(store()->company(), d_.type, kind);
  // The hint shows what stands in for an empty text: the firm's default template for this type,
  // else the built-in text.
  std::string hint = t ? t->text : DocumentRenderer::builtInText(d_.type, kind);
  out["title"] = head ? "Kopftext" : "Fußtext";
  out["kind"] = qstr(name(kind));
  out["key"] = head ? "headText" : "footText";
  out["text"] = qstr(text);
  out["hint"] = qstr(hint);
  out["label"] = text.empty()
                     ? "leer = Standardvorlage (Platzhalter wie {Kunde}, {Betrag}, {Fällig}, "
                       "{Zeitraum} möglich)"
                     : "";
  out["editable"] = editable();
  out["templates"] = editable() ? templatesFor(qstr(name(kind))) : QVariantList();
  return out;
}

QVariantList DocPageModel::templatesFor(const QString& kind) const {
  QVariantList out;
  if (!store()) return out;
  for (const TextTemplate& t : TemplateLookup::templatesFor(store()->company(), d_.type,
                                                            textKindFromName(kind.toStdString())))
    out << QVariantMap{{"id", qstr(t.id)},
                       {"name", qstr(t.name.empty() ? "(ohne Namen)" : t.name)},
                       {"preview", qstr(templatePreview(t.text))},
                       {"isDefault", t.isDefault}};
  return out;
}

// The template replaces the whole text of its field and is not added to it. An id that matches no
// template leaves the document unchanged.
void DocPageModel::insertTemplate(const QString& kind, const QString& templateId) {
  const TextKind k = textKindFromName(kind.toStdString());
  for (const TextTemplate& t : store()->company().textTemplates) {
    if (t.id != templateId.toStdString()) continue;
    changedBy([&] {
      // A kind other than head or foot goes into the subject.
      SharedText SalesDoc::*field = k == TextKind::head   ? &SalesDoc::headText
                                    : k == TextKind::foot ? &SalesDoc::footText
                                                          : &SalesDoc::subject;
      d_.*field = t.text;
      ++textRevision_;
    });
    return;
  }
}

// ---- Lines ----

QVariantMap DocPageModel::linesCard() const {
  return {{"editable", editable()},
          {"warning", qstr(duplicateNumbersWarning(duplicates_))},
          {"discount",
           d_.discountPercent.sign() == 0 ? QString() : qstr(d_.discountPercent.toString())}};
}

// Builds the values of one line when a view asks for them; an id that is no longer in the document
// gives an empty map.
QVariantMap DocPageModel::lineData(const std::string& lineId) const {
  QVariantMap out;
  const int count = static_cast<int>(d_.lines.size());
  for (int i = 0; i < count; ++i) {
    const DocLine& l = d_.lines[static_cast<std::size_t>(i)];
    if (l.id != lineId) continue;
    const std::string* number = numbers_.find(l.id);
    bool duplicate = false;
    // Both sides are compared in normalised form, so a line is marked even if its number is spelt
    // differently from the one listed as a duplicate.
    if (number)
      for (const auto& n : duplicates_)
        duplicate = duplicate || normalizePositionNumber(n) == normalizePositionNumber(*number);
    // Rounded half up to two places: a quantity of 3 at an effective price of 1.335 makes 4.005
    // and shows as 4.01. An optional line puts its total in brackets because it does not count
    // towards the sum.
    std::string total = eur(roundHalfUp(l.quantity * l.effectivePrice(), 2));
    if (l.optional) total = "(" + total + ")";
    // Numbers can be edited only while the document belongs to no project, and a discount of zero
    // goes out as an empty text.
    out = {{"id", qstr(l.id)},
           {"kind", qstr(name(l.kind))},
           {"number", number ? qstr(*number) : QString()},
           {"duplicate", duplicate},
           {"numberEditable", !d_.projectId},
           {"index", i},
           {"count", count},
           {"editable", editable()},
           {"smallBusiness", store() && store()->company().smallBusiness},
           {"oz", qstr(l.oz)},
           {"name", qstr(l.name)},
           {"description", qstr(l.description)},
           {"quantity", qstr(l.quantity.toString())},
           {"unitCode", qstr(l.unitCode)},
           {"price", qstr(l.price.toString())},
           {"discount",
            l.discountPercent.sign() == 0 ? QString() : qstr(l.discountPercent.toString())},
           {"taxKey", qstr(name(l.taxKey))},
           {"total", qstr(total)},
           {"optional", l.optional},
           {"menu", entries(lineMenuFor(l, i, count))}};
    break;
  }
  return out;
}

// The pointer leads into d_.lines and becomes invalid as soon as lines are added, removed or
// moved, so it must not be kept beyond one edit. An unknown id gives null.
DocLine* DocPageModel::line(const QString& id) {
  auto it = std::find_if(d_.lines.begin(), d_.lines.end(),
                         [&](const DocLine& l) { return l.id == id.toStdString(); });
  return it == d_.lines.end() ? nullptr : &*it;
}

void DocPageModel::addItem() {
  const ContactRecord* c = store()->contact(d_.contactId);
  // The contact's own tax key takes precedence over the firm's default.
  TaxKey key = c && c->defaultTaxKey ? *c->defaultTaxKey : store()->company().defaultTaxKey;
  changedBy([&] { d_.lines.push_back(DocLine{.taxKey = key}); });
}

void DocPageModel::addTextLine() {
  changedBy([&] { d_.lines.push_back(DocLine{.kind = LineKind::text}); });
}

void DocPageModel::setLineText(const QString& lineId, const QString& key, const QString& text) {
  DocLine* l = line(lineId);
  if (!l) return;
  changedBy([&] {
    if (key == "name") l->name = text.toStdString();
    if (key == "description") l->description = text.toStdString();
    // The number loses spaces at either end, while name and description are kept as typed.
    if (key == "oz") l->oz = text.trimmed().toStdString();
  });
}

void DocPageModel::setLineDecimal(const QString& lineId, const QString& key, const QString& value) {
  DocLine* l = line(lineId);
  if (!l) return;
  // An empty or unreadable value counts as zero, so clearing the price field sets the price to 0.
  Decimal v = docDecimal(value).value_or(Decimal());
  changedBy([&] {
    if (key == "quantity") l->quantity = v;
    if (key == "price") l->price = v;
    if (key == "discount") l->discountPercent = v;
  });
}

void DocPageModel::setLineUnit(const QString& lineId, const QString& code) {
  if (DocLine* l = line(lineId)) changedBy([&] { l->unitCode = code.toStdString(); });
}

void DocPageModel::setLineTaxKey(const QString& lineId, const QString& key) {
  if (DocLine* l = line(lineId)) changedBy([&] { l->taxKey = taxKeyFromName(key.toStdString()); });
}

// Moves, duplicates, toggles or deletes one line, using the values that lineMenuFor hands out.
void DocPageModel::lineAction(const QString& lineId, const QString& value) {
  auto it = std::find_if(d_.lines.begin(), d_.lines.end(),
                         [&](const DocLine& l) { return l.id == lineId.toStdString(); });
  if (it == d_.lines.end()) return;
  // Taken before the change because erasing makes the iterator invalid, and the move still needs
  // the old position afterwards.
  const auto index = static_cast<std::ptrdiff_t>(it - d_.lines.begin());
  changedBy([&] {
    if (value == "up" || value == "down") {
      DocLine moved = *it;
      d_.lines.erase(it);
      // The target is counted in the list without the moved line. Moving b down in a, b, c: index
      // 1 leaves a, c, and inserting at 2 gives a, c, b. The clamp keeps a first line moved up, or
      // a last one moved down, where it was.
      auto to = std::clamp<std::ptrdiff_t>(index + (value == "up" ? -1 : 1), 0,
                                           static_cast<std::ptrdiff_t>(d_.lines.size()));
      d_.lines.insert(d_.lines.begin() + to, std::move(moved));
    } else if (value == "dup") {
      DocLine copy = it->copy();
      // Without a project the copy starts with no number, so it does not repeat that of the
      // original.
      if (!d_.projectId) copy.oz.clear();
      d_.lines.insert(it + 1, std::move(copy));
    } else if (value == "opt") {
      it->optional = !it->optional;
    } else if (value == "del") {
      d_.lines.erase(it);
    }
  });
}

// ---- Totals, accounting, sheets ----

QVariantMap DocPageModel::summary() const {
  QVariantMap out;
  Store* s = store();
  if (!s) return out;
  const Invoice& inv = invoice_;
  QVariantList rows;
  const bool allowances = !inv.allowances.empty();
  // Without deductions a single net row is enough. With them the rows lead from the line sum to
  // the net: lines of 1000, a deduction of 100 and tax of 171 give 1000, -100, 900, 171 and a
  // total of 1071.
  rows << sumRow(allowances ? "Positionen netto" : "Netto", inv.lineTotal());
  for (const auto& a : inv.allowances) rows << sumRow("abzgl. " + a.reason, -a.amount);
  if (allowances) rows << sumRow("Netto", inv.taxBasisTotal());
  for (const auto& g : inv.taxBreakdown()) rows << sumRow(taxRowLabel(g), g.taxAmount);
  rows << sumRow("Gesamt", inv.taxBasisTotal() + inv.taxTotal(), true, 0, true);
  // The total stays the full amount; what was already billed in advance is taken off in rows of
  // its own below it.
  if (inv.prepaidAmount) {
    rows << sumRow("abzgl. Abschläge", -*inv.prepaidAmount);
    rows << sumRow("Zahlbetrag", inv.duePayable(), true);
  }
  Books& books = s->books();
  // Payments, credit notes and the open rest are listed only for a final invoice that is not
  // cancelled.
  if (d_.isFinal() && isInvoiceLike(d_.type) && d_.status != DocStatus::cancelled) {
    rows << sumRow("bezahlt", books.paidOf(d_), false, 8);
    for (const SalesDoc* note : books.creditNotesFor(d_)) {
      Invoice ni = books.toInvoice(*note);
      // Credit notes are taken off including their tax, to match the total above, which includes
      // it too.
      rows << sumRow("abzgl. Gutschrift " + note->displayNumber(),
                     -(ni.taxBasisTotal() + ni.taxTotal()));
    }
    rows << sumRow("offen", books.openOf(d_), true);
  }
  out["rows"] = rows;
  QVariantList checks;
  // The "ok" row needs a check that ran and found nothing. A locked document has no check, so its
  // list stays empty.
  if (check_) {
    for (const auto& e : check_->errors)
      checks << QVariantMap{{"level", "error"}, {"text", qstr(e)}};
    for (const auto& w : check_->warnings)
      checks << QVariantMap{{"level", "warning"}, {"text", qstr(w)}};
    if (checks.isEmpty())
      checks << QVariantMap{{"level", "ok"}, {"text", "Pflichtangaben vollständig"}};
  }
  out["checks"] = checks;
  return out;
}

QVariantMap DocPageModel::accounting() const {
  // Entries typed on a locked document take precedence over the stored values, so they stay
  // visible although d_ is unchanged.
  return {{"revenue", qstr(revenueEdit_.value_or(d_.revenueAccount))},
          {"cost", qstr(costEdit_.value_or(d_.costCenter))},
          {"final", d_.isFinal()},
          {"key", qstr(d_.id)}};
}

// On an editable document the value goes straight into d_. On a locked one changedBy would refuse
// it, so it is held beside the document.
void DocPageModel::setAccounting(const QString& key, const QString& text) {
  std::string value = text.trimmed().toStdString();
  if (!editable()) {
    // Screen state until "Kontierung speichern".
    (key == "revenueAccount" ? revenueEdit_ : costEdit_) = value;
    emit changed();
    return;
  }
  // Every key other than "revenueAccount" goes to the cost centre.
  changedBy([&] { (key == "revenueAccount" ? d_.revenueAccount : d_.costCenter) = value; });
}

// The card needs a project, a hook that can work out a sheet's amount, and at least one sheet tied
// to this document. If one of these is missing, "shown" stays false and rowKeys leaves the section
// out.
QVariantMap DocPageModel::sheets() const {
  QVariantMap out{{"shown", false}};
  const ScreenHooks& hooks = screenHooks();
  const Project* p = store() ? store()->project(d_.projectId) : nullptr;
  if (!p || !hooks.sheetAmount) return out;
  QVariantList rows;
  for (const MeasurementSheet& sheet : p->sheets) {
    if (sheet.docId != d_.id) continue;
    std::string title = sheet.number + (sheet.title.empty() ? "" : " " + sheet.title);
    std::string subtitle =
        dateDe(sheet.date) + (sheet.location.empty() ? "" : " · " + sheet.location);
    rows << QVariantMap{{"id", qstr(sheet.id)},
                        {"title", qstr(title)},
                        {"subtitle", qstr(subtitle)},
                        {"amount", qstr(fmtDe(hooks.sheetAmount(*p, sheet)) + " €")}};
  }
  if (rows.isEmpty()) return out;
  out["shown"] = true;
  out["title"] = qstr("Aufmaßblätter (" + std::to_string(rows.size()) + ")");
  out["rows"] = rows;
  out["mpel"] = static_cast<bool>(hooks.showInvoiceMpel);
  return out;
}

void DocPageModel::openSheet(const QString& sheetId) {
  const Project* p = store() ? store()->project(d_.projectId) : nullptr;
  if (!p || !screenHooks().openSheet) return;
  for (const MeasurementSheet& sheet : p->sheets)
    if (sheet.id == sheetId.toStdString()) screenHooks().openSheet(page_, *p, sheet);
}

void DocPageModel::showMpel() {
  const Project* p = store() ? store()->project(d_.projectId) : nullptr;
  if (p && screenHooks().showInvoiceMpel) screenHooks().showInvoiceMpel(page_, *p, d_);
}

// ---- Saving and leaving ----

void DocPageModel::askUser(const QString& kind, QVariantMap content, Resume resume) {
  // The question is registered before the signal goes out, so an answer given directly from a
  // handler already finds its continuation.
  const Question q = asker_.ask(kind, std::move(content), std::move(resume));
  emit ask(q.id, q.kind, q.content);
}

// Continues the work that waited for this question; an id with no continuation is ignored. It
// needs its own catch blocks, because the method that asked has long returned.
void DocPageModel::answer(int id, bool confirmed, const QVariantMap& values) {
  Resume resume = asker_.take(id);
  if (!resume) return;
  try {
    resume(confirmed, values);
  } catch (const StateError& e) {
    // A refusal inside an action shows as a plain notice.
    if (context_) context_->toast(QString::fromUtf8(e.what()));
  } catch (const FormatError& e) {
    if (context_) context_->toast(QString::fromUtf8(e.what()));
  } catch (const std::exception& e) {
    reportUnexpected(e);
  }
}

// Lets one action run at a time; a second call while busy does nothing. An action that asks a
// question must keep the flow in its callback, otherwise the page is free again as soon as the
// action returns.
void DocPageModel::once(const std::function<void(std::shared_ptr<Flow>)>& action) {
  if (busy_ || !store()) return;
  busy_ = true;
  emit changed();
  // Held from before the action starts, so an exception also ends the busy state once this method
  // is left.
  auto flow = std::make_shared<Flow>();
  flow->model = this;
  try {
    action(flow);
  } catch (const StateError& e) {
    context_->toast(QString::fromUtf8(e.what()));
  } catch (const FormatError& e) {
    context_->toast(QString::fromUtf8(e.what()));
  } catch (const std::exception& e) {
    reportUnexpected(e);
  }
}

// Runs go at once, or only after the user agrees to overwrite. Both callbacks are copied into the
// question, because the answer comes after this method has returned.
void DocPageModel::unlessChangedElsewhere(const std::function<void()>& go, const Then& cancelled) {
  const SalesDoc* stored = store()->doc(d_.id);
  // The question is needed only when there are unsaved edits and the stored draft differs from the
  // version this page last saw. A document not yet stored, or one already final in the store, does
  // not raise it.
  if (dirty_ && stored && base_ && !stored->isFinal() && !(*stored == *base_)) {
    askUser("conflict",
            {{"title", "Beleg inzwischen geändert"},
             {"message",
              "Der Beleg wurde seit dem Öffnen an anderer Stelle geändert. Überschreiben verwirft "
              "diese Änderungen."},
             {"ok", "Überschreiben"}},
            [go, cancelled](bool confirmed, const QVariantMap&) {
              if (confirmed)
                go();
              else if (cancelled)
                cancelled(false);
            });
    return;
  }
  go();
}

void DocPageModel::saveDoc(bool quiet, Then then) {
  // The continuation is also passed as the one for refusal, so it hears false when the user
  // declines to overwrite and otherwise the result of the write.
  unlessChangedElsewhere([this, quiet, then] { storeDoc(quiet, then); }, then);
}

void DocPageModel::storeDoc(bool quiet, const Then& then) {
  // dirty_ is cleared inside the write, so the refresh that follows already sees a clean page. If
  // saving throws, that line is not reached and the edits still count as unsaved.
  const bool stored = tryWrite([&] {
    store()->saveDoc(d_);
    dirty_ = false;
  });
  if (stored && !quiet) context_->toast("Gespeichert");
  // Called after a failed write too, so a caller waiting to close the page learns that it must
  // stay.
  if (then) then(stored);
}

// While the change runs, writing_ keeps onStoreChanged from reacting to notices it causes.
// Afterwards the new stored version is remembered before the refresh.
void DocPageModel::write(const std::function<void()>& change) {
  writing_ = true;
  try {
    change();
  } catch (...) {
    // Without this reset the page would ignore each later notice of the store. The refresh shows
    // the state after the failure, base_ stays as it was, and the exception goes on to the caller.
    writing_ = false;
    refresh();
    throw;
  }
  writing_ = false;
  remember();
  refresh();
}

bool DocPageModel::tryWrite(const std::function<void()>& change) {
  return storeCall(context_, [&] { write(change); });
}

void DocPageModel::save() {
  if (!store() || !editable()) return;
  saveDoc(false, {});
}

// A clean page closes at once. Otherwise the answer leads to one of three ends: dismissing keeps
// the page open, "save" closes it only after a successful write, and another confirmed choice
// discards the edits.
void DocPageModel::requestClose() {
  if (!dirty_) {
    emit closeNow();
    return;
  }
  askUser("leave", {{"title", "Änderungen speichern?"}},
          [this](bool confirmed, const QVariantMap& v) {
            if (!confirmed) {  // dismissed: the editor stays
              emit stayed();
              return;
            }
            if (v.value("choice").toString() == "save") {
              // Saved quietly, since the page closes right after. If the write fails or the user
              // declines to overwrite a change from elsewhere, the page stays open with its edits.
              saveDoc(true, [this](bool saved) {
                if (!saved) {
                  emit stayed();
                  return;
                }
                dirty_ = false;
                emit closeNow();
              });
              return;
            }
            // Discarded: what is stored stays as it was last saved.
            dirty_ = false;
            emit closeNow();
          });
}

}  // namespace korvane::ui
