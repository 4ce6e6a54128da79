// The projects page, the state the project page computes once per change and
// shares with its tabs, and the page frame: title, tabs, deleting, saving.
#include "ui/projects/projects.h"

#include <QFile>
#include <QFileInfo>
#include <QQmlEngine>
#include <algorithm>
#include <exception>

#include "core/src/base/de_format.h"
#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "core/src/boq/gaeb.h"
#include "core/src/files/xml_read.h"
#include "core/src/measure/counting.h"
#include "core/src/measure/formula.h"
#include "core/src/sales/books.h"
#include "data/src/error_log.h"
#include "data/src/store.h"
#include "mervask/src/api/database.h"
#include "mervask/src/api/store.h"
#include "ui/common/common.h"
#include "ui/common/qstr.h"
#include "ui/common/screen_hooks.h"
#include "ui/common/store_call.h"
#include "ui/shell/shell.h"
#include "ui/startup/startup.h"

namespace korvane::ui {
namespace {

// Looks at the type alone. Drafts, finished and cancelled invoices all pass, so the caller adds
// its own tests of status and finalisation.
bool isProgress(const SalesDoc& d) {
  return d.type == DocType::partialInvoice || d.type == DocType::finalInvoice;
}

// Every measurement counts up to this day.
const LocalDateTime& allTime() {
  static const LocalDateTime kEnd(Date{9999, 1, 1});
  return kEnd;
}

}  // namespace

// ---- rules ----

bool countedInvoice(const SalesDoc& d) {
  // Both halves of a cancelled pair drop out: the invoice by its status, the document that cancels
  // it by its cancelsId. With an invoice of 1000, the pair therefore adds 0 to a total, not −1000.
  return d.isFinal() && isInvoiceLike(d.type) && d.status != DocStatus::cancelled && !d.cancelsId;
}

// Filters with countedInvoice itself, so callers may pass unfiltered lists. Credit notes and
// cancellations are subtracted: payables of 1190 for an invoice and 190 for a credit note give
// 1000. An empty list gives the default Decimal, the same value the projects page uses for a
// project without invoices.
Decimal billedGross(const Books& books, const std::vector<const SalesDoc*>& documents) {
  Decimal sum;
  for (const SalesDoc* d : documents) {
    if (!countedInvoice(*d)) continue;
    const bool negative = d->type == DocType::creditNote || d->type == DocType::cancellation;
    const Decimal payable = books.payableOf(*d);
    sum += negative ? -payable : payable;
  }
  return sum;
}

// Parts without content are left out together with their separator. Number 24-007, no client, 34
// positions and phase 83 give "24-007 · kein Auftraggeber · 34 Pos. · X83"; an empty number and
// phase 0 leave "kein Auftraggeber · 34 Pos.".
std::string projectSubtitle(const Project& p, const ContactRecord* client) {
  std::vector<std::string> parts;
  if (!p.number.empty()) parts.push_back(p.number);
  parts.push_back(client ? client->name : "kein Auftraggeber");
  parts.push_back(std::to_string(p.positions.size()) + " Pos.");
  if (p.gaebPhase > 0) parts.push_back("X" + std::to_string(p.gaebPhase));
  std::string out;
  for (const std::string& s : parts) out += (out.empty() ? "" : " · ") + s;
  return out;
}

// Empty when the database, the record store or the record is absent. Callers read that
// differently: the projects page then computes the contract anew every time, while ProjectWatch
// takes empty twice in a row as no change of the record.
std::optional<std::int64_t> storedRevision(const Store& store, const std::string& storeName,
                                           const std::string& key) {
  const Store::Database& db = store.database();
  mervask::MervaskStore* records = db ? db->findStore(storeName) : nullptr;
  if (!records) return std::nullopt;
  mervask::RecordPtr r = records->txnGetImmutableRecordSync(0, mervask::Key(key));
  if (!r) return std::nullopt;
  return r->revision;
}

// Must use the same lowerText as ProjectPageModel::setSearchText, or the plain find in
// PositionListPart::rebuild would miss matches. The space between the two fields lets one search
// run from the end of the oz into the short text.
std::string positionHaystack(const ProjectPosition& p) {
  return lowerText(p.oz + " " + p.shortText);
}

// Takes the lowest free number, so gaps are filled: with NA01.0010 and NA03.0010 present the
// result is NA02.0010. Two digits are only the minimum width; after 99 comes NA100.0010. The loop
// ends because the set of taken values is finite.
std::string nextAddendumOz(const Project& project) {
  std::unordered_set<std::string> taken;
  for (const ProjectPosition& p : project.positions) taken.insert(p.oz);
  for (int n = 1;; ++n) {
    char oz[32];
    std::snprintf(oz, sizeof oz, "NA%02d.0010", n);
    if (!taken.contains(oz)) return oz;
  }
}

// The limits themselves do not warn: 10 % and −10 % pass, 10.01 % and −10.01 % warn. Without a
// deviation or with a zero quantity there is no warning.
bool deviationWarning(const PositionStatus& s) {
  const std::optional<Decimal> d = s.deviationPercent();
  return d && !s.quantity.isZero() && (*d > Decimal(10) || *d < Decimal(-10));
}

// Empty under the same conditions that rule out a warning, so a position that warns also has a
// text to show. The plus is added for positive values only; zero gets no sign.
std::string deviationText(const PositionStatus& s) {
  const std::optional<Decimal> d = s.deviationPercent();
  if (!d || s.quantity.isZero()) return "";
  return (d->sign() > 0 ? "+" : "") + qtyDe(*d) + " %";
}

// Evaluates the formula a second time just to learn why it fails. Only the two complaints about
// size and nesting replace `message`; any other failure, and a formula that evaluates after all,
// returns `message` unchanged.
std::string unreadableFormulaMessage(std::string_view formula, std::string_view message) {
  try {
    MeasureFormula::evaluate(formula);
  } catch (const FormatError& e) {
    const std::string why = e.what();
    // Compared word for word with the text the evaluator throws. If the wording changes there,
    // these cases silently fall back to the general message.
    if (why == "Ausdruck zu lang" || why == "Ausdruck zu tief verschachtelt") return why;
  } catch (const std::exception&) {
  }
  return std::string(message);
}

// ---- the state of a project ----

std::shared_ptr<const ProjectState> computeProjectState(Store& store, const Project& stored) {
  // Built as a mutable object and handed out as const, so the tabs can share one result without
  // changing it. Lists of other records are kept as ids or indexes where possible, because the
  // firm's document list can change while the state is still held.
  auto shared = std::make_shared<ProjectState>();
  ProjectState& s = *shared;
  // The state owns a copy of the project, and everything below reads that copy through `p`.
  // Results that refer to the project thus stay valid as long as the state lives, whatever happens
  // to the stored record.
  s.project = stored;
  const Project& p = s.project;
  Books& books = store.books();
  const SalesDocs& docs = books.documents();

  // The documents only add the earlier partial invoices, which neither the
  // contract total nor the statuses read.
  s.lv = books.lvOf(p, {});
  s.statuses = s.lv.statusAt(allTime());
  s.contractTotal = s.lv.contractTotal();
  for (const PositionStatus& st : s.statuses) s.measuredTotal += st.measuredAmount();

  {
    SheetReports reports(books, p, docs);
    s.billing = reports.billing();
    // Null when there is no such invoice, in which case the number keeps its default. The number
    // has to be copied before the pointers are cleared below.
    if (s.billing.latestInvoice) s.latestInvoiceNumber = s.billing.latestInvoice->displayNumber();
    if (s.billing.reviewedInvoice)
      s.reviewedInvoiceNumber = s.billing.reviewedInvoice->displayNumber();
    // The invoices are read now; the list they point into changes later.
    s.billing.latestInvoice = s.billing.reviewedInvoice = nullptr;
    for (const MeasurementSheet& sheet : p.sheets) {
      const SheetReport r = reports.report(sheet);
      s.sheets[sheet.id] = {.state = r.state,
                            .lineCount = r.lineCount(),
                            .netAmount = r.netAmount(),
                            .warnings = r.hasWarnings()};
    }
  }
  for (const MeasurementSheet* sheet : MeasurementSheets::billableSheets(p, docs))
    s.billableSheetIds.push_back(sheet->id);
  for (const SheetGroup& g : MeasurementSheets::sheetGroups(p, docs)) {
    SheetGroupInfo info{.label = g.title};
    // A group without an invoice keeps only its label and sheets. Number and status are judged
    // separately: a missing number shows "(Entwurf)", while the status text depends on whether the
    // invoice is final.
    if (g.invoice) {
      info.docId = g.invoice->id;
      info.number = g.invoice->number ? *g.invoice->number : "(Entwurf)";
      info.date = dateDe(g.invoice->date);
      info.statusText = g.invoice->isFinal() ? std::string(label(g.invoice->status)) : "Entwurf";
    }
    // A copy, because the group is const in this loop and its order is about to change.
    std::vector<const MeasurementSheet*> sheets = g.sheets;
    // AB-1000 above AB-999: numbers compared by the value of their digits.
    std::stable_sort(sheets.begin(), sheets.end(), [](const auto* a, const auto* b) {
      // Greater than 0 sorts downwards: AB-9, AB-10, AB-2 becomes AB-10, AB-9, AB-2. Sheets whose
      // numbers compare equal keep the order of the group.
      return compareNatural(a->number, b->number) > 0;
    });
    for (const MeasurementSheet* sheet : sheets) info.sheetIds.push_back(sheet->id);
    s.sheetGroups.push_back(std::move(info));
  }

  std::vector<const SalesDoc*> own;  // in the order of the firm's list
  for (const SalesDoc& d : docs)
    if (d.projectId == p.id) own.push_back(&d);
  // Two orders are needed: the tiles are listed by date, while the deadlines get `own` in the
  // firm's order. The stable sort keeps documents of the same day in that order too.
  std::vector<const SalesDoc*> byDate = own;
  std::stable_sort(byDate.begin(), byDate.end(),
                   [](const SalesDoc* a, const SalesDoc* b) { return a->date < b->date; });
  // Read once, so that all tiles and the deadlines are judged at the same moment, even around
  // midnight.
  const LocalDateTime now = LocalDateTime::now();
  for (const SalesDoc* d : byDate) {
    s.documents.push_back({.id = d->id,
                           .type = d->type,
                           .status = d->status,
                           .finalised = d->isFinal(),
                           .tile = docTileTexts(*d, books, now)});
    if (countedInvoice(*d) && d->type == DocType::finalInvoice) s.finalInvoiceCounted = true;
    // A cancelled document that was never finalised still sets this flag; progressDraft below
    // leaves cancelled ones out.
    if (isInvoiceLike(d->type) && !d->isFinal()) s.invoiceDraft = true;
    if (isProgress(*d) && !d->isFinal() && d->status != DocStatus::cancelled)
      s.progressDraft = true;
    // Collected from invoices in every status, drafts included. Lines that are not items or carry
    // no oz add nothing.
    if (isInvoiceLike(d->type))
      for (const DocLine& l : d->lines)
        if (l.kind == LineKind::item && !l.oz.empty()) s.invoicedOz.insert(l.oz);
  }

  CountingRecords counts(p);
  s.recordCount = static_cast<int>(p.measurements.size());
  for (std::size_t i = 0; i < p.measurements.size(); ++i) {
    const MeasurementRecord& m = p.measurements[i];
    if (counts(m))
      s.anyCounting = true;
    else
      ++s.draftRecordCount;
    // Holds indexes into p.measurements, for counting and draft records alike. They stay right
    // because the state's copy of the project is not changed afterwards.
    s.recordsByOz[m.oz].push_back(i);
  }
  s.haystacks.reserve(p.positions.size());
  for (std::size_t i = 0; i < p.positions.size(); ++i) {
    // One entry per position in the same order, so an index found in the haystacks is also the
    // index of the position. PositionListPart::rebuild relies on this.
    s.haystacks.push_back(positionHaystack(p.positions[i]));
    // With a duplicate oz the first position wins: for indexes 3 and 7 the map keeps 3.
    s.positionByOz.try_emplace(p.positions[i].oz, i);
  }
  s.deadlines = vobDeadlines(books, p, own, now);
  return shared;
}

// Tells whether a computed state is out of date, cheapest tests first: the project's revision,
// then the identity and revision of the books, and only then the documents changed since. When in
// doubt it answers true, which costs a recomputation but never leaves old figures on the page.
bool ProjectWatch::changed(const Store& store, const std::string& projectId) {
  if (!seen_ || storedRevision(store, "projects", projectId) != revision_) return true;
  // books() builds the books on first use; they exist once a state was computed.
  const Books& books = const_cast<Store&>(store).books();
  // Another books object makes the remembered epoch and revision meaningless. The kept pointer is
  // only compared here, not followed.
  if (&books != books_) return true;
  if (books.documentsEpoch() == epoch_ && books.documentsRevision() == docsRevision_) return false;
  const std::optional<Books::Upserts> upserts = books.upsertsSince(epoch_, docsRevision_);
  // Without a list of changes it cannot be told whose documents moved, so the state counts as
  // outdated.
  if (!upserts) return true;
  for (std::size_t position : upserts->positions) {
    const SalesDoc& d = books.documents()[position];
    // Both tests are needed. The project id finds documents that are new to this project; the
    // remembered ids find those that were shown here and have since been moved to another project.
    if (d.projectId == projectId || docIds_.contains(d.id)) return true;
  }
  // Only other documents changed: what was computed still holds.
  epoch_ = books.documentsEpoch();
  // Moving the marks forward makes the next check look only at later changes instead of going
  // through these again.
  docsRevision_ = books.documentsRevision();
  return false;
}

// Call it right after computing, with the state just made, so the marks describe what that state
// was built from. A null state leaves no document ids, but the revisions are still noted, so a
// project that appears later is noticed.
void ProjectWatch::took(const Store& store, const std::string& projectId,
                        const ProjectState* state) {
  seen_ = true;
  revision_ = storedRevision(store, "projects", projectId);
  const Books& books = const_cast<Store&>(store).books();
  books_ = &books;
  epoch_ = books.documentsEpoch();
  docsRevision_ = books.documentsRevision();
  docIds_.clear();
  if (state)
    for (const ProjectDoc& d : state->documents) docIds_.insert(d.id);
}

// ---- the projects page ----

ProjectsPageModel::ProjectsPageModel(QObject* parent) : QAbstractListModel(parent) {}

// Until here the setters only store their values; the list is built once all properties have been
// set.
void ProjectsPageModel::componentComplete() {
  complete_ = true;
  rebuild();
}

// Null without a context or while the context has no store. The methods below test it first, and a
// non-null result also proves that context_ can be used.
Store* ProjectsPageModel::store() const { return context_ ? context_->store() : nullptr; }

void ProjectsPageModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) {
    connect(context_, &StoreContext::changed, this, &ProjectsPageModel::rebuild);
    // Cached contract texts are keyed by project id and revision. Another store could hold the
    // same id at the same revision, so the cache must be emptied before rebuilding.
    connect(context_, &StoreContext::storeChanged, this, [this] {
      contracts_.clear();
      rebuild();
    });
  }
  emit storeContextChanged();
  if (complete_) rebuild();
}

