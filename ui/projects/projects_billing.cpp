// The tab "Abrechnung": the commercial state of the project, the documents
// made from it (offer, bid, partial and final invoice) and the project's
// documents with the client's audit notes.
#include <algorithm>
#include <exception>
#include <map>

#include "core/src/base/de_format.h"
#include "core/src/base/errors.h"
#include "core/src/boq/gaeb_export.h"
#include "core/src/sales/books.h"
#include "data/src/store.h"
#include "ui/common/qstr.h"
#include "ui/common/store_call.h"
#include "ui/documents/documents.h"
#include "ui/documents/review.h"
#include "ui/projects/measurement_ui.h"
#include "ui/projects/projects.h"

namespace korvane::ui {
namespace {

// Drafts, offers and cancelled invoices take no audit note: the list offers one just where this
// holds, through ReviewableRole. The two invoice types are named one by one, so a new invoice type
// has to be added here by hand.
bool reviewable(const ProjectDoc& d) {
  return (d.type == DocType::partialInvoice || d.type == DocType::finalInvoice) && d.finalised &&
         d.status != DocStatus::cancelled;
}

// What billSheets says of a second draft, for the invoice without sheets too.
constexpr const char* kDraftExists =
    "Für das Projekt gibt es bereits einen Rechnungsentwurf. Erst den Entwurf abschließen oder "
    "löschen.";

}  // namespace

// A null review and a review without lines mean different things: null is "not audited yet", while
// zero lines is an audit that accepted everything. A caller must therefore pass the pointer on as
// it is and not replace null by an empty review.
std::string reviewLabel(const InvoiceReview* review) {
  if (!review) return "Prüfvermerk erfassen";
  const std::size_t n = review->lines.size();
  if (n == 0) return "Geprüft: alles anerkannt";
  return "Geprüft: " + counted(n, "Abweichung", "Abweichungen");
}

BillingTabModel::BillingTabModel(QObject* parent) : ProjectPart(parent) {}

// The rows depend on the whole project state, so the list is reset and not patched row by row. The
// shared table is fed before changed() goes out, so that whoever reacts to the signal finds list
// and table on the same state.
void BillingTabModel::rebuild() {
  beginResetModel();
  endResetModel();
  feedTable();
  emit changed();
}

// Feeds the table at once, as the state may already be there and the next rebuild() may come much
// later. Before there is a state, feedTable() returns early and rebuild() makes up for it.
void BillingTabModel::share(PositionBillingModel* table) {
  table_ = table;
  feedTable();
}

// Needs the table, the page and a state, which may arrive in any order; until all three are there
// the call does nothing. Both share() and rebuild() come through here.
void BillingTabModel::feedTable() {
  if (!table_ || !page_ || !page_->state()) return;
  const std::shared_ptr<const ProjectState> s = page_->sharedState();
  // The other arguments are parts of *s. The shared pointer goes with them, so the table can hold
  // the state they belong to even after the page has moved on to a newer one.
  table_->useState(s, s->billing, s->latestInvoiceNumber, s->reviewedInvoiceNumber);
}

// Net and gross figures stand side by side here: contract and measured work are net, billed and
// paid are gross. Compare or subtract only within one kind, as "open" does: 1190 billed less 1000
// paid leaves 190.
QVariantList BillingTabModel::facts() const {
  const ProjectState* s = state();
  if (!s) return {};
  const ProjectBillingState& b = s->billing;
  // The key gives an entry a fixed name. Labels are no substitute, since those of "approved" and
  // "cut" change with the invoice number and the count of cut positions.
  auto f = [](const char* key, std::string label, const Decimal& value) {
    QVariantMap m = fact(label, eur(value));
    m["key"] = key;
    return m;
  };
  QVariantList out{f("contract", "Auftragssumme netto", s->contractTotal),
                   f("measured", "Leistung lt. Aufmaß netto", s->measuredTotal),
                   f("billed", "abgerechnet brutto", b.invoicedGross),
                   f("paid", "bezahlt", b.paidTotal),
                   f("open", "offen", b.invoicedGross - b.paidTotal)};
  // Without an audited invoice the two audit figures are left out, not shown as 0, which would
  // read as "nothing approved".
  if (!s->reviewedInvoiceNumber.empty()) {
    out << f("approved", "anerkannt netto (lt. " + s->reviewedInvoiceNumber + ")", b.approved());
    out << f("cut", "gekürzt netto (" + std::to_string(b.cutCount()) + " Pos.)", b.cut());
  }
  return out;
}

// The first hint explains why nothing can be billed yet, and its wording depends on whether there
// are no measurements at all or just ones that do not count so far. The hint on drafts is
// independent of it, so both can appear together.
QStringList BillingTabModel::hints() const {
  const ProjectState* s = state();
  if (!s) return {};
  QStringList out;
  if (!s->anyCounting)
    out << (s->recordCount > 0
                ? "Die Aufmaßblätter sind noch im Entwurf. Erst nach der Freigabe zählen sie zur "
                  "Abrechnung."
                : "Abrechnung nach Aufmaß: zuerst im Reiter „Aufmaß“ Mengen erfassen.");
  if (s->invoiceDraft) out << "Hinweis: Entwürfe zählen erst nach dem Abschließen als Vorrechnung.";
  return out;
}

bool BillingTabModel::canWriteDocs() const {
  Store* s = page_ ? page_->store() : nullptr;
  return s && s->can(Permission::documentsWrite);
}

// Once a final invoice counts, nothing more may be billed; before that, at least one measurement
// must count. invoice() asks this again itself and does not rely on a disabled button.
bool BillingTabModel::invoicesEnabled() const {
  const ProjectState* s = state();
  return s && !s->finalInvoiceCounted && s->anyCounting;
}

int BillingTabModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : docCount();
}

