// The document lists of the three groups: filter, search, sort, totals,
// rows and the CSV and PDF exports of what is shown.
#include <QTimer>
#include <algorithm>

#include "core/src/base/de_format.h"
#include "core/src/model/todos.h"
#include "core/src/render/render.h"
#include "core/src/sales/dunning.h"
#include "data/src/store.h"
#include "ui/common/controls.h"
#include "ui/common/dialogs.h"
#include "ui/common/qstr.h"
#include "ui/common/screen_hooks.h"
#include "ui/documents/documents.h"

namespace korvane::ui {
namespace {

// The entries must stand in the order of the DocGroup values, because docGroupInfo uses the value
// as an index. The first type of each group is also the one offered for a new document.
const std::array<DocGroupInfo, 3>& groups() {
  static const std::array<DocGroupInfo, 3> all{{
      {DocGroup::offers, "offers", "Angebote", {DocType::offer}},
      {DocGroup::orders,
       "orders",
       "Aufträge und Lieferscheine",
       {DocType::orderConfirmation, DocType::deliveryNote}},
      {DocGroup::invoices,
       "invoices",
       "Rechnungen",
       {DocType::invoice, DocType::partialInvoice, DocType::finalInvoice, DocType::creditNote,
        DocType::cancellation}},
  }};
  return all;
}

// Figures taken once on the application thread, for an export on a worker.
class FixedFigures : public DocFigures {
 public:
  // Copies each document and takes its figures in the same pass, so both vectors run in step: the
  // figures of docs_[i] are at figures_[i].
  FixedFigures(const DocFigures& books, const DocList& docs, const LocalDateTime& now) {
    docs_.reserve(docs.size());
    for (const SalesDoc* d : docs) {
      docs_.push_back(*d);
      figures_.push_back(
          {books.netOf(*d), books.grossOf(*d), books.openOf(*d), books.isOverdue(*d, now)});
    }
  }
  // The pointers lead into this object's own copies, so they are good only as long as it lives.
  // The figures may be asked for these documents and no others.
  DocList list() const {
    DocList out;
    for (const SalesDoc& d : docs_) out.push_back(&d);
    return out;
  }
  Decimal netOf(const SalesDoc& d) const override { return of(d).net; }
  Decimal grossOf(const SalesDoc& d) const override { return of(d).gross; }
  Decimal openOf(const SalesDoc& d) const override { return of(d).open; }
  // The time passed in is ignored; the answer was settled with the time given to the constructor.
  bool isOverdue(const SalesDoc& d, const LocalDateTime&) const override { return of(d).overdue; }

