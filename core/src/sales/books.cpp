#include "core/src/sales/books.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "core/src/base/de_format.h"
#include "core/src/base/decimal_int.h"
#include "core/src/base/i18n.h"
#include "core/src/base/money.h"
#include "core/src/base/parallel.h"
#include "core/src/sales/books_internal.h"

namespace korvane {

const Decimal Books::maxSourceRounding = "0.05"_d;

namespace {

// RFC 2606 reserves ".invalid": no mail server will ever accept it.
constexpr std::string_view kNoBuyerEmail = "keine-adresse@empfaenger.invalid";

// An empty text gives none: the rule of the optional party fields.
std::optional<std::string> nonEmpty(const std::string& s) {
  return s.empty() ? std::nullopt : std::optional<std::string>(s);
}

std::string_view trimmed(std::string_view s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string lineDescription(const DocLine& l) {
  std::string out = l.description;
  if (!l.discountPercent.isZero()) {
    if (!out.empty()) out += '\n';
    out += "abzgl. " + percentDe(l.discountPercent) + " % Rabatt auf " + fmtDe(l.price) + " €";
  }
  return out;
}

const Decimal kHundredth(1, 2);  // 0.01

// Read-only after start-up, so threads computing totals may share it.
const std::array<Decimal, kTaxKeys.size()> kRates = [] {
  std::array<Decimal, kTaxKeys.size()> r;
  for (const TaxKeyInfo& k : kTaxKeys) r[static_cast<std::size_t>(k.key)] = rate(k.key);
  return r;
}();

TaxKey keyOf(const DocLine& line, bool smallBusiness) {
  return smallBusiness ? TaxKey::smallBusiness19 : line.taxKey;
}

// A billable line as the totals and the allowances read it.
struct PricedLine {
  Decimal net;  // as InvoiceLine::netAmount()
  TaxCategory category;
  const Decimal* rate;  // into kRates
  std::string_view oz;  // trimmed; only scoped discounts read it
};

PricedLine pricedLine(const DocLine& l, bool smallBusiness) {
  TaxKey key = keyOf(l, smallBusiness);
  // effectivePrice() is the price itself without a line discount; skip the copy.
  Decimal net = l.discountPercent.isZero() ? l.quantity.timesRounded(l.price, 2)
                                           : l.quantity.timesRounded(l.effectivePrice(), 2);
  return {std::move(net), category(key), &kRates[static_cast<std::size_t>(key)], trimmed(l.oz)};
}

struct Group {
  TaxCategory category;
  const Decimal* rate;
  Decimal base;
};

// roundHalfUp(base * percent * 0.01), in one step.
Decimal percentOf(const Decimal& base, const Decimal& percent) {
  return (base * percent).timesRounded(kHundredth, 2);
}

// Lines grouped by VAT key in order of first occurrence, with their net sums.
template <typename Pred>
void groupLines(const std::vector<PricedLine>& lines, Pred inScope, std::vector<Group>& groups) {
  groups.clear();
  for (const PricedLine& l : lines) {
    if (!inScope(l)) continue;
    auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
      return sameVatGroup(g.category, *g.rate, l.category, *l.rate);
    });
    if (it == groups.end()) {
      groups.push_back({l.category, l.rate, {}});
      it = groups.end() - 1;
    }
    it->base += l.net;
  }
}

// Every allowance of the document's discounts, spread over the VAT groups of
// the lines each one covers: emit(group, amount, percent, discount), where
// percent is null for a share of a fixed amount and discount is null for the
// document percent.
template <typename Emit>
void spreadDiscounts(const SalesDoc& doc, const std::vector<PricedLine>& lines,
                     std::vector<Group>& groups, Emit emit) {
  for (const DocDiscount& d : doc.discounts) {
    if (!d.isEffective()) continue;
    groupLines(
        lines, [&](const PricedLine& l) { return d.applies(l.oz); }, groups);
    if (groups.empty()) continue;
    if (!d.isAmount()) {
      for (const Group& g : groups) emit(g, percentOf(g.base, d.percent), &d.percent, &d);
      continue;
    }
    Decimal total;
    for (const Group& g : groups) total += g.base;
    Decimal remaining = *d.amount;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      // The last group takes what remains, so the shares add up to the amount.
      Decimal share = i + 1 == groups.size() || total.isZero()
                          ? remaining
                          : (*d.amount * groups[i].base).div(total, 2);
      remaining -= share;
      emit(groups[i], share, nullptr, &d);
    }
  }
  if (doc.discountPercent.sign() > 0) {
    // On each group's line total, not on what the discounts above left.
    groupLines(
        lines, [](const PricedLine&) { return true; }, groups);
    for (const Group& g : groups)
      emit(g, percentOf(g.base, doc.discountPercent), &doc.discountPercent, nullptr);
  }
}