QVariant BillingTabModel::data(const QModelIndex& index, int role) const {
  const ProjectState* s = state();
  // An invalid index covers negative rows too, so the cast to an unsigned index below cannot wrap
  // around.
  if (!s || !index.isValid() || index.row() >= docCount()) return {};
  const ProjectDoc& d = s->documents[static_cast<std::size_t>(index.row())];
  switch (role) {
    case DocIdRole:
      return qstr(d.id);
    case TitleRole:
      return qstr(d.tile.title);
    case SubtitleRole:
      return qstr(d.tile.subtitle);
    case StatusRole:
      return qstr(name(d.status));
    case OverdueRole:
      return d.tile.overdue;
    case ExpiredRole:
      return d.tile.expired;
    case AmountRole:
      return qstr(d.tile.amount);
    case OpenRole:
      return qstr(d.tile.open);
    case ReviewableRole:
      return reviewable(d);
    case ReviewLabelRole:
      return qstr(reviewLabel(s->project.reviewOf(d.id)));
    case ReviewedRole:
      return s->project.reviewOf(d.id) != nullptr;
    default:
      return {};
  }
}

// QML delegates bind to these names as text. A renamed entry still compiles here and shows up only
// as an undefined value at run time.
QHash<int, QByteArray> BillingTabModel::roleNames() const {
  return {{DocIdRole, "docId"},           {TitleRole, "title"},
          {SubtitleRole, "subtitle"},     {StatusRole, "status"},
          {OverdueRole, "overdue"},       {ExpiredRole, "expired"},
          {AmountRole, "amount"},         {OpenRole, "openText"},
          {ReviewableRole, "reviewable"}, {ReviewLabelRole, "reviewLabel"},
          {ReviewedRole, "reviewed"}};
}

// Builds the offer from the stored project, saves it and opens it, in that order: when saving
// fails, no page opens for a document that does not exist. An empty result means that no offer was
// made.
QString BillingTabModel::offer() {
  Store* s = page_ ? page_->store() : nullptr;
  const Project* p = s ? s->project(page_->projectId().toStdString()) : nullptr;
  if (!p) return {};
  SalesDoc doc = s->books().offerFromProject(*p, s->contact(p->contactId));
  const std::string action = "Angebot aus LV " + p->name;
  if (!storeCall(page_->context(), [&] { s->saveDoc(doc, action); })) return {};
  openDocPage(page_->page(), doc.id);
  return qstr(doc.id);
}