bool ProjectsPageModel::canWrite() const {
  return store() ? store()->can(Permission::projectsWrite) : false;
}

// Builds all rows anew but takes the contract text from a cache as long as the project's revision
// stands. The billed amount is not cached, since an invoice can change without the project record
// changing. Without a store the reset still runs and leaves an empty list.
void ProjectsPageModel::rebuild() {
  beginResetModel();
  rows_.clear();
  if (Store* s = store()) {
    const Books& books = s->books();
    // Grouped in one pass, so the documents are not searched again for every project.
    std::unordered_map<std::string, std::vector<const SalesDoc*>> billed;
    for (const SalesDoc& d : books.documents())
      if (d.projectId && countedInvoice(d)) billed[*d.projectId].push_back(&d);
    std::unordered_set<std::string> present;
    rows_.reserve(s->projects.size());
    for (const Project& p : s->projects) {
      present.insert(p.id);
      // Creates an empty entry for a project seen for the first time; its empty text then forces
      // the computation below.
      Cached& cached = contracts_[p.id];
      const std::optional<std::int64_t> revision = storedRevision(*s, "projects", p.id);
      if (!revision || revision != cached.revision || cached.contract.isEmpty()) {
        cached.revision = revision;
        // The documents only add earlier invoices, which the contract total does not read.
        cached.contract = qstr("Auftrag " + eur(books.lvOf(p, {}).contractTotal()));
      }
      auto it = billed.find(p.id);
      const Decimal gross = it == billed.end() ? Decimal() : billedGross(books, it->second);
      rows_.push_back({.id = p.id,
                       .createdAt = p.createdAt,
                       .title = qstr(p.name),
                       .subtitle = qstr(projectSubtitle(p, s->contact(p.contactId))),
                       .contract = cached.contract,
                       .billed = qstr("abgerechnet " + eur(gross) + " brutto")});
    }
    // Entries of projects that no longer exist are dropped, or the cache would keep growing.
    std::erase_if(contracts_, [&](const auto& e) { return !present.contains(e.first); });
    // Newest first; projects created at the same moment keep the order of the store.
    std::stable_sort(rows_.begin(), rows_.end(), [](const ProjectRow& a, const ProjectRow& b) {
      return b.createdAt < a.createdAt;
    });
  }
  endResetModel();
  emit changed();
}

