#pragma once

// The document lists: filter, search and sort a group of documents, describe
// the active filters, add up the list and export it as CSV or PDF.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/base/model.h"
#include "core/src/model/sales_doc.h"

namespace korvane {

class Books;
struct PdfResources;

// What the lists need of the sales-document books: the figures of one
// document from its invoice model. `Books` provides them.
class DocFigures {
 public:
  virtual ~DocFigures() = default;
  // Tax basis total: line nets less document allowances.
  virtual Decimal netOf(const SalesDoc& doc) const = 0;
  // Tax basis total plus tax total.
  virtual Decimal grossOf(const SalesDoc& doc) const = 0;
  virtual Decimal openOf(const SalesDoc& doc) const = 0;
  // Open amount above 0 and a due date before the day of `now`.
  virtual bool isOverdue(const SalesDoc& doc, const LocalDateTime& now) const = 0;
};

// The figures of the firm's books; `books` must outlive it.
class BooksFigures : public DocFigures {
 public:
  explicit BooksFigures(const Books& books) : books_(books) {}
  Decimal netOf(const SalesDoc& doc) const override;
  Decimal grossOf(const SalesDoc& doc) const override;
  Decimal openOf(const SalesDoc& doc) const override;
  bool isOverdue(const SalesDoc& doc, const LocalDateTime& now) const override;

 private:
  const Books& books_;
};

enum class DocStatusFilter { all, draft, open, overdue, paid, cancelled };

// The label is the German word of a list's description ("Status: offen").
inline constexpr std::array<EnumEntry<DocStatusFilter>, 6> kDocStatusFilters{{
    {DocStatusFilter::all, "all", "alle"},
    {DocStatusFilter::draft, "draft", "Entwurf"},
    {DocStatusFilter::open, "open", "offen"},
    {DocStatusFilter::overdue, "overdue", "überfällig"},
    {DocStatusFilter::paid, "paid", "bezahlt"},
    {DocStatusFilter::cancelled, "cancelled", "storniert"},
}};

inline std::string_view name(DocStatusFilter f) { return enumName(kDocStatusFilters, f); }
inline std::string_view label(DocStatusFilter f) { return enumLabel(kDocStatusFilters, f); }
inline DocStatusFilter docStatusFilterFromName(std::string_view n) {
  return enumFromName(kDocStatusFilters, n);
}

enum class DocSort {
  dateDesc,
  dateAsc,
  numberDesc,
  numberAsc,
  amountDesc,
  amountAsc,
  openDesc,
  dueAsc,
  customer,
};

inline constexpr std::array<EnumEntry<DocSort>, 9> kDocSorts{{
    {DocSort::dateDesc, "dateDesc", "Datum, neueste zuerst"},
    {DocSort::dateAsc, "dateAsc", "Datum, älteste zuerst"},
    {DocSort::numberDesc, "numberDesc", "Nummer absteigend"},
    {DocSort::numberAsc, "numberAsc", "Nummer aufsteigend"},
    {DocSort::amountDesc, "amountDesc", "Betrag, höchster zuerst"},
    {DocSort::amountAsc, "amountAsc", "Betrag, niedrigster zuerst"},
    {DocSort::openDesc, "openDesc", "Offener Betrag, höchster zuerst"},
    {DocSort::dueAsc, "dueAsc", "Fälligkeit, früheste zuerst"},
    {DocSort::customer, "customer", "Kunde A–Z"},
}};

inline std::string_view name(DocSort s) { return enumName(kDocSorts, s); }
inline std::string_view label(DocSort s) { return enumLabel(kDocSorts, s); }
inline DocSort docSortFromName(std::string_view n) { return enumFromName(kDocSorts, n); }

using DocList = std::vector<const SalesDoc*>;

// The search texts of a document list, kept from one search to the next so
// that a keystroke only looks for the words. A text is folded once per state
// of its document: the owner of the documents forgets a document whenever it
// changes, and a text whose amounts the figures no longer give is folded
// again. Not for two threads at once.
class DocSearchTexts {
 public:
  // DocQuery::searchText(doc, books) of the document as it was when last
  // forgotten.
  const std::string& of(const SalesDoc& doc, const DocFigures& books);
  // Folds the texts of all documents at once, on several threads, with their
  // gross and net amounts given in the same order: for the open of their
  // owner, so that a first search of that list finds them made and placed.
  void prime(const SalesDocs& docs,
             const std::vector<std::pair<Decimal, Decimal>>& grossAndNet);
  // Marks the text to be folded again; the cost does not grow with the list.
  void forget(const std::string& id);
  void clear();
  std::size_t size() const { return byId_.size(); }

 private:
  friend struct DocQuery;
  struct Entry {
    Decimal gross{};
    Decimal net{};
    std::string folded;
    std::uint64_t pass = 0;
    bool stale = false;  // its document changed since it was folded
  };
  using Node = std::pair<const std::string, Entry>;
  // What a position of the lists searched lately held, so that a search of
  // the same list hashes no identifier again.
  struct Seen {
    const SalesDoc* doc = nullptr;
    Node* node = nullptr;
    // A short identifier again beside it, so that checking it reads no more memory.
    std::uint8_t idSize = 0;
    std::array<char, 31> id{};