 private:
  struct Figures {
    Decimal net, gross, open;
    bool overdue = false;
  };
  // Finds the index from the document's address: the third one from list() lies two places after
  // the start, which gives 2. A document that is not an element of docs_, even an equal copy,
  // would give a meaningless index.
  const Figures& of(const SalesDoc& d) const {
    return figures_[static_cast<std::size_t>(&d - docs_.data())];
  }
  std::vector<SalesDoc> docs_;
  std::vector<Figures> figures_;
};

}  // namespace

const DocGroupInfo& docGroupInfo(DocGroup group) {
  return groups()[static_cast<std::size_t>(group)];
}

// An unknown name falls back to the invoices, so callers need not handle a failure.
DocGroup docGroupFromName(std::string_view name) {
  for (const auto& g : groups())
    if (g.name == name) return g.group;
  return DocGroup::invoices;
}

// Maps the destinations 1 to 3 to their groups; any other number belongs to no document list.
std::optional<DocGroup> docGroupOfDestination(int destination) {
  switch (destination) {
    case 1:
      return DocGroup::offers;
    case 2:
      return DocGroup::orders;
    case 3:
      return DocGroup::invoices;
    default:
      return std::nullopt;
  }
}

std::string totalsLine(std::size_t count, const DocTotals& totals) {
  std::string out = counted(count, "Beleg", "Belege");
  out += " · netto " + eur(totals.net) + " · brutto " + eur(totals.gross);
  // The open amount is named only when something is owed; zero or a negative sum leaves the part
  // out.
  if (totals.open.sign() > 0) out += " · offen " + eur(totals.open);
  return out;
}

// Gives the first and last day of the period, both belonging to it. The running month, quarter and
// year reach to their end, beyond today. An unknown name gives nullopt, which setPeriod takes as
// no limit.
std::optional<std::pair<Date, Date>> namedPeriod(std::string_view value, const Date& today) {
  const int y = today.year;
  if (value == "monat")
    return std::pair{Date{y, today.month, 1},
                     Date{y, today.month, Date::daysInMonth(y, today.month)}};
  if (value == "quartal") {
    // The whole-number division finds the quarter: for August (8 - 1) / 3 is 2, times 3 plus 1 is
    // 7, so the quarter starts in July and ends two months later in September.
    const int first = (today.month - 1) / 3 * 3 + 1;
    return std::pair{Date{y, first, 1}, Date{y, first + 2, Date::daysInMonth(y, first + 2)}};
  }
  if (value == "jahr") return std::pair{Date{y, 1, 1}, Date{y, 12, 31}};
  if (value == "vorjahr") return std::pair{Date{y - 1, 1, 1}, Date{y - 1, 12, 31}};
  return std::nullopt;
}

// The values are the same filter names for all groups, only the wording differs: what reads
// "Bezahlt" for invoices reads "Angenommen" elsewhere. Groups other than invoices have no chip for
// overdue.
std::vector<ActionEntry> statusChipsFor(DocGroup group) {
  if (group == DocGroup::invoices)
    return {{"all", "Alle"},           {"draft", "Entwürfe"}, {"open", "Offen"},
            {"overdue", "Überfällig"}, {"paid", "Bezahlt"},   {"cancelled", "Storniert"}};
  return {{"all", "Alle"},
          {"draft", "Entwürfe"},
          {"open", "Offen"},
          {"paid", "Angenommen"},
          {"cancelled", "Abgelehnt"}};
}

std::string docTileTitle(const SalesDoc& doc) {
  // A plain invoice goes without its type name; the other types need it to be told apart within a
  // group.
  return (doc.type == DocType::invoice ? "" : std::string(label(doc.type)) + " ") +
         doc.displayNumber() + " · " +
         (doc.buyerName.empty() ? std::string("(kein Empfänger)") : doc.buyerName.str());
}

std::string docTileAmount(const SalesDoc& doc, const Decimal& payable) {
  // A credit note or cancellation takes money back: listed with its minus, as the totals count it.
  const bool reversal = doc.type == DocType::creditNote || doc.type == DocType::cancellation;
  // A credit note with 119 payable is therefore listed as minus 119.
  return eur(reversal ? -payable : payable);
}

DocTileTexts docTileTexts(const SalesDoc& doc, const Books& books, const LocalDateTime& now) {
  DocTileTexts t;
  t.title = docTileTitle(doc);
  t.subtitle = dateDe(doc.date) + (doc.subject.empty() ? "" : " · " + doc.subject);
  const Decimal payable = books.payableOf(doc);
  const Decimal open = books.openOf(doc);
  t.amount = docTileAmount(doc, payable);
  // Shown for partly settled documents: 40 open of 100 is named, while 100 of 100 would only
  // repeat the amount and 0 says nothing.
  if (open.sign() > 0 && open != payable) t.open = "offen " + eur(open);
  t.expired = offerExpired(doc, now);
  t.overdue = books.isOverdue(doc, now);
  return t;
}

std::size_t dunningCount(const Books& books, const LocalDateTime& now) {
  return DunningBooks{books}.dunningCount(books.documents(), now);
}

// ---- ListFigures ----

ListFigures::ListFigures(const Books& books)
    : books_(books),
      epoch_(books.documentsEpoch()),
      revision_(books.documentsRevision()),
      smallBusiness_(books.company.smallBusiness),
      slots_(books.documents().size()) {}

ListFigures::ListFigures(const Books& books, ListFigures&& earlier)
    : books_(books),
      epoch_(books.documentsEpoch()),
      revision_(books.documentsRevision()),
      smallBusiness_(books.company.smallBusiness) {
  // Takes over what an earlier object already worked out, so that after a small change only the
  // documents concerned are calculated again.
  const std::size_t n = books.documents().size();
  // Stays empty when the earlier figures cannot be carried over: other books, a changed setting or
  // a list that has become shorter.
  std::optional<Books::Upserts> upserts;
  // The totals rest on the small-business setting.
  if (&earlier.books_ == &books && earlier.smallBusiness_ == smallBusiness_ &&
      earlier.slots_.size() <= n)
    upserts = books.upsertsSince(earlier.epoch_, earlier.revision_);
  // No usable list of changes, so all slots start blank and are filled as they are read.
  if (!upserts) {
    slots_.resize(n);
    return;
  }
  // With 100 earlier slots, 101 documents now and changes at positions 4 and 100, the resize adds
  // the last slot, the loop blanks both, and the other 99 keep their figures.
  slots_ = std::move(earlier.slots_);
  slots_.resize(n);
  // The slots hold indexes into this list, so slots, customers and their numbers have to move
  // together.
  customers_ = std::move(earlier.customers_);
  customerNumbers_ = std::move(earlier.customerNumbers_);
  for (std::size_t i : upserts->positions)
    if (i < n) slots_[i] = {};
}

std::optional<std::size_t> ListFigures::positionOf(const SalesDoc& doc) const {
  // The document last placed: its figures are mostly read one after
  // another. Noted per thread, as threads read the figures side by side; the
  // epoch and revision name one state of one list, which no other shares.
  struct Placed {
    std::uint64_t epoch = 0, revision = 0;
    const SalesDoc* doc = nullptr;
    std::optional<std::size_t> at;
  };
  // One note per thread, shared by all objects of this class on it; hence the epoch and revision
  // are compared as well as the address.
  thread_local Placed last;
  if (last.doc == &doc && last.epoch == epoch_ && last.revision == revision_) return last.at;
  std::optional<std::size_t> at = books_.documentPosition(doc);
  // A position beyond the slots has no place to keep figures, so it counts as not found.
  if (at && *at >= slots_.size()) at.reset();
  // A miss is noted too, which spares a second search for a document outside the list.
  last = {epoch_, revision_, &doc, at};
  return at;
}

// Fills all four amounts together, so a slot marked as taken never holds just some of them.
void ListFigures::take(Slot& s, const SalesDoc& doc) const {
  s.net = books_.netOf(doc);
  s.gross = books_.grossOf(doc);
  s.open = books_.openOf(doc);
  s.payable = books_.payableOf(doc);
  s.taken = true;
}

const ListFigures::Slot& ListFigures::slot(const SalesDoc& doc) const {
  const std::optional<std::size_t> position = positionOf(doc);
  // Documents outside the list share a single spare slot that is taken anew on each call. A
  // reference to it therefore holds only until the next such document is asked for.
  Slot& s = position ? slots_[*position] : other_;
  if (!s.taken || !position) take(s, doc);
  return s;
}

const ListFigures::Slot& ListFigures::slotAt(std::size_t position) const {
  // Beyond the slots the figures come through slot(), which uses the spare one.
  if (position >= slots_.size()) return slot(books_.documents()[position]);
  Slot& s = slots_[position];
  if (!s.taken) take(s, books_.documents()[position]);
  return s;
}

// A document in the list is shared without copying. One from outside is copied, as nothing here
// could keep it alive.
std::shared_ptr<const SalesDoc> ListFigures::copyOf(const SalesDoc& doc) const {
  const std::optional<std::size_t> position = positionOf(doc);
  if (!position) return std::make_shared<const SalesDoc>(doc);
  return books_.sharedDocument(*position);
}

void ListFigures::takeCustomers() const {
  const SalesDocs docs = books_.documents();
  std::string key;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    // Slots that kept their number from earlier figures are skipped, so a repeated call handles
    // only new or blanked ones.
    if (s.customer != kNoCustomer) continue;
    const SalesDoc& d = docs[i];
    // The id's length keeps every pair of id and buyer name apart.
    key.assign(d.contactId ? std::to_string(d.contactId->size()) + ":" + *d.contactId : "-");
    key += d.buyerName;
    // Offers the next free index as the number. If the key is known, its old number is kept and
    // the offer is dropped.
    auto [it, fresh] =
        customerNumbers_.try_emplace(key, static_cast<std::uint32_t>(customers_.size()));
    // Adding exactly when the number is new keeps each number equal to its index in the list.
    if (fresh) customers_.push_back({d.contactId, d.buyerName});
    s.customer = it->second;
  }
}