int ProjectsPageModel::rowCount(const QModelIndex& parent) const {
  // The list is flat, so rows have no children.
  return parent.isValid() ? 0 : count();
}

QVariant ProjectsPageModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count()) return {};
  const ProjectRow& r = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case ProjectIdRole:
      return qstr(r.id);
    case TitleRole:
      return r.title;
    case SubtitleRole:
      return r.subtitle;
    case ContractRole:
      return r.contract;
    case BilledRole:
      return r.billed;
    default:
      return {};
  }
}

QHash<int, QByteArray> ProjectsPageModel::roleNames() const {
  return {{ProjectIdRole, "projectId"},
          {TitleRole, "title"},
          {SubtitleRole, "subtitle"},
          {ContractRole, "contract"},
          {BilledRole, "billed"}};
}

// Returns the id of the saved project; an empty string means there was no store or the save was
// refused.
QString ProjectsPageModel::createEmpty() {
  Store* s = store();
  if (!s) return {};
  Project p;
  p.name = "Neues Projekt";
  p.taxKey = s->company().defaultTaxKey;
  if (!storeCall(context_, [&] { s->saveProject(p, "angelegt"); })) return {};
  return qstr(p.id);
}

QString ProjectsPageModel::importGaeb(const QUrl& url) {
  if (!store()) return {};
  const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
  QFile file(path);
  const QString name = QFileInfo(path).fileName();
  // A file that big is no bill of quantities; it is not even read.
  if (QFileInfo(path).size() > kMaxGaebBytes) {
    context_->toast("GAEB-Datei ist größer als 100 MB.", true);
    return {};
  }
  if (!file.open(QIODevice::ReadOnly)) {
    context_->toast("Datei kann nicht gelesen werden: " + file.errorString(), true);
    return {};
  }
  const QByteArray bytes = file.readAll();
  // The view borrows from `bytes`, which lives until the call has returned.
  return importGaebBytes(
      std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
      name.toStdString());
}

