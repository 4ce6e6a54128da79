/*
 * Splits a query into lower-cased tokens and looks for records of the in-memory lists in which all
 * of them occur. globalSearch adds documents, contacts, projects, expenses and articles in that
 * fixed order, each group with its own limit, and skips a group whose list is null. SearchModel
 * runs this synchronously on each setQuery and flattens the hits into variant maps for QML. The
 * lists are borrowed through the pointers in SearchSources, so they must outlive the searches made
 * with them.
 */
#include "ui/search.h"

#include <QVariantMap>
#include <algorithm>

#include "core/src/de_format.h"
#include "core/src/money.h"
#include "core/src/text_case.h"

namespace korvane::ui {
namespace {

// The tokens must already be lower-cased, as only the candidate is converted here. Tokens match as
// substrings in any order: "mül ber" finds "Berlin Müller". An empty token list would match
// everything, so globalSearch returns before it gets here.
bool matches(const std::string& candidate, const std::vector<std::string>& tokens) {
  std::string lower = lowerText(candidate);
  return std::all_of(tokens.begin(), tokens.end(),
                     [&](const std::string& t) { return lower.find(t) != std::string::npos; });
}

// The separator is added only before a part that follows earlier text, so a contact without a city
// shows its email with no leading dot.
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
void collect(const std::vector<T>* list, std::size_t limit, const std::vector<std::string>& tokens,
             std::vector<SearchHit>& out, Text text, Hit hit) {
  if (list == nullptr) return;
  std::size_t n = 0;
  for (const T& r : *list) {
    // The limit counts hits, not records looked at, so a list with few matches is walked to its
    // end.
    if (n == limit) break;
    if (!matches(text(r), tokens)) continue;
    out.push_back(hit(r));
    ++n;
  }
}

}  // namespace

std::vector<std::string> searchTokens(std::string_view query) {
  std::string lower = lowerText(query);
  std::vector<std::string> tokens;
  std::string cur;
  for (char c : lower) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      if (!cur.empty()) tokens.push_back(std::move(cur));
      // The string was just moved from, so clear() brings it back to a known empty state before
      // the next token.
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last token has no blank after it and is added here.
  if (!cur.empty()) tokens.push_back(std::move(cur));
  return tokens;
}

std::vector<SearchHit> globalSearch(std::string_view query, const SearchSources& s) {
  std::vector<std::string> tokens = searchTokens(query);
  std::vector<SearchHit> hits;
  if (tokens.empty()) return hits;

  // Documents also need the figures in books, which supply both the search text and the gross
  // amount.
  if (s.docs != nullptr && s.books != nullptr) {
    std::vector<const SalesDoc*> byDate;
    byDate.reserve(s.docs->size());
    for (const SalesDoc& d : *s.docs) byDate.push_back(&d);
    // Newest first, so the limit of 12 keeps the latest matches. Pointers are sorted because the
    // source list is const, and the stable sort keeps list order among documents of the same date.
    std::stable_sort(byDate.begin(), byDate.end(),
                     [](const SalesDoc* a, const SalesDoc* b) { return b->date < a->date; });
    std::size_t n = 0;
    for (const SalesDoc* d : byDate) {
      if (n == 12) break;
      if (!matches(DocQuery::searchText(*d, *s.books), tokens)) continue;
      std::string title =
          std::string(label(d->type)) + " " + d->number.value_or("Entwurf") + " · " + d->buyerName;
      std::string subtitle = dateDe(d->date) + " · " + fmtDe(s.books->grossOf(*d)) + " €";
      if (!d->subject.empty()) subtitle += " · " + d->subject;
      hits.push_back({"Belege", title, subtitle, "receipt_long", HitKind::document, d->id});
      ++n;
    }
  }
  collect(
      s.contacts, 8, tokens, hits,
      [](const ContactRecord& c) {
        return c.number + " " + c.name + " " + c.city + " " + c.email + " " + c.contactPerson +
               " " + c.leitwegId;
      },
      [](const ContactRecord& c) {
        return SearchHit{"Kontakte",
                         c.number + " " + (c.name.empty() ? "(ohne Namen)" : c.name),
                         joinNonEmpty({c.city, c.email}, " · "),
                         "person",
                         HitKind::contact,
                         c.id};
      });
  collect(
      s.projects, 6, tokens, hits, [](const Project& p) { return p.number + " " + p.name; },
      [](const Project& p) {
        return SearchHit{"LV-Projekte", p.name, p.number, "table_chart", HitKind::project, p.id};
      });
  // The check encloses the whole group, so a role without the permission gets no expense hits at
  // all.
  if (can(s.role, Permission::financeRead)) {
    collect(
        s.expenses, 8, tokens, hits,
        [](const Expense& e) {
          // The gross amount is searched in its fmtDe form, so a typed amount must match that
          // spelling.
          return e.supplierName + " " + e.documentNumber + " " + e.note + " " + fmtDe(e.gross());
        },
        [](const Expense& e) {
          return SearchHit{"Ausgaben",
                           e.supplierName + " " + e.documentNumber,
                           dateDe(e.date) + " · " + fmtDe(e.gross()) + " €",
                           "receipt",
                           HitKind::expense,
                           e.id};
        });
  }
  collect(
      s.articles, 6, tokens, hits, [](const Article& a) { return a.number + " " + a.name; },
      [](const Article& a) {
        return SearchHit{"Artikel",     a.number + " " + a.name, fmtDe(a.price) + " €",
                         "inventory_2", HitKind::article,        a.id};
      });
  // The group limits add up to 12 + 8 + 6 + 8 + 6 = 40, which equals kMaxHits; the cut takes
  // effect only once a limit is raised, and then it drops articles first.
  if (hits.size() > kMaxHits) hits.resize(kMaxHits);
  return hits;
}

void SearchModel::setQuery(const QString& q) {
  query_ = q;
  hits_.clear();
  std::string previousGroup;
  for (const SearchHit& h : globalSearch(q.toStdString(), sources_)) {
    // firstOfGroup compares with the previous hit alone, which works because globalSearch returns
    // the hits of a group next to each other.
    hits_ << QVariantMap{{"group", QString::fromStdString(h.group)},
                         {"title", QString::fromStdString(h.title)},
                         {"subtitle", QString::fromStdString(h.subtitle)},
                         {"icon", QString::fromStdString(h.icon)},
                         {"kind", static_cast<int>(h.kind)},
                         {"id", QString::fromStdString(h.id)},
                         {"firstOfGroup", h.group != previousGroup}};
    previousGroup = h.group;
  }
  emit changed();
}

}  // namespace korvane::ui
