/*
 * Turns bank statements in CAMT XML or CSV into transactions and works out which open invoices and
 * expenses they settle. BankImporter decodes the bytes, picks the format and fills one
 * BankTransaction per booked entry, with money in positive and money out negative. PaymentMatcher
 * takes transactions without allocations and returns matches that are unambiguous, while
 * SuggestionIndex scores likely invoices and proposes splits for a person to choose from. Both
 * compare lower-cased text reduced to letters and digits, and both read open amounts through the
 * matcher's cache, so a matcher describes the books as they stood when each document was first
 * asked for. validateSplit checks proposed allocations against those open amounts, and
 * reversalPairs finds bookings that cancel each other.
 */
#include "core/src/bank/bank.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <unordered_set>

#include "core/src/base/errors.h"
#include "core/src/base/money.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "core/src/files/xml_read.h"

namespace korvane {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Expects lower-cased input: capitals and the bytes of umlauts do not count, so "müller" is
// reduced to "mller". Both sides of a comparison go through the same reduction, so they still
// agree.
bool isAlnum(char c) { return isDigit(c) || (c >= 'a' && c <= 'z'); }

std::string eurText(const Decimal& v) { return fmtDe(v) + " €"; }

// An empty needle is found in every text, which is why the name comparisons demand a minimum
// length before they come here.
bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

template <class... Words>
bool containsAny(std::string_view s, Words... words) {
  return (contains(s, words) || ...);
}

// ---- CSV ----

std::size_t countOf(std::string_view s, char c) {
  return static_cast<std::size_t>(std::count(s.begin(), s.end(), c));
}

// The leftmost field holding one of the words and none of the excluded ones.
int column(const std::vector<std::string>& header, std::initializer_list<std::string_view> words,
           std::initializer_list<std::string_view> excluded = {}) {
  // The header fields must be lower-cased already, since the words are compared as they stand. A
  // field counts when a word occurs anywhere in it, so "datum" also finds "buchungsdatum".
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string& f = header[i];
    if (std::none_of(words.begin(), words.end(),
                     [&](std::string_view w) { return contains(f, w); }))
      continue;
    if (std::any_of(excluded.begin(), excluded.end(),
                    [&](std::string_view w) { return contains(f, w); }))
      continue;
    return static_cast<int>(i);
  }
  return -1;
}

// The leftmost field that is exactly one of the names.
int exactColumn(const std::vector<std::string>& header,
                std::initializer_list<std::string_view> names) {
  for (std::size_t i = 0; i < header.size(); ++i)
    if (std::find(names.begin(), names.end(), header[i]) != names.end()) return static_cast<int>(i);
  // The -1 for a column not found can be handed on to cell(), which then reads every row as empty
  // there.
  return -1;
}

// Only a-z, ä, ö, ü and "/" kept.
std::string indicatorForm(std::string_view field) {
  // Drops blanks, hyphens and brackets so that spellings of one heading fall together:
  // "umsatz-typ" becomes "umsatztyp". Capitals would be dropped too, so the field has to be
  // lower-cased first.
  std::string out;
  for (std::size_t i = 0; i < field.size();) {
    const std::size_t start = i;
    const char32_t c = nextCodePoint(field, i);
    if ((c >= 'a' && c <= 'z') || c == U'ä' || c == U'ö' || c == U'ü' || c == '/')
      out.append(field.substr(start, i - start));
  }
  return out;
}

// A column that was not found (-1) and a row shorter than the header both give an empty text.
// Optional columns thus stay empty, and an empty date or amount makes the row unreadable further
// on.
std::string cell(const std::vector<std::string>& row, int column) {
  return column >= 0 && static_cast<std::size_t>(column) < row.size() ? row[column] : "";
}

// ---- CAMT ----

// The camt messages name entries by their place in the file.
[[noreturn]] void camtFault(const std::string& message) {
  throw FormatError("CAMT-Datei: " + message);
}

std::string trimmedText(pugi::xml_node n) { return trimBlanks(xml::text(n)); }

// ---- Matching ----

// The lower-cased text, its letters and digits alone, and where each of
// them stands in the lower-cased text (so that the digits around a number
// are checked on the text as written).
struct NormText {
  // For "RE-25-1001", `lower` is "re-25-1001", `norm` is "re251001" and `at` is 0, 1, 3, 4, 6, 7,
  // 8, 9. `norm` and `at` have the same length, and boundariesAt depends on that.
  std::string lower;
  std::string norm;
  std::vector<std::uint32_t> at;

  explicit NormText(std::string_view text) : lower(lowerText(text)) {
    norm.reserve(lower.size());
    at.reserve(lower.size());
    for (std::size_t i = 0; i < lower.size(); ++i)
      if (isAlnum(lower[i])) {
        norm += lower[i];
        at.push_back(static_cast<std::uint32_t>(i));
      }
  }

  // Whether the normalised number standing at k fits the digit boundaries.
  bool boundariesAt(std::size_t k, std::size_t length, bool strictStart) const {
    // The length must be at least 1. The digit check looks at `lower`, not `norm`: "re251001" is
    // refused in "RE-25-10012", but accepted in "RE-25-1001 2", where the blank ends the number
    // although `norm` runs both together.
    const std::size_t after = at[k + length - 1] + 1;
    if (after < lower.size() && isDigit(lower[after])) return false;
    // Needed for numbers that begin with a digit: with strictStart "4711" is not found in "14711".
    // Without it, digits may stand directly before the number.
    if (strictStart && at[k] > 0 && isDigit(lower[at[k] - 1])) return false;
    return true;
  }

  bool containsNumber(std::string_view number, bool strictStart) const {
    if (number.empty()) return false;
    // The search goes on one character after a refused place, because a later occurrence, even an
    // overlapping one, may still have fitting boundaries.
    for (std::size_t k = norm.find(number); k != std::string::npos; k = norm.find(number, k + 1))
      if (boundariesAt(k, number.size(), strictStart)) return true;
    return false;
  }
};