// Nothing is stored until both the parsing and the conversion into a project have succeeded, so a
// file that fails leaves only a message. The return value is the new project's id, or empty on
// failure.
QString ProjectsPageModel::importGaebBytes(std::string_view bytes, const std::string& fileName) {
  Store* s = store();
  if (!s) return {};
  // Repeated here because this method can be called with bytes that did not pass through
  // importGaeb. Exactly kMaxGaebBytes is still accepted.
  if (static_cast<std::int64_t>(bytes.size()) > kMaxGaebBytes) {
    context_->toast("GAEB-Datei ist größer als 100 MB.", true);
    return {};
  }
  // Said as such, not as what an XML reader makes of no bytes.
  if (bytes.empty()) {
    context_->toast(qstr("Die GAEB-Datei " + fileName + " ist leer."), true);
    return {};
  }
  GaebBoq boq;
  Project p;
  try {
    boq = GaebImporter::parse(bytes);
    p = Books::projectFromGaeb(boq, fileName);
  } catch (const xml::ParseError& e) {
    // The XML reader's English words help a developer, not the user.
    ErrorLog::record("GAEB-Import", fileName + ": " + e.readerText());
    context_->toast(qstr(e.what()), true);
    return {};
  } catch (const FormatError& e) {
    context_->toast(qstr(e.what()), true);
    return {};
  } catch (const std::exception& e) {
    // A file that breaks the reader in another way is still the user's file, not our fault.
    reportUnexpected(e);
    context_->toast(qstr("GAEB-Datei nicht lesbar: " + std::string(e.what())), true);
    return {};
  }
  p.taxKey = s->company().defaultTaxKey;
  if (!storeCall(context_, [&] { s->saveProject(p, "aus GAEB importiert (" + fileName + ")"); }))
    return {};
  // The project stays without its file when this fails; the bid export then says so.
  storeCall(context_, [&] { s->saveProjectFile(p.id, bytes); });
  std::string notice = counted(boq.items.size(), "Position", "Positionen") + " importiert";
  if (!boq.warnings.empty()) notice += ", " + counted(boq.warnings.size(), "Hinweis", "Hinweise");
  // The notes themselves behind "Details": the notice stays until it is closed.
  context_->toast(qstr(notice), false, qstr(joinedText(boq.warnings, "\n")));
  return qstr(p.id);
}