namespace {
bool dueBefore(const SalesDoc& doc, const LocalDateTime& now) {
  // Compared with the start of today, so a document due today is not late until tomorrow.
  return doc.dueDate && *doc.dueDate < LocalDateTime(now.date());
}
}  // namespace

// Books::isOverdue, with the open amount taken once.
bool ListFigures::isOverdue(const SalesDoc& doc, const LocalDateTime& now) const {
  // The date is tested first, so the amounts are worked out only for documents that are past their
  // due date.
  return dueBefore(doc, now) && openOf(doc).sign() > 0;
}

bool ListFigures::isOverdueAt(std::size_t position, const LocalDateTime& now) const {
  return dueBefore(books_.documents()[position], now) && openAt(position).sign() > 0;
}

// ---- DocListModel ----

DocListModel::DocListModel(QObject* parent) : QAbstractListModel(parent) {
  // Sets the types of the default group, because setGroup returns early for the group already set.
  q_.types = {docGroupInfo(group_).types.begin(), docGroupInfo(group_).types.end()};
}

void DocListModel::componentComplete() {
  complete_ = true;
  requery();
}

Store* DocListModel::store() const { return context_ ? context_->store() : nullptr; }

void DocListModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  // Without this, changes in the former context would go on refilling the list.
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) connect(context_, &StoreContext::changed, this, &DocListModel::onStoreChanged);
  emit storeContextChanged();
  requery();
}

