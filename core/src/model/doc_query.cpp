/*
 * Filters, searches, sorts, totals and exports lists of documents, passing around pointers to
 * documents owned by the caller. A search folds the query text, splits it into words, tests each
 * document with the cheap filters first and its search text last, then sorts the matches.
 * DocSearchTexts may keep the folded texts between searches: a map by document id owns them, and a
 * table by list position points into that map. The two must stay in step, so whatever erases map
 * entries also clears the table. Amounts come from DocFigures, not from the documents.
 */
#include "core/src/model/doc_query.h"

#include <algorithm>
#include <numeric>

#include "core/src/base/csv_text.h"
#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/base/parallel.h"
#include "core/src/base/text_case.h"

namespace korvane {
namespace {

// Compares plain characters instead of calling std::isspace, which is undefined for negative char
// values. The bytes of a multi-byte UTF-8 letter match none of these, so such letters are not
// split.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Runs of white space count as one gap: " ab  c " gives "ab" and "c". Blank text gives no words,
// which the searches treat as no text filter.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isSpace(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !isSpace(text[i])) ++i;
    if (i > start) out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

bool statusMatches(DocStatusFilter f, const SalesDoc& d, const DocFigures& books,
                   const LocalDateTime& today) {
  // The groups overlap, so a document may be both open and overdue. Accepted and invoiced
  // documents count as paid, and rejected ones as cancelled.
  switch (f) {
    case DocStatusFilter::all:
      return true;
    case DocStatusFilter::draft:
      return !d.isFinal();
    case DocStatusFilter::open:
      return d.isFinal() && (d.status == DocStatus::open || d.status == DocStatus::partiallyPaid);
    case DocStatusFilter::overdue:
      return books.isOverdue(d, today);
    case DocStatusFilter::paid:
      return d.status == DocStatus::paid || d.status == DocStatus::accepted ||
             d.status == DocStatus::invoiced;
    case DocStatusFilter::cancelled:
      return d.status == DocStatus::cancelled || d.status == DocStatus::rejected;
  }
  return false;
}

bool isNegative(DocType t) { return t == DocType::creditNote || t == DocType::cancellation; }

// Sorts by a key computed once per document.
template <typename Key, typename Less>
void sortByKey(DocList& docs, Key key, Less less) {
  using K = decltype(key(*docs.front()));
  // Keys are computed once up front because a sort compares each element many times and a key may
  // need the document's figures. The stable sort leaves documents with equal keys in their
  // incoming order.
  std::vector<std::pair<K, const SalesDoc*>> keyed;
  keyed.reserve(docs.size());
  for (const SalesDoc* d : docs) keyed.emplace_back(key(*d), d);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [&](const auto& a, const auto& b) { return less(a.first, b.first); });
  for (std::size_t i = 0; i < docs.size(); ++i) docs[i] = keyed[i].second;
}

void sortDocs(DocList& docs, DocSort sort, const DocFigures& books) {
  if (docs.empty()) return;
  auto asc = [](const auto& a, const auto& b) { return a < b; };
  // Swaps the operands instead of negating `asc`. A negated comparison would be true for equal
  // keys, which breaks the strict ordering that std::stable_sort requires.
  auto desc = [](const auto& a, const auto& b) { return b < a; };
  // createdAt decides between documents with the same date.
  auto dateKey = [](const SalesDoc& d) { return std::make_pair(d.date, d.createdAt); };
  // Numbers compare as text, so "R-10" comes before "R-9" in ascending order. Documents without a
  // number have an empty key: first when ascending, last when descending.
  auto numberKey = [](const SalesDoc& d) { return d.number.value_or(std::string()); };
  auto grossKey = [&](const SalesDoc& d) { return books.grossOf(d); };
  switch (sort) {
    case DocSort::dateDesc:
      return sortByKey(docs, dateKey, desc);
    case DocSort::dateAsc:
      return sortByKey(docs, dateKey, asc);
    case DocSort::numberDesc:
      return sortByKey(docs, numberKey, desc);
    case DocSort::numberAsc:
      return sortByKey(docs, numberKey, asc);
    case DocSort::amountDesc:
      return sortByKey(docs, grossKey, desc);
    case DocSort::amountAsc:
      return sortByKey(docs, grossKey, asc);
    case DocSort::openDesc:
      return sortByKey(
          docs, [&](const SalesDoc& d) { return books.openOf(d); }, desc);
    // An empty optional compares less than any value, so the date alone would put these documents
    // first. The leading `!dueDate` is false for documents with a date, and false sorts before
    // true.
    case DocSort::dueAsc:
      // Documents without due date go last.
      return sortByKey(
          docs, [](const SalesDoc& d) { return std::make_pair(!d.dueDate, d.dueDate); }, asc);
    case DocSort::customer:
      return sortByKey(
          docs, [](const SalesDoc& d) { return lowerText(d.buyerName); }, asc);
  }
}

// Two places and a decimal comma for the CSV: 1234.5 becomes "1234,50".
std::string amount(const Decimal& v) {
  std::string s = roundHalfUp(v, 2).toFixed(2);
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

}  // namespace

bool DocQuery::hasFilters() const {
  return !text.empty() || status != DocStatusFilter::all || contactId || projectId || dateFrom ||
         dateTo || minAmount || maxAmount;
}

bool DocQuery::matches(const SalesDoc& doc, const DocFigures& books,
                       const LocalDateTime& today) const {
  // Without kept texts the position is not used, so 0 serves.
  return matchesWords(doc, books, today, words(searchFold(text)), nullptr, 0);
}

bool DocQuery::matchesWords(const SalesDoc& doc, const DocFigures& books,
                            const LocalDateTime& today, const std::vector<std::string>& wanted,
                            DocSearchTexts* texts, std::size_t position) const {
  // An empty `types` set matches no document; it does not mean all types.
  if (!types.count(doc.type)) return false;
  if (!statusMatches(status, doc, books, today)) return false;
  if (contactId && doc.contactId != contactId) return false;
  if (projectId && doc.projectId != projectId) return false;
  // Comparing days makes both ends inclusive: a `dateTo` of 31 January at 00:00 still admits a
  // document dated that day at 15:00.
  if (dateFrom && doc.date.date() < dateFrom->date()) return false;
  if (dateTo && doc.date.date() > dateTo->date()) return false;
  if (minAmount || maxAmount) {
    // The sign is dropped, so a gross of -119 passes a minimum of 100. The figure is asked for
    // only when a bound is set.
    Decimal gross = books.grossOf(doc).abs();
    if (minAmount && gross < *minAmount) return false;
    if (maxAmount && gross > *maxAmount) return false;
  }
  if (wanted.empty()) return true;
  std::string own;
  // `own` keeps a freshly built text alive for as long as `hay` refers to it, so it must be
  // declared outside this expression. With kept texts, `hay` refers to the stored one and nothing
  // is copied.
  const std::string& hay = texts ? texts->at(position, doc, books) : (own = searchText(doc, books));
  // Every word must occur somewhere, in any order and also inside longer words.
  return std::all_of(wanted.begin(), wanted.end(),
                     [&](const std::string& w) { return hay.find(w) != std::string::npos; });
}

bool DocQuery::narrows(std::string_view previous, std::string_view next) {
  const std::vector<std::string> before = words(searchFold(previous));
  const std::vector<std::string> after = words(searchFold(next));
  // From "mul" to "muller an" the search narrows, because "mul" lies inside "muller"; the other
  // way round it does not. A blank `previous` is narrowed by any text, as there is no word to
  // test.
  return std::all_of(before.begin(), before.end(), [&](const std::string& w) {
    return std::any_of(after.begin(), after.end(),
                       [&](const std::string& a) { return a.find(w) != std::string::npos; });
  });
}

DocList DocQuery::refine(const DocFigures& books, const DocList& shown, std::string_view previous,
                         DocSearchTexts& texts, const PlaceOf& placeOf) const {
  // Every document shown holds each earlier word already.
  const std::vector<std::string> before = words(searchFold(previous));
  // Only words that are new need testing. Going from "miller rep" to "miller repair" leaves just
  // "repair".
  std::vector<std::string> wanted;
  for (std::string& w : words(searchFold(text)))
    if (std::find(before.begin(), before.end(), w) == before.end()) wanted.push_back(std::move(w));
  // No new word, so the earlier result stands unchanged.
  if (wanted.empty()) return shown;
  DocList out;
  for (const SalesDoc* d : shown) {
    // A known place finds the text without hashing the id; otherwise it is looked up by id. The
    // order of `shown` is kept, so nothing is sorted again.
    const std::optional<std::size_t> place = placeOf ? placeOf(*d) : std::nullopt;
    const std::string& hay = place ? texts.at(*place, *d, books) : texts.of(*d, books);
    if (std::all_of(wanted.begin(), wanted.end(),
                    [&](const std::string& w) { return hay.find(w) != std::string::npos; }))
      out.push_back(d);
  }
  return out;
}

DocList DocQuery::applyWith(const DocFigures& books, const DocList& docs,
                            const LocalDateTime& today, DocSearchTexts* texts) const {
  std::vector<std::string> wanted = words(searchFold(text));
  DocList out;
  // The index counts places in the full input list, not in the matches, so the next search of the
  // same list finds each text at the same place.
  for (std::size_t i = 0; i < docs.size(); ++i)
    if (matchesWords(*docs[i], books, today, wanted, texts, i)) out.push_back(docs[i]);
  // Runs after the loop, when no reference to a kept text is in use any more, since it may erase
  // entries. It takes the length of the list searched, not the number of matches.
  if (texts) texts->endSearch(docs.size());
  sortDocs(out, sort, books);
  return out;
}

namespace {
// The result points at the elements of `docs`, so it is valid only while that container lives and
// its elements stay where they are.
DocList pointersTo(const SalesDocs& docs) {
  DocList all;
  all.reserve(docs.size());
  for (const SalesDoc& d : docs) all.push_back(&d);
  return all;
}
}  // namespace

DocList DocQuery::apply(const DocFigures& books, const DocList& docs,
                        const LocalDateTime& today) const {
  return applyWith(books, docs, today, nullptr);
}

DocList DocQuery::apply(const DocFigures& books, const SalesDocs& docs,
                        const LocalDateTime& today) const {
  return applyWith(books, pointersTo(docs), today, nullptr);
}

DocList DocQuery::apply(const DocFigures& books, const DocList& docs, const LocalDateTime& today,
                        DocSearchTexts& texts) const {
  return applyWith(books, docs, today, &texts);
}

DocList DocQuery::apply(const DocFigures& books, const SalesDocs& docs,
                        const LocalDateTime& today, DocSearchTexts& texts) const {
  return applyWith(books, pointersTo(docs), today, &texts);
}

namespace {
// The lower-case search text of a document whose amounts are known.
std::string foldedText(const SalesDoc& doc, const Decimal& gross, const Decimal& net) {
  // An estimate to avoid repeated growth: the texts' own lengths, two blanks per line, and 64
  // bytes for the amounts and remaining blanks. A longer text still fits, as the string grows when
  // needed.
  std::size_t size = 64 + (doc.number ? doc.number->size() : 0) + doc.buyerName.size() +
                     doc.subject.size() + doc.buyerReference.size() + doc.internalNote.size();
  for (const DocLine& l : doc.lines) size += l.oz.size() + l.name.size() + 2;
  std::string s;
  s.reserve(size);
  s.append(doc.number ? *doc.number : std::string());
  // The blank before each field keeps a search word from matching across two fields, since words()
  // leaves no blanks in a word.
  for (const std::string* part : {&doc.buyerName.str(), &doc.subject.str(),
                                  &doc.buyerReference.str(), &doc.internalNote.str()})
    s.append(" ").append(*part);
  for (const DocLine& l : doc.lines) s.append(" ").append(l.oz).append(" ").append(l.name);
  s.append(" ").append(fmtDe(gross));
  s.append(" ").append(fmtDe(net));
  // Umlauts spelt out, in the texts as in the words searched: "mueller" finds "Müller".
  return searchFold(s);
}
}  // namespace

std::string DocQuery::searchText(const SalesDoc& doc, const DocFigures& books) {
  return foldedText(doc, books.grossOf(doc), books.netOf(doc));
}

void DocSearchTexts::prime(const SalesDocs& docs,
                           const std::vector<std::pair<Decimal, Decimal>>& grossAndNet) {
  std::vector<Entry> made(docs.size());
  // Each block writes only its own range of `made`, so the threads share no entry. The map and the
  // position table are filled afterwards, outside the blocks. `grossAndNet` must have an element
  // for every document.
  forBlocks(docs.size(), 1024, [&](std::size_t, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      Entry& e = made[i];
      e.gross = grossAndNet[i].first;
      e.net = grossAndNet[i].second;
      e.folded = foldedText(docs[i], e.gross, e.net);
      e.pass = pass_;
    }
  });
  byId_.reserve(byId_.size() + docs.size());
  seen_.resize(std::max(seen_.size(), docs.size()));
  for (std::size_t i = 0; i < docs.size(); ++i) {
    // Replaces the entry if the id is already known, which also clears its stale mark. The node
    // keeps its address, so places that point to it stay valid.
    auto [it, added] = byId_.insert_or_assign(docs[i].id, std::move(made[i]));
    (void)added;
    Seen& seen = seen_[i];
    seen = {.doc = &docs[i], .node = &*it};
    // Ids longer than the 31 bytes of the array are not copied; Seen::holds compares those with
    // the map's key instead.
    if (docs[i].id.size() <= seen.id.size()) {
      seen.idSize = static_cast<std::uint8_t>(docs[i].id.size());
      std::copy(docs[i].id.begin(), docs[i].id.end(), seen.id.begin());
    }
  }
}