// The tax correction of a document taken over from another system: it keeps
// the gross it reported there when the difference is only rounding.
std::optional<Decimal> sourceCorrection(const SalesDoc& doc, const Decimal& computed) {
  if (!doc.sourceGross || !doc.isTakenOver()) return std::nullopt;
  Decimal difference = doc.sourceGross->abs() - computed.abs();
  if (difference.isZero() || difference.abs() > Books::maxSourceRounding) return std::nullopt;
  if (computed.isNegative()) difference = -difference;
  return difference;
}

InvoiceType invoiceTypeOf(DocType t) {
  switch (t) {
    case DocType::partialInvoice:
      return InvoiceType::partialConstruction;
    case DocType::finalInvoice:
      return InvoiceType::finalConstruction;
    case DocType::creditNote:
    case DocType::cancellation:
      return InvoiceType::creditNote;
    default:
      return InvoiceType::invoice;
  }
}

std::optional<Date> dateOf(const std::optional<LocalDateTime>& v) {
  return v ? std::optional<Date>(v->date()) : std::nullopt;
}

// Runs compute() without the lock and then install(result) with it. `busy`
// tells other readers, who wait on `done`, that the result is on its way; it
// is cleared and they are woken whether compute succeeds or throws.
template <typename Compute, typename Install>
void computeUnlocked(std::unique_lock<std::mutex>& lock, std::condition_variable& done, bool& busy,
                     const Compute& compute, const Install& install) {
  busy = true;
  lock.unlock();
  try {
    auto result = compute();
    lock.lock();
    install(std::move(result));
  } catch (...) {
    if (!lock.owns_lock()) lock.lock();
    busy = false;
    done.notify_all();
    throw;
  }
  busy = false;
  done.notify_all();
}

// ---- Fingerprint of everything the totals of a document depend on ----

void put(std::string& out, const void* p, std::size_t n) {
  out.append(static_cast<const char*>(p), n);
}

void put(std::string& out, std::int64_t v) { put(out, &v, sizeof v); }

void put(std::string& out, std::string_view s) {
  put(out, static_cast<std::int64_t>(s.size()));
  out.append(s);
}

// Scale, sign and every limb of the mantissa: equal bytes mean an identical
// value with an identical scale, so the cached figures are exactly the ones
// the computation would give.
void put(std::string& out, const Decimal& d) {
  const DecimalInt m = mantissaOf(d);
  const auto& b = m.backend();
  put(out, static_cast<std::int64_t>(d.scale()) * 4 + (d.sign() + 1));
  put(out, static_cast<std::int64_t>(b.size()));
  put(out, b.limbs(), b.size() * sizeof(*b.limbs()));
}

void put(std::string& out, const std::optional<Decimal>& d) {
  put(out, static_cast<std::int64_t>(d.has_value()));
  if (d) put(out, *d);
}

}  // namespace

std::string percentDe(const Decimal& v) {
  std::string s = fmtDe(v);
  auto pos = s.find(",00");
  if (pos != std::string::npos) s.erase(pos, 3);
  return s;
}

// ---- Caches: totals per document and the credit-note index ----
//
// Two ways to serve a document's totals without building its invoice again:
// - a document of documents() can change only inside editDocuments or
//   setDocuments, which drop every slot, so its slot stays right as long as
//   the one company setting the totals read (smallBusiness) is unchanged;
// - any other document (a draft in the editor, a copy) is looked up by
//   identifier and used only when the bytes of everything its totals depend
//   on are the same as when they were computed.

struct Books::Shared {
  struct Entry {
    std::string fingerprint;
    Totals totals;
  };
  std::mutex mutex;
  std::unordered_map<std::string, Entry> totals;
};