    bool holds(const SalesDoc& d) const;
  };

  const std::string& at(std::size_t position, const SalesDoc& doc, const DocFigures& books);
  const std::string& refresh(Node& node, bool added, const SalesDoc& doc, const DocFigures& books);
  // Drops the texts of documents that no search of a list this long asked
  // for lately, so that deleted documents do not pile up.
  void endSearch(std::size_t listSize);

  std::unordered_map<std::string, Entry> byId_;
  std::vector<Seen> seen_;
  std::uint64_t pass_ = 1;
};

struct DocQuery {
  std::set<DocType> types{};
  std::string text{};  // search words
  DocStatusFilter status = DocStatusFilter::all;
  std::optional<std::string> contactId{};
  std::optional<std::string> projectId{};
  std::optional<LocalDateTime> dateFrom{};  // compared as days
  std::optional<LocalDateTime> dateTo{};
  std::optional<Decimal> minAmount{};  // of the absolute gross amount
  std::optional<Decimal> maxAmount{};
  DocSort sort = DocSort::dateDesc;

  // Any filter beyond the types and the order.
  bool hasFilters() const;
  // The matching documents in the order of `sort`, as pointers into `docs`.
  DocList apply(const DocFigures& books, const SalesDocs& docs,
                const LocalDateTime& today) const;
  DocList apply(const DocFigures& books, const DocList& docs, const LocalDateTime& today) const;
  // The same, with the search texts kept in `texts` between calls.
  DocList apply(const DocFigures& books, const SalesDocs& docs,
                const LocalDateTime& today, DocSearchTexts& texts) const;
  DocList apply(const DocFigures& books, const DocList& docs, const LocalDateTime& today,
                DocSearchTexts& texts) const;
  bool matches(const SalesDoc& doc, const DocFigures& books, const LocalDateTime& today) const;
  // Whether every word of `previous` lies inside a word of `next`: what
  // matches `next` then is among what matched `previous`.
  static bool narrows(std::string_view previous, std::string_view next);
  // The documents of `shown` (the result for the search text `previous`
  // with the same other filters and order) that match this query's text, in
  // their order; only for a text that narrows `previous`. When the documents
  // are elements of `searched`, the list the texts were primed or searched
  // with, their places there (`placeOf`) find the texts.
  using PlaceOf = std::function<std::optional<std::size_t>(const SalesDoc&)>;
  DocList refine(const DocFigures& books, const DocList& shown, std::string_view previous,
                 DocSearchTexts& texts, const PlaceOf& placeOf = {}) const;
  // Lower case: number, buyer, subject, reference, internal note, every
  // line's position number and name, German gross and net amount.
  static std::string searchText(const SalesDoc& doc, const DocFigures& books);
  // "Status: overdue · Kunde: Müller · Zeitraum: 01.01.2025 bis …".
  std::string describe(const std::optional<std::string>& contactName,
                       const std::optional<std::string>& projectName) const;

 private:
  // The search words are split once per list, not once per document.
  // `texts` with the document's position in the list searched, or null.
  bool matchesWords(const SalesDoc& doc, const DocFigures& books, const LocalDateTime& today,
                    const std::vector<std::string>& wanted, DocSearchTexts* texts,
                    std::size_t position) const;
  DocList applyWith(const DocFigures& books, const DocList& docs, const LocalDateTime& today,
                    DocSearchTexts* texts) const;
};

struct DocTotals {
  Decimal net{};
  Decimal gross{};
  Decimal open{};

  bool operator==(const DocTotals&) const = default;
};

// Credit notes and cancellations count negative in net and gross.
DocTotals docTotals(const DocFigures& books, const DocList& docs);

// The list as CSV text: ";" between fields, CR LF after every line, texts
// quoted. A text field that a spreadsheet would run as a formula (it begins
// with "=", "+", "-" or "@") gets a leading apostrophe.
std::string docListCsv(const DocFigures& books, const DocList& docs);
// The same as the Windows-1252 bytes that spreadsheets open; what the code
// page lacks becomes "?".
std::string docListCsvAnsi(const DocFigures& books, const DocList& docs);

// The list as a PDF in A4 landscape: "<firm> · <title>", the description and
// "Stand <today> · N Belege" at the top of every page, "Seite x von y" at the
// bottom, one table with a Summe row of `docTotals` at its end. Needs no
// shared state, so a caller may run it on a worker thread.
std::string docListPdf(const DocFigures& books, const DocList& docs, const PdfResources& resources,
                       std::string_view description, std::string_view title,
                       std::string_view firmName, const LocalDateTime& today);
// The same with the firm's name from the company settings of `books`.
std::string docListPdf(const Books& books, const DocList& docs, const PdfResources& resources,
                       std::string_view description, std::string_view title,
                       const LocalDateTime& today = LocalDateTime::now());

}  // namespace korvane
