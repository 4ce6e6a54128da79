/*
 * Finds documents, contacts, projects, expenses and articles that contain every word of a query.
 * globalSearch folds the query and splits it into tokens, then tests each record's searchable text
 * against them, group by group in a fixed order and with a limit per group. Documents go through
 * DocSearchIndex, which sorts them newest first and takes their texts only when needed.
 * SearchModel keeps that index and its figures from one query to the next, and drops them when the
 * context changes.
 */
#include "ui/shell/search.h"

#include <QVariantMap>
#include <algorithm>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/base/text_case.h"
#include "ui/shell/shell.h"

namespace korvane::ui {
namespace {

// Tokens may match in any order and inside words. The text must already be folded like the tokens.
// An empty token list would match everything, which is why globalSearch returns early for it.
bool containsAll(const std::string& lower, const std::vector<std::string>& tokens) {
  return std::all_of(tokens.begin(), tokens.end(),
                     [&](const std::string& t) { return lower.find(t) != std::string::npos; });
}

bool matches(const std::string& candidate, const std::vector<std::string>& tokens) {
  return containsAll(searchFold(candidate), tokens);
}

// Leaves out the separator next to an empty part: a city without an email gives just the city.
std::string joinNonEmpty(std::initializer_list<std::string_view> parts, std::string_view sep) {
  std::string out;
  for (std::string_view p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

// Walks a list in order and adds the first `limit` matches.
template <typename T, typename Text, typename Hit>
void collect(const RecordList<T>* list, std::size_t limit, const std::vector<std::string>& tokens,
             std::vector<SearchHit>& out, Text text, Hit hit) {
  // A null list stands for a source that is not offered and adds nothing.
  if (list == nullptr) return;
  std::size_t n = 0;
  for (const T& r : *list) {
    // Tested before the match, so records after the last wanted hit are not folded at all.
    if (n == limit) break;
    if (!matches(text(r), tokens)) continue;
    out.push_back(hit(r));
    ++n;
  }
}

// Stops at twelve hits, and as the index runs from the newest date backwards, these are the newest
// matches. Texts beyond that point are not requested. They are compared without another folding,
// unlike in collect, so the index has to deliver them folded.
void collectDocs(DocSearchIndex& index, const DocFigures& figures,
                 const std::vector<std::string>& tokens, std::vector<SearchHit>& out) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < index.size() && n < 12; ++i) {
    if (!containsAll(index.text(i), tokens)) continue;
    const SalesDoc& d = index.doc(i);
    std::string title =
        std::string(label(d.type)) + " " + d.number.value_or("Entwurf") + " · " + d.buyerName;
    std::string subtitle = dateDe(d.date) + " · " + fmtDe(figures.grossOf(d)) + " €";
    if (!d.subject.empty()) subtitle += " · " + d.subject;
    out.push_back({"Belege", title, subtitle, "receipt_long", HitKind::document, d.id,
                   docDestination(d.type)});
    ++n;
  }
}

}  // namespace

// Keeps pointers into the given list and a reference to the figures. Both must outlive the index,
// and the list must not change while it is in use.
DocSearchIndex::DocSearchIndex(const RecordList<SalesDoc>& docs, const DocFigures& figures,
                               DocSearchTexts* kept)
    : figures_(figures), kept_(kept) {
  docs_.reserve(docs.size());
  for (const SalesDoc& d : docs) docs_.push_back(&d);
  // The swapped comparison sorts by descending date; the stable sort leaves documents of the same
  // day in list order.
  std::stable_sort(docs_.begin(), docs_.end(),
                   [](const SalesDoc* a, const SalesDoc* b) { return b->date < a->date; });
  // Own slots are needed only without a shared text store. With one, the texts survive the index
  // and serve the next one built.
  if (!kept_) texts_.resize(docs_.size());
}

const std::string& DocSearchIndex::text(std::size_t i) {
  if (kept_) return kept_->of(*docs_[i], figures_);
  // Computed on first request and then kept, which is why this method is not const.
  if (!texts_[i]) texts_[i] = DocQuery::searchText(*docs_[i], figures_);
  return *texts_[i];
}

std::vector<std::string> searchTokens(std::string_view query) {
  std::string lower = searchFold(query);
  std::vector<std::string> tokens;
  std::string cur;
  // Splitting byte by byte is fine for UTF-8, where no byte of a multi-byte character equals an
  // ASCII space. Runs of spaces give no empty tokens, and a query of spaces alone gives an empty
  // list.
  for (char c : lower) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      if (!cur.empty()) tokens.push_back(std::move(cur));
      // A moved-from string has an unspecified value, so it is cleared explicitly before the next
      // token.
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) tokens.push_back(std::move(cur));
  return tokens;
}