// ---- the project page ----

ProjectPageModel::ProjectPageModel(QObject* parent) : QObject(parent) {
  saveTimer_.setSingleShot(true);
  // Starting the timer again restarts the delay, so the save comes kSaveDelayMs after the last
  // edit, not after the first.
  saveTimer_.setInterval(kSaveDelayMs);
  connect(&saveTimer_, &QTimer::timeout, this, &ProjectPageModel::commitEdits);
}

ProjectPageModel::~ProjectPageModel() {
  // What was typed last is not lost with the page.
  if (pending_ && context_ && context_->store()) commitEdits();
}

void ProjectPageModel::componentComplete() {
  complete_ = true;
  recompute();
}

Store* ProjectPageModel::store() const { return context_ ? context_->store() : nullptr; }

void ProjectPageModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) {
    // An ordinary change goes through refresh, which may find nothing to do. A change of store
    // recomputes without asking the watch, whose marks belong to the former store.
    connect(context_, &StoreContext::changed, this, &ProjectPageModel::refresh);
    connect(context_, &StoreContext::storeChanged, this, &ProjectPageModel::recompute);
  }
  emit storeContextChanged();
  if (complete_) recompute();
}

void ProjectPageModel::setProjectId(const QString& id) {
  if (id.toStdString() == projectId_) return;
  projectId_ = id.toStdString();
  emit storeContextChanged();
  if (complete_) recompute();
}