namespace {
// Runs shorter than this are hashed: each run costs a step of the search.
constexpr std::size_t kRun = 64;

std::uintptr_t addressOf(const SalesDoc* doc) { return reinterpret_cast<std::uintptr_t>(doc); }

// The position `doc` has when it lies in one of the runs; whether the list
// still holds it there is for the caller to check.
template <typename Index>
std::optional<std::size_t> runPosition(const Index& x, const SalesDoc* doc) {
  const std::uintptr_t at = addressOf(doc);
  auto it = std::upper_bound(x.runs.begin(), x.runs.end(), at,
                             [](std::uintptr_t a, const auto& run) { return a < run.first; });
  if (it == x.runs.begin()) return std::nullopt;
  --it;
  const std::uintptr_t offset = at - it->first;
  if (offset % sizeof(SalesDoc) != 0 || offset / sizeof(SalesDoc) >= it->size) return std::nullopt;
  return it->position + offset / sizeof(SalesDoc);
}

// Records the position of the listed `doc` unless its run already gives it.
template <typename Index>
void address(Index& x, const SalesDoc* doc, std::size_t position) {
  if (runPosition(x, doc) != position) x.others.insert_or_assign(doc, position);
}

// Every listed document's position by its address (Index::runs and others).
template <typename Index>
void addressRuns(Index& x, const SalesDocs::Shared& documents) {
  x.runs.clear();
  x.others.clear();
  for (std::size_t i = 0; i < documents.size();) {
    const std::uintptr_t first = addressOf(documents[i].get());
    std::size_t j = i + 1;
    while (j < documents.size() &&
           addressOf(documents[j].get()) == first + (j - i) * sizeof(SalesDoc))
      ++j;
    if (j - i >= kRun)
      x.runs.push_back({first, j - i, i});
    else
      for (std::size_t k = i; k < j; ++k) x.others.emplace(documents[k].get(), k);
    i = j;
  }
  std::sort(x.runs.begin(), x.runs.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
}
}  // namespace

Books::Books() : index_(std::make_unique<Index>()), shared_(std::make_shared<Shared>()) {}

namespace {
SalesDocs::Shared sharedOf(std::vector<SalesDoc> documents) {
  return SalesDocs::together(std::move(documents));
}

SalesDocs::Shared copiesOf(const std::vector<const SalesDoc*>& from) {
  std::vector<SalesDoc> copies(from.size());
  forBlocks(from.size(), 4096, [&](std::size_t, std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) copies[i] = *from[i];
  });
  return SalesDocs::together(std::move(copies));
}
}  // namespace

Books::Books(CompanySettings company, std::vector<SalesDoc> documents)
    : company(std::move(company)),
      documents_(sharedOf(std::move(documents))),
      index_(std::make_unique<Index>()),
      shared_(std::make_shared<Shared>()) {
  addressAll();
}

void Books::addressAll() {
  addressRuns(*index_, documents_);
  longest_ = {};
  for (const auto& run : index_->runs)
    if (run.size > longest_.size) longest_ = {run.first, run.size, run.position, 0};
}

std::unique_ptr<Books> Books::sharing(CompanySettings company, SalesDocs::Shared documents) {
  auto books = std::make_unique<Books>(std::move(company));
  books->documents_ = std::move(documents);
  books->addressAll();
  return books;
}

std::unique_ptr<Books> Books::ofCopies(CompanySettings company,
                                       const std::vector<const SalesDoc*>& documents) {
  return sharing(std::move(company), copiesOf(documents));
}

// Copies share the identifier-keyed cache: it checks content, so any Books
// may use it. The documents never change in place, so copies share them too.
Books::Books(const Books& o)
    : company(o.company),
      documents_(o.documents_),
      index_(std::make_unique<Index>()),
      shared_(o.shared_) {
  addressAll();
}

// By copy and move: the settings' ordered maps cannot be copy-assigned.
Books& Books::operator=(const Books& o) {
  if (this != &o) {
    Books copy(o);
    *this = std::move(copy);
  }
  return *this;
}

Books::Books(Books&&) noexcept = default;
Books& Books::operator=(Books&&) noexcept = default;
Books::~Books() = default;

void Books::setDocuments(std::vector<SalesDoc> documents) {
  setDocuments(sharedOf(std::move(documents)));
}

void Books::setDocuments(SalesDocs::Shared documents) {
  documents_ = std::move(documents);
  ++revision_;
  indexDirty();
}

std::uint64_t Books::newEpoch() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

std::optional<Books::Upserts> Books::upsertsSince(std::uint64_t epoch,
                                                  std::uint64_t revision) const {
  if (epoch != epoch_ || revision > revision_) return std::nullopt;
  Upserts out;
  auto it = std::partition_point(upserts_.begin(), upserts_.end(),
                                 [&](const Upsert& u) { return u.revision <= revision; });
  for (; it != upserts_.end(); ++it) out.positions.push_back(it->position);
  return out;
}

void Books::indexDirty() {
  epoch_ = newEpoch();
  upserts_.clear();
  if (!index_) index_ = std::make_unique<Index>();
  std::lock_guard lock(index_->mutex);
  dropNoteLinks();
  index_->slots.clear();
  index_->positions.clear();
  index_->positioned = false;
  index_->open.reset();
  addressAll();
}


void Books::dropNoteLinks() const {
  index_->built = false;
  index_->links = {};
}