const std::string& DocSearchTexts::of(const SalesDoc& doc, const DocFigures& books) {
  // try_emplace leaves an existing entry alone; `added` tells refresh that a new one has no text
  // yet.
  auto [it, added] = byId_.try_emplace(doc.id);
  return refresh(*it, added, doc, books);
}

const std::string& DocSearchTexts::at(std::size_t position, const SalesDoc& doc,
                                      const DocFigures& books) {
  if (position >= seen_.size()) seen_.resize(position + 1);
  Seen& seen = seen_[position];
  // The quick path for searching the same list again: the place already knows its node, so no id
  // is hashed.
  if (seen.holds(doc)) return refresh(*seen.node, false, doc, books);
  auto [it, added] = byId_.try_emplace(doc.id);
  // Pointers to elements of an unordered_map survive rehashing, so `node` stays valid until its
  // entry is erased.
  seen = {.doc = &doc, .node = &*it};
  if (doc.id.size() <= seen.id.size()) {
    seen.idSize = static_cast<std::uint8_t>(doc.id.size());
    std::copy(doc.id.begin(), doc.id.end(), seen.id.begin());
  }
  return refresh(*it, added, doc, books);
}

bool DocSearchTexts::Seen::holds(const SalesDoc& d) const {
  // The same address is not proof enough, because another document may since have moved into it.
  // The id is therefore compared as well.
  if (doc != &d || !node) return false;
  if (d.id.size() > id.size()) return node->first == d.id;
  return idSize == d.id.size() && std::equal(d.id.begin(), d.id.end(), id.begin());
}