std::vector<SearchHit> globalSearch(std::string_view query, const SearchSources& s) {
  std::vector<std::string> tokens = searchTokens(query);
  std::vector<SearchHit> hits;
  if (tokens.empty()) return hits;

  if (s.docs != nullptr && s.figures != nullptr) {
    // A caller without an index gets one for this call only, at the cost of sorting all documents
    // each time.
    if (s.docIndex != nullptr) {
      collectDocs(*s.docIndex, *s.figures, tokens, hits);
    } else {
      DocSearchIndex index(*s.docs, *s.figures);
      collectDocs(index, *s.figures, tokens, hits);
    }
  }
  collect(
      s.contacts, 8, tokens, hits,
      [](const ContactRecord& c) {
        // The spaces between the fields keep a token from matching across two of them, since
        // tokens contain no spaces. A contact can also be found by its contact person or
        // Leitweg-ID, though the hit shows neither.
        return c.number + " " + c.name + " " + c.city + " " + c.email + " " + c.contactPerson +
               " " + c.leitwegId;
      },
      [](const ContactRecord& c) {
        return SearchHit{"Kontakte",
                         c.number + " " + (c.name.empty() ? "(ohne Namen)" : c.name),
                         joinNonEmpty({c.city, c.email}, " · "),
                         "person",
                         HitKind::contact,
                         c.id,
                         kContactsIndex};
      });
  collect(
      s.projects, 6, tokens, hits, [](const Project& p) { return p.number + " " + p.name; },
      [](const Project& p) {
        return SearchHit{"LV-Projekte",    p.name, p.number,      "table_chart",
                         HitKind::project, p.id,   kProjectsIndex};
      });
  // The same right that shows the destination "Ausgaben".
  if (can(s.role, Permission::financeRead)) {
    collect(
        s.expenses, 8, tokens, hits,
        [](const Expense& e) {
          // The gross amount is searched in the same written form that the subtitle shows.
          return e.supplierName + " " + e.documentNumber + " " + e.note + " " + fmtDe(e.gross());
        },
        [](const Expense& e) {
          return SearchHit{"Ausgaben",
                           e.supplierName + " " + e.documentNumber,
                           dateDe(e.date) + " · " + fmtDe(e.gross()) + " €",
                           "receipt",
                           HitKind::expense,
                           e.id,
                           kExpensesIndex};
        });
  }
  collect(
      s.articles, 6, tokens, hits, [](const Article& a) { return a.number + " " + a.name; },
      [](const Article& a) {
        return SearchHit{"Artikel",     a.number + " " + a.name, fmtDe(a.price) + " €",
                         "inventory_2", HitKind::article,        a.id,
                         kArticlesIndex};
      });
  // The groups can bring 12 + 8 + 6 + 8 + 6 = 40 hits. A cut takes from the end, so articles are
  // lost first and documents last.
  if (hits.size() > kMaxHits) hits.resize(kMaxHits);
  return hits;
}

SearchModel::SearchModel(QObject* parent) : QObject(parent) {}

SearchModel::~SearchModel() = default;

void SearchModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  if (context_) disconnect(context_, nullptr, this, nullptr);
  // Done before the switch, as the index still points into the old context's store.
  dropIndex();
  context_ = context;
  // The index points into the repository's lists: it goes with every change.
  if (context_) connect(context_, &StoreContext::changed, this, &SearchModel::dropIndex);
  emit storeContextChanged();
}

void SearchModel::dropIndex() {
  // The index refers to the figures, so it is released before them.
  docIndex_.reset();
  figures_.reset();
}

// Runs the search at once and replaces all hits; a blank query leaves the list empty but still
// emits changed.
void SearchModel::setQuery(const QString& q) {
  query_ = q;
  hits_.clear();
  SearchSources sources;
  Store* s = context_ ? context_->store() : nullptr;
  if (s && !q.trimmed().isEmpty()) {
    // Built with the first query that is not blank and reused until dropIndex. The figures come
    // first because the index takes a reference to them.
    if (!figures_) figures_ = std::make_unique<BooksFigures>(s->books());
    if (!docIndex_)
      docIndex_ = std::make_unique<DocSearchIndex>(s->docs, *figures_, &s->docSearchTexts());
    sources = {&s->docs,     &s->contacts,   &s->projects,    &s->expenses,
               &s->articles, figures_.get(), docIndex_.get(), s->role()};
  }
  // Hits of one group stand next to each other, so comparing with the previous hit is enough to
  // mark where a heading belongs.
  std::string previousGroup;
  for (const SearchHit& h : globalSearch(q.toStdString(), sources)) {
    hits_ << QVariantMap{{"group", QString::fromStdString(h.group)},
                         {"title", QString::fromStdString(h.title)},
                         {"subtitle", QString::fromStdString(h.subtitle)},
                         {"icon", QString::fromStdString(h.icon)},
                         {"kind", static_cast<int>(h.kind)},
                         {"id", QString::fromStdString(h.id)},
                         {"destination", h.destination},
                         {"firstOfGroup", h.group != previousGroup}};
    previousGroup = h.group;
  }
  emit changed();
}

}  // namespace korvane::ui