// With the index mutex held and the positions by identifier built.
void Books::noteUpsert(std::size_t position, const SalesDoc* before, const SalesDoc& after) {
  // A long log is worth less than computing everything once.
  constexpr std::size_t kKept = 4096;
  if (upserts_.size() >= kKept) {
    epoch_ = newEpoch();
    upserts_.clear();
  }
  upserts_.push_back({revision_, position});
  // What a note may credit: the document it names as source and those
  // whose number it lists as preceding.
  std::vector<std::string_view> numbers;
  for (const SalesDoc* note : {before, &after}) {
    if (!note || note->type != DocType::creditNote) continue;
    if (note->sourceDocId)
      if (auto it = index_->positions.find(*note->sourceDocId); it != index_->positions.end())
        upserts_.push_back({revision_, it->second});
    numbers.insert(numbers.end(), note->precedingNumbers.begin(), note->precedingNumbers.end());
  }
  if (numbers.empty()) return;
  for (std::size_t i = 0; i < documents_.size(); ++i)
    if (documents_[i]->number &&
        std::find(numbers.begin(), numbers.end(), *documents_[i]->number) != numbers.end())
      upserts_.push_back({revision_, i});
}

std::optional<std::size_t> Books::positionById(std::string_view id) {
  Index& x = *index_;
  // A lookup by identifier: the repository upserts one document per write.
  if (!x.positioned) {
    x.positions.reserve(documents_.size());
    for (std::size_t i = 0; i < documents_.size(); ++i) x.positions.emplace(documents_[i]->id, i);
    x.positioned = true;
  }
  auto known = x.positions.find(std::string(id));
  if (known == x.positions.end()) return std::nullopt;
  return known->second;
}

void Books::replaceAt(std::size_t position, std::shared_ptr<const SalesDoc> doc) {
  Index& x = *index_;
  if (position - longest_.position < longest_.size) {
    const std::uintptr_t own = longest_.first + (position - longest_.position) * sizeof(SalesDoc);
    const bool was = addressOf(documents_[position].get()) == own;
    const bool is = addressOf(doc.get()) == own;
    if (was && !is) ++longest_.displaced;
    if (!was && is) --longest_.displaced;
  }
  x.others.erase(documents_[position].get());
  address(x, doc.get(), position);
  documents_[position] = std::move(doc);
}

void Books::unshare(const SalesDoc& doc) {
  std::lock_guard lock(index_->mutex);
  auto i = positionOf(doc);
  if (i) replaceAt(*i, std::make_shared<const SalesDoc>(doc));
}

void Books::upsertDocument(SalesDoc doc) {
  upsertDocument(std::make_shared<const SalesDoc>(std::move(doc)));
}

void Books::upsertDocument(std::shared_ptr<const SalesDoc> doc) {
  std::lock_guard lock(index_->mutex);
  ++revision_;
  Index& x = *index_;
  if (auto known = positionById(doc->id)) {
    const std::size_t i = *known;
    const SalesDoc& before = *documents_[i];
    if (&before == doc.get()) {
      // Changed in place without unshare: what it was is gone, so nothing
      // it touched can be followed.
      replaceAt(i, std::move(doc));
      epoch_ = newEpoch();
      upserts_.clear();
      if (i < x.slots.size()) x.slots[i] = {};
      dropNoteLinks();
      return;
    }
    bool links = before.type != doc->type || before.number != doc->number ||
                 before.sourceDocId != doc->sourceDocId ||
                 before.precedingNumbers != doc->precedingNumbers;
    noteUpsert(i, &before, *doc);
    replaceAt(i, std::move(doc));
    if (i < x.slots.size()) x.slots[i] = {};
    if (links) dropNoteLinks();
    return;
  }
  bool isNote = doc->type == DocType::creditNote;  // it may credit documents already listed
  noteUpsert(documents_.size(), nullptr, *doc);
  x.positions.emplace(doc->id, documents_.size());
  address(x, doc.get(), documents_.size());
  documents_.push_back(std::move(doc));
  if (x.slots.size() + 1 == documents_.size())
    x.slots.emplace_back();
  else
    x.slots.clear();
  if (!x.built) return;
  if (isNote) {
    dropNoteLinks();
    return;
  }
  std::vector<std::size_t> found = lookUpNotes(*documents_.back());
  x.links.notes.insert(x.links.notes.end(), found.begin(), found.end());
  x.links.noteStart.push_back(x.links.notes.size());
}

void Books::removeDocument(std::string_view id) {
  auto it = std::find_if(documents_.begin(), documents_.end(),
                         [&](const std::shared_ptr<const SalesDoc>& d) { return d->id == id; });
  if (it == documents_.end()) return;
  documents_.erase(it);
  ++revision_;
  indexDirty();  // every later position moves
}

std::optional<std::size_t> Books::positionElsewhere(const SalesDoc& doc) const {
  const Index& x = *index_;
  if (x.runs.size() > 1) {
    std::optional<std::size_t> at = runPosition(x, &doc);
    if (at && documents_[*at].get() == &doc) return at;
  }
  if (x.others.empty()) return std::nullopt;
  auto it = x.others.find(&doc);
  if (it == x.others.end()) return std::nullopt;
  return it->second;
}