void DocListModel::setGroup(const QString& group) {
  const DocGroup g = docGroupFromName(group.toStdString());
  if (g == group_) return;
  group_ = g;
  // A new group starts with a fresh query, so search text, sort order and all other filters are
  // dropped as well.
  q_ = DocQuery{};
  q_.types = {docGroupInfo(g).types.begin(), docGroupInfo(g).types.end()};
  emit filterChanged();
  requery();
}

void DocListModel::onStoreChanged() { requery(); }

// Fills the list anew between the two reset calls. The flag is a promise that nothing but the
// search text has changed since the last run, which allows earlier results to be reused;
// setSearchText is the one caller to give it.
void DocListModel::requery(bool narrowOnly) {
  // While the component is still being set up without a context, the setters may call this freely;
  // componentComplete makes up for it.
  if (!complete_ && !context_) return;
  Store* s = store();
  beginResetModel();
  if (!s) {
    // The list holds pointers to the store's documents, so they must go when the store does.
    shown_.clear();
    totals_ = {};
    dunning_ = 0;
    searchSteps_.clear();
    figures_.reset();
  } else {
    Books& books = s->books();
    // Earlier results hold only for the same revision; after a write their pointers and figures
    // may be out of date, whatever the flag says.
    const bool same = narrowOnly && figures_ && revision_ == books.documentsRevision();
    if (!same) figures_ = std::make_unique<ListFigures>(books);
    const ListFigures& figures = *figures_;
    const LocalDateTime now = LocalDateTime::now();
    bool done = false;
    if (same) {
      // The same text was searched before, as when a letter is deleted again: its result is taken
      // as it was.
      for (auto it = searchSteps_.rbegin(); it != searchSteps_.rend() && !done; ++it)
        if (it->first == q_.text) shown_ = it->second, done = true;
      // Otherwise looks from the newest step back for a text that the new one narrows, and filters
      // that smaller result instead of all documents.
      for (auto it = searchSteps_.rbegin(); it != searchSteps_.rend() && !done; ++it)
        if (DocQuery::narrows(it->first, q_.text)) {
          shown_ =
              q_.refine(figures, it->second, it->first, s->docSearchTexts(),
                        [&books](const SalesDoc& d) { return books.documentPosition(d); });
          done = true;
        }
    }
    if (!done) {
      // A full run means that filters or documents may have changed, so the noted steps no longer
      // fit and are dropped.
      searchSteps_.clear();
      DocList all;
      all.reserve(books.documents().size());
      for (const SalesDoc& d : books.documents()) all.push_back(&d);
      shown_ = q_.apply(figures, all, now, s->docSearchTexts());
      // Counted over all documents and not the ones shown, so a narrower search text need not
      // renew it. Only the invoice group has a count.
      dunning_ = group_ == DocGroup::invoices ? dunningCount(books, now) : 0;
    }
    revision_ = books.documentsRevision();
    // The current text moves to the end as the newest step, without standing there twice.
    std::erase_if(searchSteps_, [&](const auto& step) { return step.first == q_.text; });
    searchSteps_.emplace_back(q_.text, shown_);
    // Keeps at most 32 steps; the oldest, at the front, goes first.
    if (searchSteps_.size() > 32) searchSteps_.erase(searchSteps_.begin());
    totals_ = docTotals(figures, shown_);
  }
  // Lets at() schedule another run the next time it meets a changed revision.
  pending_ = false;
  endResetModel();
  emit listChanged();
}