void ProjectPageModel::setPage(QQuickItem* page) {
  if (page == page_) return;
  page_ = page;
  emit storeContextChanged();
}

QString ProjectPageModel::title() const { return state_ ? qstr(state_->project.name) : QString(); }

bool ProjectPageModel::canWrite() const {
  return store() ? store()->can(Permission::projectsWrite) : false;
}

// Does not recompute the state: the parts only filter the haystacks it already holds.
void ProjectPageModel::setSearchText(const QString& text) {
  if (text.toStdString() == search_) return;
  search_ = text.toStdString();
  lowerSearch_ = lowerText(search_);
  emit searchChanged();
}

// The first three tabs are fixed and the optional ones come after them, so the positions of the
// first three do not depend on the hooks. A hook with an empty source adds no tab.
QVariantList ProjectPageModel::tabs() const {
  QVariantList out{QVariantMap{{"label", "Leistungsverzeichnis"}, {"source", ""}},
                   QVariantMap{{"label", "Aufmaß"}, {"source", ""}},
                   QVariantMap{{"label", "Abrechnung"}, {"source", ""}}};
  const ScreenHooks& hooks = screenHooks();
  if (!hooks.mpelTab.isEmpty()) out << QVariantMap{{"label", "MPEL"}, {"source", hooks.mpelTab}};
  if (!hooks.projectHoursTab.isEmpty())
    out << QVariantMap{{"label", "Stunden und Kalkulation"}, {"source", hooks.projectHoursTab}};
  return out;
}