namespace {

// Appends the positions of the notes that may credit `doc`, sorted and once each.
void appendNotes(const NoteLinks& links, const SalesDoc& doc, std::vector<std::size_t>& out) {
  const std::size_t start = out.size();
  auto add = [&](const auto& map, const std::string& key) {
    auto it = map.find(key);
    if (it != map.end()) out.insert(out.end(), it->second.begin(), it->second.end());
  };
  add(links.bySource, doc.id);
  if (doc.number) add(links.byNumber, *doc.number);
  auto first = out.begin() + static_cast<std::ptrdiff_t>(start);
  std::sort(first, out.end());
  out.erase(std::unique(first, out.end()), out.end());
}

// Only a credit note can credit a document, and a document's type, source
// and preceding numbers change only through the calls that drop the links.
NoteLinks linksOf(const SalesDocs& docs) {
  NoteLinks x;
  // Blocks of the list are read side by side, first to find the credit
  // notes and then, with the maps built, to look up each document's notes;
  // each block keeps what it found to itself until they are joined in list order.
  constexpr std::size_t kBlock = 2048;
  struct Part {
    std::vector<std::size_t> counts;
    std::vector<std::size_t> notes;
  };
  std::vector<Part> parts((docs.size() + kBlock - 1) / kBlock);
  forBlocks(docs.size(), kBlock, [&](std::size_t k, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
      if (docs[i].type == DocType::creditNote) parts[k].notes.push_back(i);
  });
  std::size_t noteCount = 0;
  for (const Part& p : parts) noteCount += p.notes.size();
  x.bySource.reserve(noteCount);
  x.byNumber.reserve(noteCount);
  for (Part& p : parts) {
    for (std::size_t i : p.notes) {
      const SalesDoc& d = docs[i];
      if (d.sourceDocId) x.bySource[*d.sourceDocId].push_back(i);
      for (const std::string& n : d.precedingNumbers) {
        auto& list = x.byNumber[n];
        if (list.empty() || list.back() != i) list.push_back(i);
      }
    }
    p.notes.clear();
  }
  forBlocks(docs.size(), kBlock, [&](std::size_t k, std::size_t from, std::size_t to) {
    Part& p = parts[k];
    p.counts.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
      const std::size_t before = p.notes.size();
      appendNotes(x, docs[i], p.notes);
      p.counts.push_back(p.notes.size() - before);
    }
  });
  std::size_t total = 0;
  for (const Part& p : parts) total += p.notes.size();
  x.notes.reserve(total);
  x.noteStart.reserve(docs.size() + 1);
  x.noteStart.push_back(0);
  for (const Part& p : parts) {
    x.notes.insert(x.notes.end(), p.notes.begin(), p.notes.end());
    for (std::size_t c : p.counts) x.noteStart.push_back(x.noteStart.back() + c);
  }
  return x;
}

}  // namespace

void Books::buildIndex(std::unique_lock<std::mutex>& lock) const {
  Index& x = *index_;
  while (!x.built) {
    if (x.building) {
      x.computed.wait(lock);
      continue;
    }
    computeUnlocked(
        lock, x.computed, x.building, [this] { return linksOf(documents()); },
        [&x](NoteLinks links) {
          x.links = std::move(links);
          x.built = true;
        });
  }
}

std::vector<std::size_t> Books::noteCandidates(const SalesDoc& doc) const {
  std::unique_lock lock(index_->mutex);
  buildIndex(lock);
  const NoteLinks& x = index_->links;
  if (auto i = positionOf(doc))
    return {x.notes.begin() + static_cast<std::ptrdiff_t>(x.noteStart[*i]),
            x.notes.begin() + static_cast<std::ptrdiff_t>(x.noteStart[*i + 1])};
  return lookUpNotes(doc);
}

std::vector<std::size_t> Books::lookUpNotes(const SalesDoc& doc) const {
  std::vector<std::size_t> found;
  appendNotes(index_->links, doc, found);
  return found;
}

struct Books::Scratch {
  std::vector<PricedLine> lines;
  std::vector<Group> groups;
  std::vector<Group> taxGroups;
};