const SalesDoc* DocListModel::at(int row) const {
  Store* s = store();
  if (!s || row < 0 || row >= static_cast<int>(shown_.size())) return nullptr;
  // After a change the pointers in shown_ may lead nowhere, so no document is handed out until the
  // list has been read again.
  if (s->books().documentsRevision() != revision_) {
    // The list changed without a notice (an undone write): read it anew.
    if (!pending_) {
      auto* self = const_cast<DocListModel*>(this);
      // Many rows are read in one go; the flag makes sure that they lead to a single new run.
      self->pending_ = true;
      // Put off to the event loop, as the model must not be reset while a view is in the middle of
      // reading it. With the model as context, the timer does not fire once the model is gone.
      QTimer::singleShot(0, self, [self] { self->requery(); });
    }
    return nullptr;
  }
  return shown_[static_cast<std::size_t>(row)];
}

int DocListModel::rowCount(const QModelIndex& parent) const {
  // A flat list: its rows have no children.
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

QVariant DocListModel::data(const QModelIndex& index, int role) const {
  const SalesDoc* d = at(index.row());
  // Also covers the time between a change and the new run, when rows read as empty.
  if (!d || !figures_) return {};
  const ListFigures& figures = *figures_;
  const LocalDateTime now = LocalDateTime::now();
  switch (role) {
    case DocIdRole:
      return qstr(d->id);
    case TitleRole:
      return qstr(docTileTitle(*d));
    case SubtitleRole:
      return qstr(dateDe(d->date) + (d->subject.empty() ? "" : " · " + d->subject));
    case StatusRole:
      return qstr(name(d->status));
    case OverdueRole:
      return figures.isOverdue(*d, now);
    case ExpiredRole:
      return offerExpired(*d, now);
    case AmountRole:
      return qstr(docTileAmount(*d, figures.payableOf(*d)));
    // The same rule as in docTileTexts: named only for a document that is partly settled.
    case OpenRole: {
      const Decimal payable = figures.payableOf(*d);
      const Decimal open = figures.openOf(*d);
      return open.sign() > 0 && open != payable ? qstr("offen " + eur(open)) : QString();
    }
    default:
      return {};
  }
}

QHash<int, QByteArray> DocListModel::roleNames() const {
  return {{DocIdRole, "docId"},   {TitleRole, "title"},     {SubtitleRole, "subtitle"},
          {StatusRole, "status"}, {OverdueRole, "overdue"}, {ExpiredRole, "expired"},
          {AmountRole, "amount"}, {OpenRole, "openText"}};
}

QString DocListModel::groupLabel() const { return qstr(docGroupInfo(group_).label); }

QString DocListModel::newType() const { return qstr(name(docGroupInfo(group_).types.front())); }

QString DocListModel::newTypeLabel() const {
  return qstr(label(docGroupInfo(group_).types.front()));
}

void DocListModel::setSearchText(const QString& text) {
  if (text.toStdString() == q_.text) return;
  q_.text = text.toStdString();
  emit filterChanged();
  // The search text is the one filter that may build on earlier results; the other setters ask for
  // a full run.
  requery(true);
}

QString DocListModel::statusFilter() const { return qstr(name(q_.status)); }

void DocListModel::setStatusFilter(const QString& filter) {
  const DocStatusFilter f = docStatusFilterFromName(filter.toStdString());
  if (f == q_.status) {
    emit filterChanged();  // the chip tapped again stays selected
    return;
  }
  q_.status = f;
  emit filterChanged();
  requery();
}

QString DocListModel::contactId() const { return qstr(q_.contactId.value_or("")); }

void DocListModel::setContactId(const QString& id) {
  std::optional<std::string> v;
  // An empty id stands for no filter and is kept as nullopt, so the comparison below treats the
  // two as equal.
  if (!id.isEmpty()) v = id.toStdString();
  if (v == q_.contactId) return;
  q_.contactId = v;
  emit filterChanged();
  requery();
}

QString DocListModel::projectId() const { return qstr(q_.projectId.value_or("")); }

void DocListModel::setProjectId(const QString& id) {
  std::optional<std::string> v;
  if (!id.isEmpty()) v = id.toStdString();
  if (v == q_.projectId) return;
  q_.projectId = v;
  emit filterChanged();
  requery();
}

QDate DocListModel::dateFrom() const {
  return q_.dateFrom ? toQDate(q_.dateFrom->date()) : QDate();
}
QDate DocListModel::dateTo() const { return q_.dateTo ? toQDate(q_.dateTo->date()) : QDate(); }

void DocListModel::setDateFrom(const QDate& date) {
  auto d = fromQDate(date);
  // An invalid date, as from an emptied field, lifts the limit.
  q_.dateFrom = d ? std::optional<LocalDateTime>(LocalDateTime(*d)) : std::nullopt;
  emit filterChanged();
  requery();
}

void DocListModel::setDateTo(const QDate& date) {
  auto d = fromQDate(date);
  q_.dateTo = d ? std::optional<LocalDateTime>(LocalDateTime(*d)) : std::nullopt;
  emit filterChanged();
  requery();
}

namespace {
// Empty or unreadable text gives no limit, so a half-typed number does not hide all the documents.
std::optional<Decimal> amountOf(const QString& value) {
  Decimal d;
  if (value.isEmpty() || !Decimal::tryParse(value.toStdString(), d)) return std::nullopt;
  return d;
}
QString listAmount(const std::optional<Decimal>& d) { return d ? qstr(d->toString()) : QString(); }
}  // namespace

QString DocListModel::minAmount() const { return listAmount(q_.minAmount); }
QString DocListModel::maxAmount() const { return listAmount(q_.maxAmount); }

void DocListModel::setMinAmount(const QString& value) {
  q_.minAmount = amountOf(value);
  emit filterChanged();
  requery();
}

void DocListModel::setMaxAmount(const QString& value) {
  q_.maxAmount = amountOf(value);
  emit filterChanged();
  requery();
}

QString DocListModel::sort() const { return qstr(name(q_.sort)); }

void DocListModel::setSort(const QString& sort) {
  const DocSort s = docSortFromName(sort.toStdString());
  if (s == q_.sort) return;
  q_.sort = s;
  emit filterChanged();
  requery();
}

QVariantList DocListModel::statusChips() const {
  QVariantList out;
  for (const auto& c : statusChipsFor(group_))
    out << QVariantMap{{"value", qstr(c.value)},
                       {"label", qstr(c.label)},
                       {"selected", c.value == name(q_.status)}};
  return out;
}

QVariantList DocListModel::sorts() const {
  QVariantList out;
  for (const auto& s : kDocSorts)
    out << QVariantMap{{"value", qstr(s.name)}, {"label", qstr(s.label)}};
  return out;
}

QVariantList DocListModel::customers() const {
  // The first entry has an empty id, which setContactId takes as no filter. Contacts that are
  // purely suppliers are left out below.
  QVariantList out{QVariantMap{{"id", ""}, {"name", "alle Kunden"}}};
  if (Store* s = store())
    for (const ContactRecord& c : s->contacts)
      if (c.role != ContactRole::supplier)
        out << QVariantMap{{"id", qstr(c.id)}, {"name", qstr(c.displayName())}};
  return out;
}

QVariantList DocListModel::projects() const {
  QVariantList out;
  Store* s = store();
  // Without projects the list stays quite empty, without even the entry for all of them.
  if (!s || s->projects.empty()) return out;
  out << QVariantMap{{"id", ""}, {"name", "alle Projekte"}};
  for (const Project& p : s->projects)
    out << QVariantMap{{"id", qstr(p.id)}, {"name", qstr(p.name)}};
  return out;
}

QString DocListModel::totalsLineText() const { return qstr(totalsLine(shown_.size(), totals_)); }

QString DocListModel::emptyText() const {
  return qstr("Keine " + std::string(docGroupInfo(group_).label) + " gefunden.");
}

QString DocListModel::dunningLabel() const {
  return dunning_ > 0 ? qstr("Mahnvorschläge (" + std::to_string(dunning_) + ")")
                      : QString("Mahnvorschläge");
}

bool DocListModel::dunningAvailable() const { return static_cast<bool>(screenHooks().openDunning); }

void DocListModel::openDunning(QQuickItem* page) const {
  if (screenHooks().openDunning) screenHooks().openDunning(page);
}

QString DocListModel::exportBase() const {
  std::string base(docGroupInfo(group_).label);
  // Turns "Aufträge und Lieferscheine" into "Aufträge_und_Lieferscheine" before the renderer makes
  // it fit for a file name.
  std::replace(base.begin(), base.end(), ' ', '_');
  return qstr(DocumentRenderer::safeFileStem(base));
}

QString DocListModel::csvFileName() const { return exportBase() + ".csv"; }
QString DocListModel::pdfFileName() const { return exportBase() + ".pdf"; }

void DocListModel::setPeriod(const QString& value) {
  auto period = namedPeriod(value.toStdString(), Date::today());
  // An unknown period name lifts both limits, which also serves to clear a chosen period.
  q_.dateFrom = period ? std::optional<LocalDateTime>(LocalDateTime(period->first)) : std::nullopt;
  q_.dateTo = period ? std::optional<LocalDateTime>(LocalDateTime(period->second)) : std::nullopt;
  emit filterChanged();
  requery();
}

// Leaves the search text, the sort order and the group's types as they are.
void DocListModel::resetFilters() {
  q_.status = DocStatusFilter::all;
  q_.contactId.reset();
  q_.projectId.reset();
  q_.dateFrom.reset();
  q_.dateTo.reset();
  q_.minAmount.reset();
  q_.maxAmount.reset();
  emit filterChanged();
  requery();
}

QByteArray DocListModel::csvBytes() const {
  Store* s = store();
  // After a change not yet read in, the pointers in shown_ cannot be followed, so the export comes
  // back empty.
  if (!s || !figures_ || s->books().documentsRevision() != revision_) return {};
  const std::string bytes = docListCsvAnsi(*figures_, shown_);
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Makes a job that no longer needs the store. It is null without a store or when the list is out
// of date, so callers have to test for that.
PdfJob* DocListModel::pdfJob() const {
  Store* s = store();
  if (!s || !figures_ || s->books().documentsRevision() != revision_) return nullptr;
  const LocalDateTime now = LocalDateTime::now();
  // Documents and figures are fixed here, on the calling thread. The shared pointer keeps them
  // alive as long as the job's function, and the function takes its document list from this same
  // object.
  auto figures = std::make_shared<FixedFigures>(*figures_, shown_, now);
  std::optional<std::string> contact, project;
  // Names for the description of the filters; with no filter set, or an id that is not found, they
  // stay unset.
  if (const ContactRecord* c = s->contact(q_.contactId)) contact = c->displayName();
  if (const Project* p = s->project(q_.projectId)) project = p->name;
  const std::string description = q_.describe(contact, project);
  const std::string title(docGroupInfo(group_).label);
  const std::string firm = s->company().name;
  // All captures are values of their own, the time included, so the overdue marks and the printed
  // time belong to the same moment. The job has no parent here; whoever receives it has to see to
  // its deletion.
  auto* job = new PdfJob([figures, description, title, firm, now] {
    return docListPdf(*figures, figures->list(), Resources::pdf(), description, title, firm, now);
  });
  return job;
}

}  // namespace korvane::ui