// Prepares the bid in memory and writes nothing to disk; the caller saves the bytes and reports
// back through x84Saved(). The list of unmatched OZ is cleared first, so that an attempt that
// stops early leaves no names of an earlier export behind.
QVariantMap BillingTabModel::x84() {
  unmatched_.clear();
  Store* s = page_ ? page_->store() : nullptr;
  const Project* p = s ? s->project(page_->projectId().toStdString()) : nullptr;
  if (!p) return {};
  const std::optional<std::string> file = s->projectFile(p->id);
  if (!file) {
    page_->toast("Keine GAEB-Datei im Projekt (nur bei importierten LVs)", true);
    return {};
  }
  // Positions priced at zero or below are left out, so the exporter gets no price for them instead
  // of a bid of 0.
  std::map<std::string, Decimal> prices;
  for (const ProjectPosition& x : p->positions)
    if (x.unitPrice.sign() > 0) prices[x.oz] = x.unitPrice;  // a later one of an OZ wins
  // Finds out whether the file is XML. Bytes of 128 and above are dropped, which also removes a
  // UTF-8 byte order mark: EF BB BF followed by "<?xml" leaves "<" in front. The cast matters
  // because a plain char may be signed, and such bytes would then be negative and pass the test.
  std::string head;
  for (char c : file->substr(0, 200))
    if (static_cast<unsigned char>(c) < 128) head += c;
  // A file that is empty or blank in its first 200 bytes gives npos and is refused like one of the
  // older formats.
  const std::size_t first = head.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos || head[first] != '<') {
    page_->toast(
        "X84 lässt sich nur aus einem XML-LV (X83) erzeugen. Dieses LV stammt aus GAEB "
        "2000/90: bitte Angebot als PDF abgeben oder beim Auftraggeber die X83 anfordern.",
        true);
    return {};
  }
  GaebBid bid;
  // The stored file may be damaged: its reader's message, nothing written.
  if (!storeCall(page_->context(), [&] { bid = GaebOfferExporter::export_(*file, prices); }))
    return {};
  unmatched_ = bid.unmatchedOz;
  const std::string base = fileNamePart(p->number.empty() ? p->name : p->number);
  // QByteArray makes its own copy from pointer and size, which is needed because bid ends with
  // this function.
  return {{"fileName", qstr(base + ".X84")},
          {"bytes", QByteArray(reinterpret_cast<const char*>(bid.bytes.data()),
                               static_cast<qsizetype>(bid.bytes.size()))},
          {"unpriced", qstr(GaebBid::unpricedNote(*p))}};
}

// Tells the user which priced OZ the tender does not know, and does so after saving, when the file
// really exists. A cancelled save stays silent.
void BillingTabModel::x84Saved(bool saved) {
  if (!saved || unmatched_.empty() || !page_) return;
  std::string list;
  for (const std::string& oz : unmatched_) list += (list.empty() ? "" : ", ") + oz;
  page_->toast("Nicht in der X84 (keine Position der Ausschreibung): " + list, true);
}

// There are two ways to an invoice. With billable sheets the dialog takes over and the result is
// empty although nothing went wrong; without them the measured quantities are billed directly and
// the id of the new draft comes back.
QString BillingTabModel::invoice(bool isFinal) {
  const ProjectState* st = state();
  Store* s = page_ ? page_->store() : nullptr;
  const Project* p = s ? s->project(page_->projectId().toStdString()) : nullptr;
  if (!st || !p || !invoicesEnabled()) return {};
  if (!st->billableSheetIds.empty()) {
    showSheetInvoiceDialog(page_->page(), page_->context(), p->id, isFinal);
    return {};
  }
  // A second draft would bill the same quantities again once both are finalised.
  const auto& docs = s->books().documents();
  // Finalised invoices do not block, as billProject() gets them among docs, and cancelled ones do
  // not either. Just an open draft of this project stops the call.
  if (std::any_of(docs.begin(), docs.end(), [&](const SalesDoc& d) {
        return d.projectId == p->id &&
               (d.type == DocType::partialInvoice || d.type == DocType::finalInvoice) &&
               !d.isFinal() && d.status != DocStatus::cancelled;
      })) {
    page_->toast(kDraftExists, true);
    return {};
  }
  SalesDoc doc;
  // Computing and saving share one storeCall, so a refusal by either ends here, before a page is
  // opened.
  if (!storeCall(page_->context(), [&] {
        doc = s->books().billProject(*p, s->contact(p->contactId), docs, {.isFinal = isFinal});
        s->saveDoc(doc, isFinal ? "Schlussrechnung aus Aufmaß" : "Abschlagsrechnung aus Aufmaß");
      }))
    return {};
  openDocPage(page_->page(), doc.id);
  return qstr(doc.id);
}

void BillingTabModel::openReview(const QString& docId) {
  QQuickItem* shell = page_ ? shellOf(page_->page()) : nullptr;
  if (!shell) return;
  QVariant page;
  // The shell's method is looked up by name at run time and takes and returns QVariant, as QML
  // functions do. Its name and its three arguments have to be kept in step with the QML side by
  // hand; the compiler does not check them.
  QMetaObject::invokeMethod(shell, "openReview", Q_RETURN_ARG(QVariant, page),
                            Q_ARG(QVariant, page_->projectId()), Q_ARG(QVariant, docId),
                            Q_ARG(QVariant, QVariant()));
}

}  // namespace korvane::ui