// The figures of toInvoice(doc) without building it: no texts, no allowance
// rows, and each line's net computed once. Every step is the one the invoice
// takes, so value and scale are the same.
Books::Totals Books::computeTotals(const SalesDoc& doc, bool smallBusiness, Scratch& s) {
  s.lines.clear();
  for (const DocLine& l : doc.lines)
    if (isBillable(l)) s.lines.push_back(pricedLine(l, smallBusiness));
  groupLines(
      s.lines, [](const PricedLine&) { return true; }, s.taxGroups);
  // Sums are exact: the order of the terms changes neither value nor scale.
  Decimal lineTotal;
  for (const Group& g : s.taxGroups) lineTotal += g.base;
  Decimal allowanceTotal;
  spreadDiscounts(doc, s.lines, s.groups,
                  [&](const Group& g, const Decimal& amount, const Decimal*, const DocDiscount*) {
                    allowanceTotal += amount;
                    for (Group& t : s.taxGroups)
                      if (sameVatGroup(t.category, *t.rate, g.category, *g.rate)) t.base -= amount;
                  });
  Decimal taxTotal;
  bool rated = false;
  for (const Group& g : s.taxGroups) {
    taxTotal += (g.base * *g.rate).timesRounded(kHundredth, 2);
    rated = rated || g.rate->sign() > 0;
  }
  Decimal net = lineTotal - allowanceTotal;
  // The invoice adds the correction to one group with a rate; without one it is lost.
  if (auto c = sourceCorrection(doc, net + taxTotal); c && rated) taxTotal += *c;
  Decimal gross = net + taxTotal;
  Decimal payable = gross - (doc.prepaidGross ? *doc.prepaidGross : Decimal());
  return {gross, net, payable};
}

std::string totalsFingerprint(const SalesDoc& doc, bool smallBusiness) {
  std::string f;
  f.reserve(64 + doc.lines.size() * 96);
  put(f, static_cast<std::int64_t>(smallBusiness));
  put(f, static_cast<std::int64_t>(doc.isTakenOver()));
  put(f, doc.sourceGross);
  put(f, doc.prepaidGross);
  put(f, doc.discountPercent);
  put(f, static_cast<std::int64_t>(doc.discounts.size()));
  for (const DocDiscount& d : doc.discounts) {
    put(f, d.percent);
    put(f, d.amount);
    put(f, d.scopeOz);
  }
  put(f, static_cast<std::int64_t>(doc.lines.size()));
  for (const DocLine& l : doc.lines) {
    put(f, static_cast<std::int64_t>(l.kind) * 2 + l.optional);
    put(f, static_cast<std::int64_t>(l.taxKey));
    put(f, l.quantity);
    put(f, l.price);
    put(f, l.discountPercent);
    put(f, l.oz);
  }
  return f;
}

void Books::fillAllTotals(std::unique_lock<std::mutex>& lock) const {
  const bool small = company.smallBusiness;
  auto compute = [docs = documents(), small] {
    constexpr std::size_t kBlock = Index::Slots::kBlock;
    std::vector<std::vector<Index::Slot>> blocks((docs.size() + kBlock - 1) / kBlock);
    // Each block reads the documents and writes only its own slots. A
    // document whose computation throws keeps an empty slot, so the
    // caller's thread computes it again when asked and the error surfaces
    // there, for that document alone.
    forBlocks(docs.size(), kBlock, [&](std::size_t k, std::size_t from, std::size_t to) {
      Scratch scratch;
      std::vector<Index::Slot>& out = blocks[k];
      out.reserve(to - from);
      for (std::size_t i = from; i < to; ++i) {
        Index::Slot& slot = out.emplace_back();
        try {
          slot.totals = computeTotals(docs[i], small, scratch);
          slot.smallBusiness = small;
          slot.valid = true;
        } catch (...) {
        }
      }
    });
    return blocks;
  };
  Index& x = *index_;
  computeUnlocked(lock, x.computed, x.filling, compute,
                  [&x, n = documents_.size()](std::vector<std::vector<Index::Slot>> blocks) {
                    x.slots.assign(std::move(blocks), n);
                  });
}

Books::Totals Books::totalsOf(const SalesDoc& doc) const {
  const bool small = company.smallBusiness;
  if (auto i = documentPosition(doc)) {
    {
      std::unique_lock lock(index_->mutex);
      Index& x = *index_;
      // A new list or another small-business setting: every slot is to be
      // computed, so compute them all at once.
      while (x.slots.size() != documents_.size() ||
             (x.slots[*i].valid && x.slots[*i].smallBusiness != small)) {
        if (x.filling)
          x.computed.wait(lock);
        else
          fillAllTotals(lock);
      }
      const Index::Slot& s = x.slots[*i];
      if (s.valid && s.smallBusiness == small) return s.totals;
    }
    Scratch scratch;
    Totals t = computeTotals(doc, small, scratch);
    std::lock_guard lock(index_->mutex);
    // Another reader may have sized the slots meanwhile; the list itself
    // changes only while nobody reads.
    if (index_->slots.size() == documents_.size()) index_->slots[*i] = {true, small, t};
    return t;
  }
  std::string fingerprint = totalsFingerprint(doc, small);
  {
    std::lock_guard lock(shared_->mutex);
    auto it = shared_->totals.find(doc.id);
    if (it != shared_->totals.end() && it->second.fingerprint == fingerprint)
      return it->second.totals;
  }
  Scratch scratch;
  Totals t = computeTotals(doc, small, scratch);
  std::lock_guard lock(shared_->mutex);
  shared_->totals[doc.id] = {std::move(fingerprint), t};
  return t;
}