// Normalised numbers of many records, found in a text by looking up every
// piece of the text whose length some number has.
class NumberIndex {
 public:
  void add(std::string number, std::size_t item) {
    // An empty number would enter the length 0, and boundariesAt cannot judge a piece without a
    // last character.
    if (number.empty()) return;
    numbers_.push_back({std::move(number), item});
  }
  // Runs once, after the last add() and before the first find(). A later add() could move the
  // strings in `numbers_` and leave the keys of `byNumber_` pointing at freed memory.
  void build() {
    std::set<std::size_t> lengths;
    for (const auto& n : numbers_) {
      byNumber_[n.number].push_back(n.item);
      lengths.insert(n.number.size());
    }
    // Taken from an ordered set, so the lengths ascend; find() relies on this when it stops at the
    // first length that runs past the end of the text.
    lengths_.assign(lengths.begin(), lengths.end());
  }
  // The items whose number occurs with fitting boundaries, ascending, once each.
  std::vector<std::size_t> find(const NormText& text, bool strictStart = false) const {
    std::vector<std::size_t> out;
    const std::string_view norm = text.norm;
    // The work grows with the length of the text times the number of different lengths, not with
    // the number of records, so a large set of invoices costs little per transaction.
    for (std::size_t k = 0; k < norm.size(); ++k)
      for (std::size_t len : lengths_) {
        if (k + len > norm.size()) break;
        auto it = byNumber_.find(norm.substr(k, len));
        if (it == byNumber_.end() || !text.boundariesAt(k, len, strictStart)) continue;
        out.insert(out.end(), it->second.begin(), it->second.end());
      }
    // One item can be hit in several places. The ascending order also matters to the caller that
    // looks items up with a binary search.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

 private:
  struct Entry {
    std::string number;
    std::size_t item;
  };
  std::vector<Entry> numbers_;  // the views below point into these strings
  std::unordered_map<std::string_view, std::vector<std::size_t>> byNumber_;
  std::vector<std::size_t> lengths_;
};

// Ignored transactions and those with at least one allocation are left alone by automatic matching
// and by the search for reversals.
bool isFree(const BankTransaction& t) { return !t.ignored && t.allocations.empty(); }

bool hasNumber(const SalesDoc& d) { return d.number && !d.number->empty(); }

// The run of at least three digits the number ends in, or empty.
std::string tailDigits(std::string_view number) {
  // "RE-25-1001" gives "1001", while "R-12" gives nothing, because two digits would turn up by
  // chance in too many texts.
  std::size_t i = number.size();
  while (i > 0 && isDigit(number[i - 1])) --i;
  return number.size() - i >= 3 ? std::string(number.substr(i)) : std::string();
}

// Every maximal run of digits of the text.
std::set<std::string> digitRuns(std::string_view text) {
  // "Rg 1001 vom 12.05." gives "05", "1001" and "12". Since the runs are maximal, looking one up
  // compares whole numbers and not parts of longer ones.
  std::set<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    if (!isDigit(text[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && isDigit(text[j])) ++j;
    out.emplace(text.substr(i, j - i));
    i = j;
  }
  return out;
}

// The payer's name holds the first ten characters of the normalised name.
bool nameFits(const std::string& payer, const std::string& normName) {
  // Both names must be normalised. "schreinereinordgmbh" is sought by "schreinere", so a legal
  // form cut off or written differently at the end does no harm; names under four characters do
  // not fit at all.
  return normName.size() >= 4 && contains(payer, std::string_view(normName).substr(0, 10));
}

BankAllocation docAllocation(const SalesDoc& d, const Decimal& amount) {
  return BankAllocation{.kind = AllocationKind::document, .amount = amount, .docId = d.id};
}

// The amount carries the sign of the transaction, so paying an expense of 100.00 is an allocation
// of -100.00.
BankAllocation expenseAllocation(const Expense& e, const Decimal& amount) {
  return BankAllocation{.kind = AllocationKind::expense, .amount = amount, .expenseId = e.id};
}

// Drops every match that shares a key with another one instead of keeping the first: if two
// payments both claim the same invoice, neither is matched. A key listed twice within one match
// counts twice as well.
template <class Match, class KeyOf>
std::vector<Match> onlyUnique(std::vector<Match> matches, KeyOf keysOf) {
  std::unordered_map<std::string, int> counts;
  for (const auto& m : matches)
    for (const std::string& k : keysOf(m)) ++counts[k];
  // The counting has to be finished before anything is erased; otherwise the first of two rivals
  // would pass as unique.
  std::erase_if(matches, [&](const Match& m) {
    auto keys = keysOf(m);
    return std::any_of(keys.begin(), keys.end(),
                       [&](const std::string& k) { return counts[k] != 1; });
  });
  return matches;
}

}  // namespace

// ---- Statement files ----

std::vector<std::pair<std::size_t, std::string_view>> csvLines(std::string_view text) {
  // The returned views point into `text`, which must outlive them. Numbers start at 1 and count
  // blank lines too, so they agree with what an editor shows, though blank lines are not returned.
  std::vector<std::pair<std::size_t, std::string_view>> out;
  std::size_t number = 0, start = 0;
  // Running up to and including text.size() closes a last line that has no line break after it.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
    ++number;
    std::string_view line = text.substr(start, i - start);
    if (!trimBlanks(line).empty()) out.emplace_back(number, line);
    // Takes "\r\n" as one break. Without this step every line of a Windows file would be counted
    // twice and the reported line numbers would be wrong.
    if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return out;
}

std::string compactIban(std::string_view text) {
  // Makes differently printed IBANs comparable: "de12 3456" becomes "DE123456". Blanks are
  // recognised by spaceAt, which can report more than one byte, hence the step by n.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t n = spaceAt(text, i)) {
      i += n;
      continue;
    }
    const char c = text[i++];
    out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

std::string BankImporter::_decode(std::string_view bytes) {
  // Latin-1 would turn the euro sign and „“ of German exports into controls.
  if (!isValidUtf8(bytes)) return decodeWindows1252(bytes);
  std::string text(bytes);
  // The byte order mark would otherwise stick to the first heading or stand before the "<" by
  // which parse() recognises XML.
  if (std::size_t bom = text.find("\xEF\xBB\xBF"); bom != std::string::npos) text.erase(bom, 3);
  return text;
}

// Follows the same quoting rules as _split but keeps just the state, which carries over from one
// call to the next. Change both together, or a line judged complete here would be split
// differently there.
void CsvQuoting::feed(std::string_view text, char separator) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inQuotes) {
      if (c != '"') continue;
      // Two quotes in a row inside a quoted field stand for one quote character and do not end the
      // field.
      if (i + 1 < text.size() && text[i + 1] == '"')
        ++i;
      else
        inQuotes = false;
    } else if (c == separator) {
      atFieldStart = true;
    } else if (c == '"' && atFieldStart) {
      // A quote opens a quoted field only where nothing but blanks stands before it; in a field
      // such as 12" Rohr it is plain text.
      inQuotes = true;
      atFieldStart = false;
    } else if (c != ' ' && c != '\t') {
      atFieldStart = false;
    }
  }
}

// The line a;"b;""c""";d gives the three fields a, b;"c" and d. Line breaks inside quotes are not
// handled here, as the input is a single line.
std::vector<std::string> BankImporter::_split(std::string_view line, char separator) {
  std::vector<std::string> fields;
  std::string current;
  bool inQuotes = false, atStart = true;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (inQuotes) {
      if (c != '"') {
        current += c;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        current += '"';
        ++i;
      } else {
        inQuotes = false;
      }
    } else if (c == separator) {
      fields.push_back(trimBlanks(current));
      current.clear();
      atStart = true;
    } else if (c == '"' && atStart) {
      inQuotes = true;
      atStart = false;
      current.clear();  // only blanks stood before the quote
    } else {
      // Text after a closing quote is appended to the same field, and a further quote in it is
      // kept as a character, since atStart is already false.
      current += c;
      if (c != ' ' && c != '\t') atStart = false;
    }
  }
  // The last field has no separator after it. It is added even when empty, so n separators outside
  // quotes give n + 1 fields.
  fields.push_back(trimBlanks(current));
  return fields;
}

std::optional<Decimal> BankImporter::parseAmount(std::string_view text) {
  std::string s;
  // Currency signs, letters and blanks are dropped first, so "1.234,56 EUR" goes on as "1.234,56".
  for (char c : text)
    if (isDigit(c) || c == ',' || c == '.' || c == '-' || c == '+') s += c;
  if (s.empty()) return std::nullopt;
  // Some exports put the sign behind the amount: "12,50-" becomes "-12,50".
  if (s.size() > 1 && (s.back() == '-' || s.back() == '+')) {
    s.insert(s.begin(), s.back());
    s.pop_back();
  }
  // Whichever of comma and point stands further right is the decimal mark, and the other one is
  // removed as a grouping mark: both "1.234,56" and "1,234.56" become 1234.56.
  const std::size_t comma = s.rfind(','), point = s.rfind('.');
  if (comma != std::string::npos && (point == std::string::npos || point < comma)) {
    std::erase(s, '.');
    std::replace(s.begin(), s.end(), ',', '.');
  } else {
    std::erase(s, ',');
  }
  Decimal d;
  if (!Decimal::tryParse(s, d)) return std::nullopt;
  return d;
}