const std::string& DocSearchTexts::refresh(Node& node, bool added, const SalesDoc& doc,
                                           const DocFigures& books) {
  Entry& e = node.second;
  // Both amounts are asked for on every call, even when a text exists, because they can change
  // without forget() being called.
  Decimal gross = books.grossOf(doc);
  Decimal net = books.netOf(doc);
  // Equal amounts print alike, whatever their scales.
  if (added || e.stale || e.gross != gross || e.net != net) {
    // Must come before the moves below, which empty `gross` and `net`.
    e.folded = foldedText(doc, gross, net);
    e.gross = std::move(gross);
    e.net = std::move(net);
    e.stale = false;
  }
  // Set on reuse as well as on folding, so that endSearch can tell which texts the current search
  // asked for.
  e.pass = pass_;
  return e.folded;
}

void DocSearchTexts::forget(const std::string& id) {
  // The entry stays, so that the places of the lists that name it stay
  // valid; endSearch drops it once no list asks for it any more.
  if (auto it = byId_.find(id); it != byId_.end()) it->second.stale = true;
}

void DocSearchTexts::clear() {
  // Both go together, because the places in `seen_` point into `byId_`.
  byId_.clear();
  seen_.clear();
}

void DocSearchTexts::endSearch(std::size_t listSize) {
  // Trims only when the map has far outgrown the list: for 500 documents, above 2 * 500 + 1024 =
  // 2024 entries. A dropped text costs no more than folding it again when it is next asked for.
  if (byId_.size() > 2 * listSize + 1024) {
    std::erase_if(byId_, [&](const auto& kv) { return kv.second.pass != pass_; });
    // The places may point to entries just erased, so all of them are dropped and filled again by
    // later searches.
    seen_.clear();
  }
  // Texts that refine() asks for after this carry the new pass and count as used by the next full
  // search.
  ++pass_;
}