std::vector<std::pair<Decimal, Decimal>> Books::grossAndNetOfAll() const {
  std::vector<std::pair<Decimal, Decimal>> out;
  out.reserve(documents_.size());
  const bool small = company.smallBusiness;
  std::vector<std::size_t> missing;
  {
    std::unique_lock lock(index_->mutex);
    Index& x = *index_;
    while (x.slots.size() != documents_.size() || x.filling) {
      if (x.filling)
        x.computed.wait(lock);
      else
        fillAllTotals(lock);
    }
    for (std::size_t i = 0; i < documents_.size(); ++i) {
      const Index::Slot& slot = x.slots[i];
      const bool valid = slot.valid && slot.smallBusiness == small;
      out.emplace_back(valid ? slot.totals.gross : Decimal(), valid ? slot.totals.net : Decimal());
      if (!valid) missing.push_back(i);
    }
  }
  // A document the fill could not compute, or one of another setting: the
  // caller's thread computes it, and its error surfaces here.
  for (std::size_t i : missing) {
    Totals t = totalsOf(*documents_[i]);
    out[i] = {t.gross, t.net};
  }
  return out;
}

Decimal Books::grossOf(const SalesDoc& doc) const { return totalsOf(doc).gross; }
Decimal Books::netOf(const SalesDoc& doc) const { return totalsOf(doc).net; }
Decimal Books::payableOf(const SalesDoc& doc) const { return totalsOf(doc).payable; }

// ---- Parties ----

Party Books::seller() const {
  const CompanySettings& c = company;
  Party p;
  bool hasVatId = c.vatId && !c.vatId->empty();
  if (!hasVatId && c.taxNumber && !c.taxNumber->empty()) p.taxRegistration = c.taxNumber;
  p.legalInfo = c.legalInfo;
  p.website = c.website;
  p.name = c.name;
  p.address = Address{c.street, std::nullopt, c.postcode, c.city, c.countryCode};
  if (hasVatId) p.vatId = c.vatId;
  if (c.taxNumber && !c.taxNumber->empty()) p.taxNumber = c.taxNumber;
  p.email = c.email;
  p.contact = Contact{c.contactName.empty() ? c.name : c.contactName, c.phone, c.email};
  return p;
}

Party Books::buyerOf(const SalesDoc& doc) const {
  Party p;
  p.name = doc.buyerName;
  p.address = Address{doc.buyerStreet, nonEmpty(doc.buyerExtra), doc.buyerPostcode, doc.buyerCity,
                      doc.buyerCountry};
  p.vatId = nonEmpty(doc.buyerVatId);
  p.email = doc.buyerEmail.empty() ? std::string(kNoBuyerEmail) : doc.buyerEmail.str();
  if (!doc.buyerContactName.empty())
    p.contact = Contact{doc.buyerContactName, doc.buyerContactPhone, doc.buyerContactEmail};
  return p;
}

std::optional<DeliveryParty> Books::deliveryOf(const SalesDoc& doc) const {
  if (doc.hasDeliveryAddress())
    return DeliveryParty{doc.deliveryName.empty() ? doc.buyerName : doc.deliveryName,
                         Address{doc.deliveryStreet, nonEmpty(doc.deliveryExtra),
                                 doc.deliveryPostcode, doc.deliveryCity, doc.deliveryCountry}};
  // An intra-Community supply names the country it went to (EN 16931 BR-IC-12); without
  // an address of its own it went to the buyer.
  bool intraCommunity = std::any_of(doc.lines.begin(), doc.lines.end(), [&](const DocLine& l) {
    return isBillable(l) && category(effectiveTaxKey(l)) == TaxCategory::intraCommunity;
  });
  if (!intraCommunity) return std::nullopt;
  return DeliveryParty{doc.buyerName, buyerOf(doc).address};
}

TaxKey Books::effectiveTaxKey(const DocLine& line) const {
  return keyOf(line, company.smallBusiness);
}

TaxKey Books::taxKeyOf(const SalesDoc& doc, const TaxBreakdown& group) const {
  for (const DocLine& l : doc.lines) {
    if (!isBillable(l)) continue;
    TaxKey k = effectiveTaxKey(l);
    if (category(k) == group.category && rate(k) == group.rate) return k;
  }
  for (const TaxKeyInfo& k : kTaxKeys)
    if (k.category == group.category && rate(k.key) == group.rate) return k.key;
  return TaxKey::standard19;
}

// ---- The invoice ----