void ProjectPageModel::refresh() {
  Store* s = store();
  if (s && watch_.changed(*s, projectId_)) recompute();
}

// The state is computed before the watch takes its marks, and revision_ is raised before the
// signal, so handlers already see the new state and number. Parts still holding the former state
// through its shared pointer are not disturbed.
void ProjectPageModel::recompute() {
  Store* s = store();
  const Project* p = s ? s->project(projectId_) : nullptr;
  state_ = p ? computeProjectState(*s, *p) : nullptr;
  if (s)
    watch_.took(*s, projectId_, state_.get());
  else
    watch_.forget();
  ++revision_;
  emit changed();
}

void ProjectPageModel::toast(const std::string& text, bool error) const {
  if (context_) context_->toast(qstr(text), error);
}

// Gathers quick edits of one field into a single save. An edit with the same key replaces the
// waiting one, so each must carry the whole new value: "1", "12", "125" typed within the delay
// save once, with 125. A different key first saves what is waiting, so neither is lost.
void ProjectPageModel::editLater(const std::string& key, std::function<void(Project&)> edit,
                                 const std::string& action) {
  if (pending_ && pending_->key != key) commitEdits();
  pending_ = Pending{.key = key, .edit = std::move(edit), .action = action};
  saveTimer_.start();
}

void ProjectPageModel::commitEdits() {
  saveTimer_.stop();
  if (!pending_) return;
  Pending p = std::move(*pending_);
  // Has to be cleared before save, which itself calls commitEdits while something is pending;
  // otherwise the two would call each other without end.
  pending_.reset();
  save(p.edit, p.action);
}

bool ProjectPageModel::save(const std::function<void(Project&)>& edit, const std::string& action) {
  // Comes before the stored project is read. A copy taken earlier would lack the waiting edit and
  // write the old value back over it.
  if (pending_) commitEdits();
  Store* s = store();
  const Project* stored = s ? s->project(projectId_) : nullptr;
  if (!stored) return false;
  // The cached record stays as stored; a refusal leaves nothing behind.
  Project copy = *stored;
  edit(copy);
  return storeCall(context_, [&] { s->saveProject(copy, action); });
}