std::string DocQuery::describe(const std::optional<std::string>& contactName,
                               const std::optional<std::string>& projectName) const {
  // The query holds only ids, so the caller supplies the names; a filter whose name is missing is
  // not mentioned. The order of the parts is fixed.
  std::vector<std::string> parts;
  if (status != DocStatusFilter::all) parts.push_back("Status: " + std::string(label(status)));
  if (contactName) parts.push_back("Kunde: " + *contactName);
  if (projectName) parts.push_back("Projekt: " + *projectName);
  auto dayOr = [](const std::optional<LocalDateTime>& d) { return d ? dateDe(d) : "…"; };
  if (dateFrom || dateTo) parts.push_back("Zeitraum: " + dayOr(dateFrom) + " bis " + dayOr(dateTo));
  auto amountOr = [](const std::optional<Decimal>& v) { return v ? fmtDe(*v) : "…"; };
  if (minAmount || maxAmount)
    parts.push_back("Betrag: " + amountOr(minAmount) + " bis " + amountOr(maxAmount) + " €");
  if (!text.empty()) parts.push_back("Suche: „" + text + "“");
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : " · ") + p;
  return out;
}

DocTotals docTotals(const DocFigures& books, const DocList& docs) {
  DocTotals t;
  for (const SalesDoc* d : docs) {
    Decimal net = books.netOf(*d);
    Decimal gross = books.grossOf(*d);
    // An invoice of 119 and a credit note of 19 give a gross total of 100.
    if (isNegative(d->type)) {
      net = -net;
      gross = -gross;
    }
    t.net += net;
    t.gross += gross;
    // Added as the books give it, without the change of sign applied to net and gross.
    t.open += books.openOf(*d);
  }
  return t;
}