// Lines and allowances: everything the totals depend on.
void Books::priceInto(Invoice& inv, const SalesDoc& doc) const {
  PositionNumbers numbers = positionNumbers(doc.lines);
  std::vector<PricedLine> priced;
  priced.reserve(doc.lines.size());
  inv.lines.reserve(doc.lines.size());
  for (const DocLine& l : doc.lines) {
    if (!isBillable(l)) continue;
    const PricedLine& p = priced.emplace_back(pricedLine(l, company.smallBusiness));
    TaxKey key = effectiveTaxKey(l);
    InvoiceLine& il = inv.lines.emplace_back();
    if (!p.oz.empty()) il.sellerItemId = std::string(p.oz);
    il.quantity = l.quantity;
    il.netPrice = l.effectivePrice();
    il.taxCategory = p.category;
    il.taxRate = *p.rate;
    const std::string* number = numbers.find(l.id);
    il.id = number ? *number : std::string();
    il.name = l.name.empty() ? "(ohne Bezeichnung)" : l.name;
    std::string description = lineDescription(l);
    if (!description.empty()) il.description = std::move(description);
    il.unitCode = l.unitCode;
    if (auto note = exemptionNote(key)) il.exemptionReason = std::string(*note);
  }
  std::vector<Group> groups;
  const DocDiscount* labelled = nullptr;
  std::string reason;
  spreadDiscounts(
      doc, priced, groups,
      [&](const Group& g, const Decimal& amount, const Decimal* percent, const DocDiscount* d) {
        if (reason.empty() || d != labelled) {
          reason = d ? d->label() : "Rabatt " + percentDe(doc.discountPercent) + " %";
          labelled = d;
        }
        DocumentAllowance& a = inv.allowances.emplace_back();
        a.amount = amount;
        a.reason = reason;
        a.taxCategory = g.category;
        a.taxRate = *g.rate;
        if (percent) {
          a.percent = *percent;
          a.baseAmount = g.base;
        }
      });
  inv.prepaidAmount = doc.prepaidGross;
  if (doc.sourceGross && doc.isTakenOver())
    inv.taxCorrection = sourceCorrection(doc, inv.grandTotal());
}

Invoice Books::toInvoice(const SalesDoc& doc) const {
  Invoice inv;
  priceInto(inv, doc);
  std::vector<TaxKey> keysSeen;
  for (const DocLine& l : doc.lines) {
    if (!isBillable(l)) continue;
    TaxKey key = effectiveTaxKey(l);
    if (std::find(keysSeen.begin(), keysSeen.end(), key) == keysSeen.end()) keysSeen.push_back(key);
  }

  if (!doc.subject.empty()) inv.notes.push_back(doc.subject);
  for (TaxKey k : keysSeen)
    if (auto h = hint(k)) inv.notes.emplace_back(*h);
  if (doc.cancelsId && !doc.precedingNumbers.empty())
    inv.notes.push_back("Storno der Rechnung " + doc.precedingNumbers.front());

  PaymentInstructions& pay = inv.paymentInstructions;
  if (!company.bankAccounts.empty()) {
    const BankAccount& a = company.bankAccounts.front();
    pay.iban = a.iban;
    pay.bic = a.bic;
    pay.accountName = a.accountName;
  }
  // An account name left empty in the settings is no name: the payee is the firm.
  if (!pay.accountName || pay.accountName->empty()) pay.accountName = company.name;
  DocPhrases phrases{doc.language};
  std::vector<std::string> terms;
  if (doc.skontoPercent && doc.skontoDays)
    terms.push_back(phrases.skonto(*doc.skontoDays, percentDe(*doc.skontoPercent)));
  if (doc.dueDate) terms.push_back(phrases.payableBy(dateDe(doc.dueDate->date())));
  if (!terms.empty()) {
    std::string joined = terms.front();
    for (std::size_t i = 1; i < terms.size(); ++i) joined += " " + terms[i];
    pay.paymentTerms = std::move(joined);
  }
  pay.dueDate = dateOf(doc.dueDate);

  inv.number = doc.number ? *doc.number : "ENTWURF";
  inv.issueDate = doc.date.date();
  inv.type = invoiceTypeOf(doc.type);
  inv.seller = seller();
  inv.buyer = buyerOf(doc);
  inv.delivery = deliveryOf(doc);
  inv.buyerReference = !doc.buyerReference.empty() ? doc.buyerReference.str()
                       : doc.number                ? *doc.number
                                                   : "-";
  inv.deliveryDate = dateOf(doc.deliveryDate);
  if (!doc.deliveryDate && !doc.periodStart) inv.deliveryDate = doc.date.date();
  inv.periodStart = dateOf(doc.periodStart);
  inv.periodEnd = dateOf(doc.periodEnd);
  inv.precedingInvoiceNumbers = doc.precedingNumbers;
  return inv;
}

}  // namespace korvane