// Only puts the question; the deletion runs in the handler once answer() brings the reply with the
// same id.
void ProjectPageModel::askDelete() {
  if (!state_) return;
  const std::string name = state_->project.name;
  const Question q = asker_.ask("confirm",
                                {{"title", "Projekt löschen?"},
                                 {"message", qstr(name + " mit LV und Aufmaß löschen?")},
                                 {"ok", "Löschen"},
                                 {"danger", true}},
                                [this](bool confirmed, const QVariantMap&) {
                                  // Store and project are looked up again because either may have
                                  // gone while the question was open.
                                  Store* s = store();
                                  const Project* p = s ? s->project(projectId_) : nullptr;
                                  if (!confirmed || !p) return;
                                  pending_.reset();
                                  saveTimer_.stop();
                                  // A copy, since `p` points at the very record the store is about
                                  // to remove.
                                  const Project gone = *p;
                                  if (storeCall(context_, [&] { s->deleteProject(gone); }))
                                    emit closed();
                                });
  emit ask(q.id, q.kind, q.content);
}

void ProjectPageModel::answer(int id, bool confirmed) {
  // When take() gives no handler for the id, the answer is ignored.
  if (Asker::Resume resume = asker_.take(id)) resume(confirmed, {});
}

// ---- parts of the page ----

void ProjectPart::setProject(ProjectPageModel* page) {
  if (page == page_) return;
  if (page_) disconnect(page_, nullptr, this, nullptr);
  page_ = page;
  if (page_) {
    connect(page_, &ProjectPageModel::changed, this, [this] { rebuild(); });
    connect(page_, &ProjectPageModel::searchChanged, this, [this] { searchChanged(); });
  }
  emit projectChanged();
  // Runs before rebuild, so a part can prepare for the new page before its content is made. Both
  // also run for a null page.
  attached();
  rebuild();
}

// Keeps indexes of the matching positions, not the positions. An empty search shows all of them;
// without a state the list is empty.
void PositionListPart::rebuild() {
  std::vector<std::size_t> next;
  if (const ProjectState* s = state()) {
    const std::string& search = page_->lowerSearch();
    for (std::size_t i = 0; i < s->haystacks.size(); ++i)
      if (search.empty() || s->haystacks[i].find(search) != std::string::npos) next.push_back(i);
  }
  // When the same rows stay, only their data is announced, so the view need not be reset and can
  // keep its place. The texts behind unchanged indexes may still differ. An empty list takes the
  // reset path, as it has no first and last row to name.
  if (next == shown_ && !shown_.empty()) {
    emit dataChanged(index(0), index(static_cast<int>(shown_.size()) - 1));
  } else {
    beginResetModel();
    shown_ = std::move(next);
    endResetModel();
  }
  emit changed();
}

QVariantMap fact(std::string_view label, std::string_view value) {
  return {{"label", qstr(label)}, {"value", qstr(value)}};
}

// ---- pages from C++ ----

QQuickItem* shellOf(QQuickItem* item) {
  if (!item) return nullptr;
  // The last argument creates the attached object if the item has none yet.
  auto* scope = qobject_cast<ShellScope*>(qmlAttachedPropertiesObject<ShellScope>(item, true));
  return scope ? scope->shell() : nullptr;
}

// False as well when there is no shell or the call to its "holds" function fails.
bool onPageStack(QQuickItem* page) {
  QQuickItem* shell = shellOf(page);
  QVariant held;
  return shell &&
         QMetaObject::invokeMethod(shell, "holds", Q_RETURN_ARG(QVariant, held),
                                   Q_ARG(QVariant, QVariant::fromValue(page))) &&
         held.toBool();
}

QQuickItem* openDocPage(QQuickItem* context, const std::string& docId) {
  QQuickItem* shell = shellOf(context);
  if (!shell) return nullptr;
  // Functions written in QML take and return QVariant, hence the wrapping. If the call fails, this
  // stays empty and the result is null, just as without a shell.
  QVariant page;
  QMetaObject::invokeMethod(shell, "openDoc", Q_RETURN_ARG(QVariant, page),
                            Q_ARG(QVariant, qstr(docId)), Q_ARG(QVariant, QVariant()));
  return page.value<QQuickItem*>();
}

}  // namespace korvane::ui