std::string docListCsv(const DocFigures& books, const DocList& docs) {
  std::string out =
      "Belegart;Nummer;Datum;Fällig;Kunde;Betreff;Netto;USt;Brutto;Bezahlt;Offen;Status\r\n";
  for (const SalesDoc* d : docs) {
    Decimal net = books.netOf(*d);
    Decimal gross = books.grossOf(*d);
    Decimal paid;
    for (const Payment& p : d->payments) paid += p.amount;
    // The order must match the twelve headings above. The USt column is not read from the document
    // but is gross less net: 119 and 100 give "19,00".
    const std::string fields[] = {
        csvText(label(d->type)),
        csvText(d->displayNumber()),
        dateDe(d->date),
        dateDe(d->dueDate),
        csvText(d->buyerName),
        csvText(d->subject),
        amount(net),
        amount(gross - net),
        amount(gross),
        amount(paid),
        amount(books.openOf(*d)),
        csvText(label(d->status)),
    };
    // Separators go between fields only, so no line ends in ";".
    for (std::size_t i = 0; i < std::size(fields); ++i) {
      if (i) out += ';';
      out += fields[i];
    }
    out += "\r\n";
  }
  return out;
}

std::string docListCsvAnsi(const DocFigures& books, const DocList& docs) {
  return encodeAnsi(docListCsv(books, docs));
}

}  // namespace korvane