std::optional<LocalDateTime> BankImporter::parseDate(std::string_view raw) {
  // Tries day.month.year first and the ISO form second. In "2025-03-05" the first attempt reads 20
  // as the day, finds no point after it and gives up; the second works on the whole text again, so
  // the moved `i` does not matter.
  const std::string text = trimBlanks(raw);
  std::size_t i = 0;
  // Reads at most maxDigits digits from `i` and moves it on. With four digits as the largest limit
  // in use, std::stoi cannot overflow.
  auto number = [&](std::size_t minDigits, std::size_t maxDigits) -> std::optional<int> {
    std::size_t start = i;
    while (i < text.size() && i - start < maxDigits && isDigit(text[i])) ++i;
    if (i - start < minDigits) return std::nullopt;
    return std::stoi(text.substr(start, i - start));
  };
  auto point = [&] { return i < text.size() && text[i] == '.' ? (++i, true) : false; };
  std::optional<int> day, month, year;
  if ((day = number(1, 2)) && point() && (month = number(1, 2)) && point() &&
      (year = number(2, 4))) {
    // "05.03.25" means 5 March 2025, because years below 100 are counted from 2000. Anything
    // behind the year, such as a time, is ignored.
    const int y = *year < 100 ? *year + 2000 : *year;
    // A date in this form that does not exist, such as 31.02.2025, is refused at once and not
    // tried as ISO.
    if (!Date::isValid(y, *month, *day)) return std::nullopt;
    return LocalDateTime(Date{y, *month, *day});
  }
  try {
    // Called for its exception: the text as a whole has to be a date, not merely its first ten
    // characters. The time is then dropped, so imported transactions carry just the day.
    LocalDateTime::parse(text);
    return LocalDateTime(Date::parse(std::string_view(text).substr(0, 10)));
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

BankImport BankImporter::parse(std::string_view bytes, std::string_view fileName) const {
  const std::string text = _decode(bytes);
  // The content decides before the name does: a file beginning with "<" after blanks is read as
  // CAMT whatever it is called. A file named .xml goes there too and fails with a message about
  // XML rather than about missing CSV columns.
  const std::string lead = trimBlanks(text, true, false);
  if (lead.starts_with("<") || lowerText(fileName).ends_with(".xml")) return {parseCamt(text), {}};
  return parseCsv(text);
}

// One faulty entry throws and rejects the whole file, unlike parseCsv, which collects the numbers
// of unreadable lines and goes on.
std::vector<BankTransaction> BankImporter::parseCamt(std::string_view text) const {
  pugi::xml_document doc;
  xml::load(doc, text, "CAMT-Datei");
  pugi::xml_node root = doc.document_element();
  // Statements come first and reports after them, and the entry numbers in error messages run on
  // across all of these containers in that order.
  std::vector<pugi::xml_node> containers = xml::all(root, "Stmt");
  for (pugi::xml_node r : xml::all(root, "Rpt")) containers.push_back(r);
  std::vector<BankTransaction> out;
  std::size_t number = 0;
  for (pugi::xml_node container : containers) {
    const std::string own = trimmedText(xml::first(xml::first(container, "Acct"), "IBAN"));
    for (pugi::xml_node entry : xml::children(container, "Ntry")) {
      // Counted before the pending entries are skipped, so that the number in a message is the
      // entry's place and not its place among the booked ones.
      const std::string which = "Buchung " + std::to_string(++number);
      // The status may stand in a nested code element or directly as text; both are read. PDNG
      // marks a pending entry and INFO one for information, and neither is booked money.
      std::string status = trimmedText(xml::first(xml::child(entry, "Sts"), "Cd"));
      if (status.empty()) status = trimmedText(xml::child(entry, "Sts"));
      if (status == "PDNG" || status == "INFO") continue;

      pugi::xml_node amountNode = xml::first(entry, "Amt");
      if (!amountNode) camtFault(which + " ohne Betrag");
      const std::string amountText = trimmedText(amountNode);
      Decimal amount;
      if (!Decimal::tryParse(amountText, amount))
        camtFault("Betrag „" + amountText + "“ in " + which + " ist keine Zahl");
      // The sign comes from the indicator and not from the amount. Whatever is not CRDT counts as
      // money out.
      const bool credit = trimmedText(xml::first(entry, "CdtDbtInd")) == "CRDT";
      if (!credit) amount = -amount;

      // Prefers the booking day, then the value day, then a booking date with time. The last is
      // cut to its first ten characters below, so 2025-05-10T09:30:00 gives 2025-05-10.
      pugi::xml_node date = xml::first(xml::first(entry, "BookgDt"), "Dt");
      if (!date) date = xml::first(xml::first(entry, "ValDt"), "Dt");
      if (!date) date = xml::first(xml::first(entry, "BookgDt"), "DtTm");
      if (!date) camtFault(which + " ohne Buchungs- oder Valutadatum");
      const std::string dateText = trimmedText(date);
      // A text that is too short and one that does not parse both leave this empty and end in the
      // same message, which names the entry.
      std::optional<Date> day;
      try {
        if (dateText.size() >= 10) day = Date::parse(std::string_view(dateText).substr(0, 10));
      } catch (const FormatError&) {
      }
      if (!day) camtFault("Datum „" + dateText + "“ in " + which + " ist kein gültiges Datum");

      // The other party is the debtor when money comes in and the creditor when it goes out. The
      // names come from the first transaction detail, so an entry that gathers several payments
      // shows the first one's party.
      pugi::xml_node parties = xml::first(xml::first(entry, "TxDtls"), "RltdPties");
      pugi::xml_node party = xml::first(parties, credit ? "Dbtr" : "Cdtr");
      pugi::xml_node account = xml::first(parties, credit ? "DbtrAcct" : "CdtrAcct");
      // Remittance text often comes in several pieces; all of them are joined by blanks, and the
      // bank's additional entry information is used when they hold nothing but blanks.
      std::string purpose;
      for (pugi::xml_node u : xml::all(entry, "Ustrd")) {
        const std::string line = trimmedText(u);
        purpose += (purpose.empty() ? "" : " ") + line;
      }
      if (trimBlanks(purpose).empty()) purpose = trimmedText(xml::first(entry, "AddtlNtryInf"));
      out.push_back(BankTransaction{.date = LocalDateTime(*day),
                                    .amount = amount,
                                    .counterparty = trimmedText(xml::first(party, "Nm")),
                                    .counterpartyIban = trimmedText(xml::first(account, "IBAN")),
                                    .purpose = purpose,
                                    .accountIban = own});
    }
  }
  return out;
}

BankImport BankImporter::parseCsv(std::string_view text) const {
  const auto lines = csvLines(text);
  // Exports may put account details above the header, so the header is the first line with both a
  // word for the amount and a word for the date. Everything above it is ignored.
  std::size_t headerAt = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string lower = lowerText(lines[i].second);
    if (containsAny(lower, "betrag", "amount", "umsatz") &&
        containsAny(lower, "datum", "date", "buchungstag")) {
      headerAt = i;
      break;
    }
  }
  if (headerAt == lines.size())
    throw FormatError("CSV: Kopfzeile mit Datum und Betrag nicht gefunden");
  const std::string_view headerLine = lines[headerAt].second;
  // The comma is taken when the header has more commas than semicolons; a tie goes to the
  // semicolon.
  const char sep = countOf(headerLine, ',') > countOf(headerLine, ';') ? ',' : ';';
  std::vector<std::string> header = _split(headerLine, sep);
  for (auto& f : header) f = lowerText(f);

  // The exclusions keep value date columns out: "valutadatum" holds "datum" as well, but is not
  // the booking day.
  const int dateCol = column(header, {"buchungstag", "buchungsdatum", "datum", "date", "booking"},
                             {"valuta", "wert"});
  const std::initializer_list<std::string_view> notAmount{
      "saldo", "währung", "waehrung", "currency", "umsatztyp", "umsatzart", "soll", "haben"};
  // A field that is exactly "Betrag" wins over fields that merely hold the
  // word ("Lastschrift Ursprungsbetrag" stands left of it in CSV-CAMT files
  // and is empty in most rows).
  int amountCol = exactColumn(header, {"betrag", "amount"});
  // Each fallback runs when the one before found nothing. "umsatz" comes last as the vaguest word,
  // and the exclusions keep "umsatztyp" from being read as an amount.
  if (amountCol < 0) amountCol = column(header, {"betrag", "amount"}, notAmount);
  if (amountCol < 0) amountCol = column(header, {"umsatz"}, notAmount);
  const int partyCol =
      column(header, {"empfänger", "auftraggeber", "zahlungspflichtige", "name", "beguenstigter",
                      "begünstigter", "gegenpartei", "counterparty", "payee"});
  // The excluded words mark the account holder's own account, whose number must not be taken for
  // the other party's.
  const int ibanCol = column(header, {"iban", "kontonummer"}, {"auftragskonto", "eigene"});
  // So does "Verwendungszweck" over the "Buchungstext" left of it (the kind
  // of booking, such as "GUTSCHR. UEBERWEISUNG", where the invoice number
  // never stands).
  int purposeCol = exactColumn(header, {"verwendungszweck", "purpose"});
  if (purposeCol < 0)
    purposeCol = column(header, {"verwendungszweck", "zweck", "purpose", "reference",
                                 "buchungstext", "beschreibung", "description"});
  // Sparkasse exports mark each row "Umsatz gebucht" or "Umsatz vorgemerkt".
  const int infoCol = exactColumn(header, {"info"});
  // For exports with separate columns for money out and money in. A single "soll/haben" column
  // holds both words and is excluded from both searches; it is an indicator and is looked for
  // below.
  const int debitCol = column(header, {"soll"}, {"haben"});
  const int creditCol = column(header, {"haben"}, {"soll"});
  int indicatorCol = -1;
  for (std::size_t i = 0; i < header.size() && indicatorCol < 0; ++i) {
    const std::string f = indicatorForm(header[i]);
    if (f == "soll/haben" || f == "s/h" || f == "umsatztyp" || f == "umsatzart")
      indicatorCol = static_cast<int>(i);
  }
  // Either an amount column or a debit column is required besides the date; a credit column alone
  // does not do.
  if (dateCol < 0 || (amountCol < 0 && debitCol < 0))
    throw FormatError("CSV: Spalten Datum/Betrag nicht erkannt");

  BankImport result;
  for (std::size_t i = headerAt + 1; i < lines.size(); ++i) {
    // Each line starts with fresh quoting state, so one broken line does not spoil those after it.
    // A quoted field that runs over a line break is reported as unreadable at the line where it
    // opens.
    CsvQuoting quoting;
    quoting.feed(lines[i].second, sep);
    if (quoting.inQuotes) {  // a quote left open: the columns cannot be trusted
      result.unreadableLines.push_back(lines[i].first);
      continue;
    }
    const auto row = _split(lines[i].second, sep);
    // Not booked yet: it may still change or vanish, and comes again booked.
    if (lowerText(cell(row, infoCol)) == "umsatz vorgemerkt") {
      ++result.pendingSkipped;
      continue;
    }
    auto date = parseDate(cell(row, dateCol));
    std::optional<Decimal> amount;
    if (amountCol >= 0) amount = parseAmount(cell(row, amountCol));
    // Reached without an amount column or when its cell is not readable. A credit other than zero
    // wins; otherwise the debit is taken as money out whatever sign it has. "0,00" under Haben and
    // "12,50" under Soll give -12.50.
    if (!amount && debitCol >= 0) {
      auto credit = parseAmount(cell(row, creditCol));
      if (credit && !credit->isZero())
        amount = credit;
      else if (auto debit = parseAmount(cell(row, debitCol)))
        amount = -debit->abs();
    }
    if (!date || !amount) {
      result.unreadableLines.push_back(lines[i].first);
      continue;
    }
    // The mark overrides the sign in the file. Taking the absolute value first makes "12,50" and
    // "-12,50" both -12.50 when marked "S"; an unknown or empty mark leaves the sign as read.
    if (indicatorCol >= 0) {
      const std::string mark = lowerText(trimBlanks(cell(row, indicatorCol)));
      if (mark == "s" || mark == "d" || mark.starts_with("soll") || mark.starts_with("ausgang") ||
          mark.starts_with("debit"))
        amount = -amount->abs();
      else if (mark == "h" || mark == "c" || mark.starts_with("haben") ||
               mark.starts_with("eingang") || mark.starts_with("credit"))
        amount = amount->abs();
    }
    std::string iban = cell(row, ibanCol);
    std::erase(iban, ' ');
    result.transactions.push_back(BankTransaction{.date = *date,
                                                  .amount = *amount,
                                                  .counterparty = cell(row, partyCol),
                                                  .counterpartyIban = iban,
                                                  .purpose = cell(row, purposeCol)});
  }
  // An error is raised only if lines were unreadable and none gave a transaction. A file with just
  // a header, or with nothing but pending rows, is a valid empty import.
  if (result.transactions.empty() && !result.unreadableLines.empty())
    throw FormatError("CSV: keine Zeile lesbar (Datum oder Betrag nicht erkannt)");
  return result;
}

// ---- Payment matching ----

PaymentMatcher::PaymentMatcher(const Books& books, Decimal roundingLimit)
    : books_(books), roundingLimit_(std::move(roundingLimit)) {}

std::string PaymentMatcher::_norm(std::string_view text) { return NormText(text).norm; }

bool PaymentMatcher::_sameParty(std::string_view a, std::string_view b) {
  // Order does not matter: the first ten characters of the shorter name are sought in the longer
  // one. "Stadtwerke" thus fits "Stadtwerke Nord GmbH", and names with fewer than four usable
  // characters fit nothing.
  std::string x = _norm(a), y = _norm(b);
  if (x.size() < 4 || y.size() < 4) return false;
  if (y.size() < x.size()) std::swap(x, y);
  return contains(y, std::string_view(x).substr(0, 10));
}

bool PaymentMatcher::_containsNumber(std::string_view text, std::string_view number,
                                     bool strictStart) {
  // Only the text is normalised here; the number has to come in normalised, or a hyphen in it
  // would prevent any hit.
  return NormText(text).containsNumber(number, strictStart);
}

bool PaymentMatcher::_hasNumber(std::string_view text, std::string_view digits) {
  // Finds the digits as a whole number only: "1001" is found in "RE-1001/A" but not in "11001" or
  // "10012".
  for (std::size_t k = text.find(digits); k != std::string_view::npos;
       k = text.find(digits, k + 1)) {
    const std::size_t after = k + digits.size();
    if ((k == 0 || !isDigit(text[k - 1])) && (after >= text.size() || !isDigit(text[after])))
      return true;
  }
  return false;
}

Decimal PaymentMatcher::_openOf(const SalesDoc& doc) {
  // The cache is keyed by the document's address and is not refreshed here. The documents must
  // stay where they are while the matcher lives, and after a change to the books a new matcher is
  // needed to see it.
  auto it = open_.find(&doc);
  if (it == open_.end()) it = open_.emplace(&doc, books_.openOf(doc)).first;
  return it->second;
}

std::vector<AutoMatch> PaymentMatcher::autoMatches(const TxRefs& transactions,
                                                   const DocRefs& docs) {
  // `open` and `numbers` run in parallel, and the index stores positions in them.
  DocRefs open;
  std::vector<std::string> numbers;
  NumberIndex index;
  for (const SalesDoc* d : docs) {
    if (!hasNumber(*d) || _openOf(*d).sign() <= 0) continue;
    numbers.push_back(_norm(*d->number));
    // Shorter numbers occur too easily by chance in a purpose text, so they are not indexed. They
    // still take a place in `numbers` to keep the positions aligned.
    if (numbers.back().size() >= 6) index.add(numbers.back(), open.size());
    open.push_back(d);
  }
  index.build();

  std::vector<AutoMatch> matches;
  for (const BankTransaction* t : transactions) {
    if (t->amount.sign() <= 0 || !isFree(*t)) continue;
    const NormText purpose(t->purpose);
    if (purpose.norm.empty()) continue;
    std::vector<std::size_t> hits = index.find(purpose);
    // Drops a number that merely lies inside another one found: "RE-25-1001" in the text also hits
    // an invoice numbered "251001", and the longer number is the one meant.
    std::erase_if(hits, [&](std::size_t h) {
      return std::any_of(hits.begin(), hits.end(),
                         [&](std::size_t g) { return g != h && contains(numbers[g], numbers[h]); });
    });
    if (hits.empty()) continue;
    // Open sum minus payment: positive when too little was paid, negative when too much.
    Decimal difference = -t->amount;
    for (std::size_t h : hits) difference += _openOf(*open[h]);
    AutoMatch m{.transaction = *t};
    if (difference.isZero()) {
      for (std::size_t h : hits)
        m.allocations.push_back(docAllocation(*open[h], _openOf(*open[h])));
    } else if (roundingLimit_.sign() > 0 && difference.abs() <= roundingLimit_) {
      // The newest invoice takes the difference, and of several with that date the last one
      // listed. With 100.00 and 50.00 open and 149.98 paid, the difference is 0.02: the newer
      // invoice of 50.00 gets 49.98 and a rounding of 0.02. For 150.02 it gets 50.02 and -0.02.
      const SalesDoc* rounded = open[hits[0]];
      for (std::size_t h : hits)
        if (LocalDateTime::compare(open[h]->date, rounded->date) >= 0) rounded = open[h];
      // Refuses the match when the difference would use up the whole open amount, as the invoice
      // would then get an allocation of zero or less.
      if ((_openOf(*rounded) - difference).sign() <= 0) continue;
      for (std::size_t h : hits) {
        const Decimal full = _openOf(*open[h]);
        m.allocations.push_back(
            docAllocation(*open[h], open[h] == rounded ? full - difference : full));
      }
      m.rounding[rounded->id] = difference;
    } else {
      continue;
    }
    matches.push_back(std::move(m));
  }
  // Each invoice may appear in a single match; where two payments name the same one, both stay
  // open for a decision by hand.
  return onlyUnique(std::move(matches), [](const AutoMatch& m) {
    std::vector<std::string> ids;
    for (const auto& a : m.allocations) ids.push_back(*a.docId);
    return ids;
  });
}

std::vector<AutoMatch> PaymentMatcher::autoMatchesTransfers(const TxRefs& transactions,
                                                            const ExpenseRefs& expenses) {
  // Expenses prepared as one transfer leave the account as one booking, so they are matched by the
  // sum of their parts and not one by one.
  struct Group {
    std::string id;
    std::vector<const Expense*> expenses;
    Decimal sum;
  };
  std::vector<Group> groups;
  std::unordered_map<std::string, std::size_t> byId;
  for (const Expense* e : expenses) {
    if (!e->transferId || !e->transferPart || e->open().isZero() || !e->transferPreparedAt)
      continue;
    // groups.size() is the position a new group is about to get. If the id is already known,
    // emplace changes nothing and returns the existing position.
    auto [it, fresh] = byId.emplace(*e->transferId, groups.size());
    if (fresh) groups.push_back({*e->transferId, {}, {}});
    groups[it->second].expenses.push_back(e);
    // Parts keep their signs, so a credit reduces the transfer: 120.00 and -20.00 look for a
    // booking of -100.00.
    groups[it->second].sum += *e->transferPart;
  }
  std::map<Decimal, std::vector<std::size_t>> bySum;
  for (std::size_t i = 0; i < groups.size(); ++i) bySum[groups[i].sum].push_back(i);

  auto fits = [&](const Group& g, const BankTransaction& t, const NormText& purpose) {
    for (const Expense* e : g.expenses) {
      // An expense may have been paid in another way since the transfer was prepared. If a part no
      // longer fits into what is open, with the same sign, the whole group is out.
      const Decimal open = e->open();
      if (e->transferPart->sign() != open.sign() || e->transferPart->abs() > open.abs())
        return false;
    }
    // One expense recognised by supplier or document number is enough, as the exact sum already
    // ties the others to the booking.
    const bool named = std::any_of(g.expenses.begin(), g.expenses.end(), [&](const Expense* e) {
      if (_sameParty(e->supplierName, t.counterparty)) return true;
      const std::string number = _norm(e->documentNumber);
      return number.size() >= 4 && purpose.containsNumber(number, true);
    });
    if (!named) return false;
    // The preparation time of the first expense stands for the whole group. The booking may not be
    // earlier than that day nor more than 30 days after it.
    const LocalDateTime& prepared = *g.expenses.front()->transferPreparedAt;
    return t.date.date() >= prepared.date() &&
           LocalDateTime::compare(t.date, prepared.addDays(30)) <= 0;
  };

  std::vector<AutoMatch> matches;
  for (const BankTransaction* t : transactions) {
    if (t->amount.sign() >= 0 || !isFree(*t)) continue;
    auto candidates = bySum.find(-t->amount);
    if (candidates == bySum.end()) continue;
    const NormText purpose(t->purpose);
    const Group* fit = nullptr;
    int count = 0;
    // Counts all fitting groups instead of stopping at the first, because two transfers with the
    // same sum and the same supplier cannot be told apart and must give no match.
    for (std::size_t i : candidates->second)
      if (fits(groups[i], *t, purpose)) fit = &groups[i], ++count;
    if (count != 1) continue;
    AutoMatch m{.transferId = fit->id, .transaction = *t};
    for (const Expense* e : fit->expenses)
      m.allocations.push_back(expenseAllocation(*e, -*e->transferPart));
    matches.push_back(std::move(m));
  }
  return onlyUnique(std::move(matches),
                    [](const AutoMatch& m) { return std::vector<std::string>{*m.transferId}; });
}

std::vector<AutoMatch> PaymentMatcher::autoMatchesExpenses(const TxRefs& transactions,
                                                           const ExpenseRefs& expenses) {
  // Keyed by the exact open amount, so part payments do not match here, and expenses with nothing
  // open or a credit are left out.
  std::map<Decimal, std::vector<const Expense*>> byOpen;
  for (const Expense* e : expenses)
    if (Decimal open = e->open(); open.sign() > 0) byOpen[open].push_back(e);

  std::vector<AutoMatch> matches;
  for (const BankTransaction* t : transactions) {
    if (t->amount.sign() >= 0 || !isFree(*t)) continue;
    auto candidates = byOpen.find(-t->amount);
    if (candidates == byOpen.end()) continue;
    const NormText purpose(t->purpose);
    std::vector<const Expense*> byNumber;
    for (const Expense* e : candidates->second) {
      const std::string number = _norm(e->documentNumber);
      if (number.size() >= 4 && purpose.containsNumber(number, true)) byNumber.push_back(e);
    }
    const Expense* chosen = nullptr;
    // The document number outranks the name. When several candidates are named by number nothing
    // is chosen, and the name is not tried either, since it could not settle the question.
    if (byNumber.size() == 1) {
      chosen = byNumber[0];
    } else if (byNumber.empty()) {
      std::vector<const Expense*> byParty;
      const Date day = t->date.date();
      // Without a number, the supplier must fit and the booking must lie between 10 days before
      // and 120 days after the date of the expense. Again exactly one candidate may remain.
      for (const Expense* e : candidates->second)
        if (_sameParty(e->supplierName, t->counterparty) && day >= e->date.date().addDays(-10) &&
            day <= e->date.date().addDays(120))
          byParty.push_back(e);
      if (byParty.size() == 1) chosen = byParty[0];
    }
    if (!chosen) continue;
    AutoMatch m{.transaction = *t};
    m.allocations.push_back(expenseAllocation(*chosen, t->amount));
    matches.push_back(std::move(m));
  }
  // Two equal debits, such as a monthly fee, may both point at the one open expense; then neither
  // is matched.
  return onlyUnique(std::move(matches), [](const AutoMatch& m) {
    return std::vector<std::string>{*m.allocations[0].expenseId};
  });
}

std::vector<MatchSuggestion> PaymentMatcher::suggest(const BankTransaction& transaction,
                                                     const DocRefs& docs) {
  // Builds an index over all documents for this one call. For many transactions suggestions()
  // builds it once and is much cheaper.
  return SuggestionIndex(*this, docs).suggest(transaction);
}

std::vector<std::vector<MatchSuggestion>> PaymentMatcher::suggestions(const TxRefs& transactions,
                                                                      const DocRefs& docs) {
  const SuggestionIndex index(*this, docs);
  std::vector<std::vector<MatchSuggestion>> out;
  out.reserve(transactions.size());
  // One entry per transaction, in the same order; it is empty where nothing was found.
  for (const BankTransaction* t : transactions) out.push_back(index.suggest(*t));
  return out;
}

std::vector<BankAllocation> PaymentMatcher::suggestSplit(const BankTransaction& t,
                                                         const DocRefs& docs) {
  return SuggestionIndex(*this, docs).suggestSplit(t);
}

// Only a number, a tail of digits, the exact amount or the amount less cash
// discount can reach 30 points: those are indexed, the name is checked on
// the candidates they give.
struct SuggestionIndex::Data {
  // Not owned: the matcher must outlive the index and stay at its address. The same goes for the
  // documents behind the pointers below.
  PaymentMatcher* matcher;
  DocRefs open;                     // open amount above zero
  std::vector<Decimal> openAmount;  // of `open`, by position
  NumberIndex numbers;
  // Maps to positions in `open`; several documents may share a tail, for instance the same running
  // number in two years.
  std::unordered_map<std::string, std::vector<std::size_t>> byTail;
  std::map<Decimal, std::vector<std::size_t>> byAmount;
  // Open amount less cash discount with the position in `open`, sorted by amount, because
  // suggest() looks for a range here and not for one exact value.
  std::vector<std::pair<Decimal, std::size_t>> byDiscounted;
  // Open documents with a number, oldest first: the candidates of a split.
  DocRefs splitCandidates;
  std::vector<std::string> splitNumbers, splitTails, splitNames;  // normalised, by position
};

SuggestionIndex::SuggestionIndex(PaymentMatcher& matcher, const DocRefs& docs)
    : d_(std::make_unique<Data>()) {
  Data& d = *d_;
  d.matcher = &matcher;
  for (const SalesDoc* doc : docs) {
    const Decimal amount = matcher._openOf(*doc);
    if (amount.sign() <= 0) continue;
    const std::size_t i = d.open.size();
    d.open.push_back(doc);
    d.openAmount.push_back(amount);
    // A document without a number stays in the index, since it can still be found by its amount;
    // the empty number is passed over by add() and by the check of the tail.
    const std::string raw = doc->number.value_or("");
    d.numbers.add(PaymentMatcher::_norm(raw), i);
    if (std::string tail = tailDigits(raw); !tail.empty()) d.byTail[tail].push_back(i);
    d.byAmount[amount].push_back(i);
    // For 1000.00 open and 2 % discount the entry is 980.00.
    if (doc->skontoPercent)
      d.byDiscounted.emplace_back(amount - amount * *doc->skontoPercent / 100, i);
    if (hasNumber(*doc)) d.splitCandidates.push_back(doc);
  }
  d.numbers.build();
  std::stable_sort(d.byDiscounted.begin(), d.byDiscounted.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Oldest first decides who is served first when a payment does not cover all named invoices;
  // equal dates keep the order of `docs`.
  std::stable_sort(d.splitCandidates.begin(), d.splitCandidates.end(),
                   [](const SalesDoc* a, const SalesDoc* b) {
                     return LocalDateTime::compare(a->date, b->date) < 0;
                   });
  // Filled after the sort, so that the positions in the three lists agree with those in
  // splitCandidates.
  for (const SalesDoc* doc : d.splitCandidates) {
    d.splitNumbers.push_back(PaymentMatcher::_norm(*doc->number));
    d.splitTails.push_back(tailDigits(*doc->number));
    d.splitNames.push_back(PaymentMatcher::_norm(doc->buyerName));
  }
}

// Defined here because std::unique_ptr needs the complete type Data to destroy it, and the header
// does not have to know that type.
SuggestionIndex::~SuggestionIndex() = default;
SuggestionIndex::SuggestionIndex(SuggestionIndex&&) noexcept = default;
SuggestionIndex& SuggestionIndex::operator=(SuggestionIndex&&) noexcept = default;

std::vector<MatchSuggestion> SuggestionIndex::suggest(const BankTransaction& t) const {
  const Data& d = *d_;
  const Decimal tolerance = Decimal::parse("0.05");
  std::vector<MatchSuggestion> list;
  if (t.amount.sign() <= 0) return list;
  // Full numbers are also sought in the counterparty, tails just in the purpose. The blank keeps
  // digits at the end of the purpose apart from digits that begin the name.
  const NormText search(t.purpose + " " + t.counterparty);
  const std::string payer = PaymentMatcher::_norm(t.counterparty);
  std::vector<std::size_t> byNumber = d.numbers.find(search);
  // A set, so that a document reached in several ways is scored once, and in the order of `docs`.
  std::set<std::size_t> candidates(byNumber.begin(), byNumber.end());
  for (const std::string& run : digitRuns(t.purpose))
    if (auto it = d.byTail.find(run); it != d.byTail.end())
      candidates.insert(it->second.begin(), it->second.end());
  if (auto it = d.byAmount.find(t.amount); it != d.byAmount.end())
    candidates.insert(it->second.begin(), it->second.end());
  // Jumps to the first discounted amount not below the payment less 0.05 and reads on up to 0.05
  // above it.
  auto from = std::lower_bound(d.byDiscounted.begin(), d.byDiscounted.end(), t.amount - tolerance,
                               [](const auto& e, const Decimal& v) { return e.first < v; });
  for (; from != d.byDiscounted.end() && from->first <= t.amount + tolerance; ++from)
    candidates.insert(from->second);

  for (std::size_t i : candidates) {
    const SalesDoc& doc = *d.open[i];
    const Decimal& amount = d.openAmount[i];
    int points = 0;
    std::vector<std::string> reasons;
    const std::string raw = doc.number.value_or("");
    const std::string tail = tailDigits(raw);
    // The full number gives 60 points and its tail 40, not both. To these come 30 for the exact
    // amount or 25 for the discounted one, and 15 for the name, at most 105, which is capped at
    // 100 below.
    if (std::binary_search(byNumber.begin(), byNumber.end(), i)) {
      reasons.push_back("Rechnungsnummer im Verwendungszweck");
      points += 60;
    } else if (!tail.empty() && PaymentMatcher::_hasNumber(t.purpose, tail)) {
      reasons.push_back("Nummer " + tail + " im Verwendungszweck");
      points += 40;
    }
    if (t.amount == amount) {
      reasons.push_back("Betrag entspricht offenem Betrag");
      points += 30;
    } else if (doc.skontoPercent &&
               (t.amount - (amount - amount * *doc.skontoPercent / 100)).abs() <= tolerance) {
      reasons.push_back("Betrag entspricht offenem Betrag abzüglich Skonto");
      points += 25;
    }
    if (nameFits(payer, PaymentMatcher::_norm(doc.buyerName))) {
      reasons.push_back("Name des Zahlers passt");
      points += 15;
    }
    // The discounted amount alone (25) is too weak and needs the name with it (40), while the
    // exact amount alone (30) just passes.
    if (points < 30) continue;
    std::string reason;
    for (const auto& r : reasons) reason += (reason.empty() ? "" : ", ") + r;
    list.push_back({&doc, std::min(points, 100), reason});
  }
  // The stable sort leaves equal scores in the order of `docs`, so the result is the same on every
  // call.
  std::stable_sort(
      list.begin(), list.end(),
      [](const MatchSuggestion& a, const MatchSuggestion& b) { return a.score > b.score; });
  return list;
}

std::vector<BankAllocation> SuggestionIndex::suggestSplit(const BankTransaction& t) const {
  const Data& d = *d_;
  PaymentMatcher& m = *d.matcher;
  // Starts from what is not yet allocated, so a transaction that is already split in part gets
  // proposals for the remainder.
  Decimal rest = t.openAmount();
  if (rest.sign() <= 0) return {};
  const NormText purpose(t.purpose);
  DocRefs named;
  for (std::size_t i = 0; i < d.splitCandidates.size(); ++i) {
    const std::string& tail = d.splitTails[i];
    if (purpose.containsNumber(d.splitNumbers[i], false) ||
        (!tail.empty() && PaymentMatcher::_hasNumber(t.purpose, tail)))
      named.push_back(d.splitCandidates[i]);
  }
  std::vector<BankAllocation> out;
  if (named.size() >= 2) {
    Decimal sum;
    for (const SalesDoc* doc : named) sum += m._openOf(*doc);
    // Tries the named invoices first: an exact sum settles each in full. If they add up to less
    // than the payment, neither branch applies and the search by name below takes over.
    if (sum == rest) {
      for (const SalesDoc* doc : named) out.push_back(docAllocation(*doc, m._openOf(*doc)));
      return out;
    }
    if (sum > rest) {
      // The payment covers only some of it, so the oldest are filled first: with 500.00 and 300.00
      // open and 600.00 received, the first gets 500.00 and the second 100.00.
      for (const SalesDoc* doc : named) {
        if (rest.sign() <= 0) break;
        const Decimal part = std::min(m._openOf(*doc), rest);
        out.push_back(docAllocation(*doc, part));
        rest -= part;
      }
      return out;
    }
  }
  const std::string payer = PaymentMatcher::_norm(t.counterparty);
  if (payer.size() < 4) return {};
  DocRefs byName;
  for (std::size_t i = 0; i < d.splitCandidates.size(); ++i)
    if (nameFits(payer, d.splitNames[i])) byName.push_back(d.splitCandidates[i]);
  // One invoice is not a split, and beyond 20 the number of combinations becomes too large to
  // search.
  if (byName.size() < 2 || byName.size() > 20) return {};
  if (auto combo = m._combo(byName, t.openAmount()))
    for (const SalesDoc* doc : *combo) out.push_back(docAllocation(*doc, m._openOf(*doc)));
  return out;
}

std::optional<DocRefs> PaymentMatcher::_combo(const DocRefs& docs, const Decimal& target) {
  // Whole cents make the many additions and comparisons of the search cheap and exact.
  auto cents = [](const Decimal& v) { return (v * 100).roundHalfUp(0).toInt64(); };
  std::vector<std::size_t> order(docs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::vector<std::int64_t> amount(docs.size());
  for (std::size_t i = 0; i < docs.size(); ++i) amount[i] = cents(_openOf(*docs[i]));
  // Ascending amounts let the search stop at the first one that is too large. This holds because
  // the documents passed in have open amounts above zero.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return amount[a] < amount[b]; });
  const std::int64_t goal = cents(target);
  // Shared by all sizes tried, not renewed for each. When it is used up the search gives up and
  // reports no combination, even if one might exist.
  constexpr int kBudget = 200000;
  int steps = 0;
  std::vector<std::size_t> chosen;
  // Picks exactly k positions, each further on in `order` than the last, so no selection is tried
  // twice. On success `chosen` is left filled as the result; on failure each pick is taken back.
  std::function<bool(std::size_t, std::size_t, std::int64_t)> search =
      [&](std::size_t from, std::size_t k, std::int64_t remaining) {
        if (++steps > kBudget) return false;
        if (chosen.size() == k) return remaining == 0;
        for (std::size_t i = from; i < order.size(); ++i) {
          if (amount[order[i]] > remaining) break;
          chosen.push_back(order[i]);
          if (search(i + 1, k, remaining - amount[order[i]])) return true;
          chosen.pop_back();
          if (steps > kBudget) return false;
        }
        return false;
      };
  // Small combinations come first, as they are the more plausible ones. With 10, 20 and 30 and a
  // goal of 50, the pairs 10+20 and 10+30 fail and 20+30 is returned; three are not tried.
  for (std::size_t k = 2; k <= docs.size() && steps <= kBudget; ++k) {
    chosen.clear();
    if (search(0, k, goal)) {
      // Brings the picks back from the order by amount into the order of `docs`.
      std::sort(chosen.begin(), chosen.end());
      DocRefs found;
      for (std::size_t i : chosen) found.push_back(docs[i]);
      return found;
    }
  }
  return std::nullopt;
}

// ---- Splits and reversals ----

std::vector<std::string> validateSplit(
    const BankTransaction& t, const std::vector<BankAllocation>& parts, const Books& books,
    const std::function<const SalesDoc*(std::string_view)>& findDoc,
    const std::function<const Expense*(std::string_view)>& findExpense) {
  // Gathers every objection instead of stopping at the first; an empty result means the split may
  // be booked.
  std::vector<std::string> out;
  const std::string direction = t.amount.sign() > 0 ? "Eingang" : "Ausgang";
  if (parts.empty()) out.push_back("Keine Anteile angegeben.");
  Decimal total;
  // Several parts may go to the same invoice, so they are added up before being compared with the
  // open amount. Lists instead of maps keep the messages in the order of the parts.
  std::vector<std::pair<std::string, Decimal>> docSums, expenseSums;
  auto addTo = [](std::vector<std::pair<std::string, Decimal>>& sums, const std::string& id,
                  const Decimal& v) {
    for (auto& [k, sum] : sums)
      if (k == id) return void(sum += v);
    sums.emplace_back(id, v);
  };
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const BankAllocation& p = parts[i];
    const std::string label = "Anteil " + std::to_string(i + 1);
    if (p.amount.isZero()) out.push_back(label + ": Betrag ist 0.");
    // Invoices and expenses are exempt, since a credit may be netted: 500.00 and -100.00 make up a
    // receipt of 400.00. Their sign is checked against the open amount below.
    if (!p.amount.isZero() && p.amount.sign() != t.amount.sign() &&
        p.kind != AllocationKind::document && p.kind != AllocationKind::expense)
      out.push_back(label + ": Vorzeichen passt nicht zum Umsatz (" + direction + ").");
    total += p.amount;
    switch (p.kind) {
      case AllocationKind::document:
        if (!p.docId)
          out.push_back(label + ": Rechnung fehlt.");
        else
          addTo(docSums, *p.docId, p.amount);
        break;
      // Negated because money out is negative while an expense to be paid is open with a positive
      // amount: a part of -100.00 uses up 100.00.
      case AllocationKind::expense:
        if (!p.expenseId)
          out.push_back(label + ": Ausgabe fehlt.");
        else
          addTo(expenseSums, *p.expenseId, -p.amount);
        break;
      case AllocationKind::account:
        if (trimBlanks(p.account).empty()) out.push_back(label + ": Konto fehlt.");
        break;
      default:
        break;
    }
  }
  // Parts that cancel out to zero fail here as well, because the sign of zero is neither of the
  // two directions.
  if (!parts.empty() && total.sign() != t.amount.sign())
    out.push_back("Die Summe der Anteile muss wie der Umsatz ein " + direction + " sein.");
  if (total.abs() > t.openAmount().abs())
    out.push_back("Summe der Anteile (" + eurText(total) + ") ist größer als der offene Umsatz (" +
                  eurText(t.openAmount()) + ").");
  // Comparing signs first makes this work for credits too: -50.00 fits into -80.00 open. Something
  // already settled accepts nothing, as its sign is zero.
  auto fits = [](const Decimal& sum, const Decimal& open) {
    return sum.sign() == open.sign() && sum.abs() <= open.abs();
  };
  for (const auto& [id, sum] : docSums) {
    const SalesDoc* d = findDoc(id);
    if (!d) continue;
    const Decimal open = books.openOf(*d);
    if (!fits(sum, open))
      out.push_back(d->displayNumber() + ": " + eurText(sum) + " übersteigt den offenen Betrag " +
                    eurText(open) + ".");
  }
  for (const auto& [id, sum] : expenseSums) {
    const Expense* e = findExpense(id);
    if (!e) continue;
    const Decimal open = e->open();
    if (!fits(sum, open))
      out.push_back(e->supplierName + " " + e->documentNumber + ": " + eurText(sum) +
                    " übersteigt den offenen Betrag " + eurText(open) + ".");
  }
  return out;
}

std::vector<std::string> validateSplit(const BankTransaction& t,
                                       const std::vector<BankAllocation>& parts, const Books& books,
                                       const DocRefs& docs, const ExpenseRefs& expenses) {
  return validateSplit(
      t, parts, books,
      [&](std::string_view id) -> const SalesDoc* {
        for (const SalesDoc* d : docs)
          if (d->id == id) return d;
        return nullptr;
      },
      [&](std::string_view id) -> const Expense* {
        for (const Expense* e : expenses)
          if (e->id == id) return e;
        return nullptr;
      });
}

namespace {

// The first word of a counterparty, lower case, letters, digits and umlauts.
std::string partyWord(std::string_view name) {
  // "Stadtwerke-Nord GmbH" gives "stadtwerke". Signs before the first letter or digit are skipped,
  // and the first one after it ends the word.
  const std::string lower = lowerText(name);
  std::string word;
  for (std::size_t i = 0; i < lower.size();) {
    const std::size_t start = i;
    const char32_t c = nextCodePoint(lower, i);
    const bool kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == U'ä' || c == U'ö' ||
                      c == U'ü' || c == U'ß';
    if (kept)
      word.append(lower, start, i - start);
    else if (!word.empty())
      break;
  }
  return word;
}

}  // namespace

std::vector<std::pair<const BankTransaction*, const BankTransaction*>> reversalPairs(
    const TxRefs& transactions) {
  // The position in the input is kept to break ties, and the IBAN and the time are computed once
  // here rather than for every comparison.
  struct Candidate {
    std::size_t position;
    const BankTransaction* t;
    std::string iban;
    std::int64_t micros;
  };
  // Pairs need equal absolute amounts, own accounts and party words: one
  // group each, so that nothing is compared across groups.
  std::unordered_map<std::string, std::vector<Candidate>> groups;
  for (std::size_t i = 0; i < transactions.size(); ++i) {
    const BankTransaction* t = transactions[i];
    if (!isFree(*t) || t->amount.isZero()) continue;
    std::string party = partyWord(t->counterparty);
    // Counts characters and not bytes, so an umlaut does not make a two-letter word long enough.
    if (codePointCount(party) < 3) continue;
    // Normalised so that 12.5 and 12.50 fall into the same group. The line breaks between the
    // pieces of the key keep the end of one from being read as the start of the next.
    std::string key = t->amount.abs().normalized().toString();
    key += '\n';
    key += t->accountIban;
    key += '\n';
    key += party;
    groups[key].push_back({i, t, compactIban(t->counterpartyIban), t->date.toEpochMicros()});
  }
  struct Pair {
    std::int64_t distance;
    std::size_t debit, credit;
    const BankTransaction *d, *c;
  };
  std::vector<Pair> pairs;
  constexpr std::int64_t kMicrosPerDay = 86'400'000'000LL;
  for (const auto& [key, members] : groups)
    for (const Candidate& d : members) {
      if (d.t->amount.sign() >= 0) continue;
      for (const Candidate& c : members) {
        if (c.t->amount.sign() <= 0) continue;  // same absolute amount: exactly the negation
        const std::int64_t micros = c.micros - d.micros;
        // Whole days, rounded down, in either direction: the credit may also stand before the
        // debit.
        const std::int64_t days = (micros < 0 ? -micros : micros) / kMicrosPerDay;
        if (days > 14) continue;
        // Differing IBANs rule a pair out, but a missing one does not, since some statements leave
        // it empty.
        if (!d.iban.empty() && !c.iban.empty() && d.iban != c.iban) continue;
        pairs.push_back({days, d.position, c.position, d.t, c.t});
      }
    }
  // The closest pairs are served first. The positions settle ties, which also makes the result
  // independent of the unspecified order of the hash map.
  std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
    return std::tie(a.distance, a.debit, a.credit) < std::tie(b.distance, b.debit, b.credit);
  });
  std::unordered_set<const BankTransaction*> taken;
  std::vector<std::pair<const BankTransaction*, const BankTransaction*>> out;
  for (const Pair& p : pairs) {
    // Each transaction joins one pair at most. A debit on the 1st with equal credits on the 3rd
    // and the 10th is paired with the 3rd, and the later credit stays free.
    if (taken.count(p.d) || taken.count(p.c)) continue;
    taken.insert(p.d);
    taken.insert(p.c);
    out.emplace_back(p.d, p.c);
  }
  return out;
}

}  // namespace korvane
