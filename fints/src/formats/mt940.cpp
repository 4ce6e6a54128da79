/*
 * Reads SWIFT field text into statements and transactions. readStatements normalises the line
 * ends, lets SwiftFields cut the text into tagged fields and feeds them in order to a
 * StatementBuilder, which is built and handed on when the next :20: or the end of the text comes.
 * The builder keeps transaction lines raw until build(), because the currency and the balance
 * dates they need may come in later fields. The finished amounts are then checked against the
 * opening and closing balances. Any fault throws, and the records drawn from the budget are not
 * given back.
 */
#include "fints/src/formats/mt940.h"

#include <algorithm>
#include <array>
#include <set>

#include "core/src/base/errors.h"
#include "core/src/base/regex.h"
#include "core/src/base/text.h"
#include "fints/src/core/errors.h"
#include "fints/src/formats/sepa_purpose.h"
#include "fints/src/util/bank_dates.h"

namespace korvane::fints {
namespace {

// In code points, applied to each field before its content is cleaned.
constexpr std::size_t kMaxFieldLength = 65536;

// Plain ASCII tests, independent of the locale and well defined for negative char values, unlike
// std::isdigit.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }

// ^-?:(\d{2}[A-Z]?): at p; gives the tag and the end of the match.
std::optional<std::pair<std::string_view, std::size_t>> tagAt(std::string_view t, std::size_t p) {
  if (p < t.size() && t[p] == '-') ++p;
  // The length test guarantees the three characters read here and one more, where the closing
  // colon or the letter must stand. For ":28C:1/1" the tag is "28C" and the match ends at 5, the
  // start of the content.
  if (p + 4 > t.size() || t[p] != ':' || !isDigit(t[p + 1]) || !isDigit(t[p + 2])) return {};
  std::size_t end = p + 3;
  if (end < t.size() && isUpper(t[end])) ++end;
  if (end >= t.size() || t[end] != ':') return {};
  return std::pair{t.substr(p + 1, end - p - 1), end + 1};
}

std::string removeChar(std::string_view s, char c) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t from = 0;;) {
    const std::size_t at = s.find(c, from);
    out.append(s.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return out;
    from = at + 1;
  }
}

// Turns empty text into none, so that a blank field counts as absent in the result.
std::optional<std::string> nonEmpty(std::string s) {
  if (s.empty()) return std::nullopt;
  return s;
}

// The content without its message-end line ("\n-" and white space) and
// without trailing line feeds.
std::string_view cleaned(std::string_view c) {
  // Only the last "\n-" can be the message end, and only if nothing but white space follows it. A
  // final line such as "-5 EUR" is content and stays.
  std::size_t dash = c.rfind("\n-");
  if (dash != std::string_view::npos) {
    std::string_view rest = c.substr(dash + 2);
    bool blank = true;
    for (std::size_t i = 0; i < rest.size() && blank;) blank = isWhiteSpace(nextCodePoint(rest, i));
    if (blank) c = c.substr(0, dash);
  }
  while (!c.empty() && c.back() == '\n') c.remove_suffix(1);
  return c;
}

// The amount stays text because a balance may name no currency; amountOf() converts it once the
// statement's currency is known.
struct Balance {
  bool debit = false;
  std::optional<Date> date;
  std::optional<std::string> currency;
  std::string amountText;
};

Balance parseBalance(std::string_view content) {
  // Mark, date, optional currency, amount: "C240131EUR1234,56" gives a credit of "1234,56" EUR on
  // 240131. The pattern has no end anchor, so text after the amount is ignored.
  static const Regex kBalance(R"(^([CD])(\d{6}|0)([A-Z]{3})?(\d+,\d*))");
  const std::string s = removeChar(trimBlanks(content), ' ');
  auto m = kBalance.search(s);
  if (!m) throw BankDataFormatException("Unreadable MT940 balance", std::string(content));
  Balance b;
  b.debit = *m->groups[1] == "D";
  std::string_view day = *m->groups[2];
  // An all-zero date is accepted as a balance without a date; build() then derives no span from
  // the balances. Any other unreadable date throws.
  if (day != "0" && day != "000000") {
    b.date = parseSwiftDate(day);
    if (!b.date) throw BankDataFormatException("Invalid balance date", std::string(content));
  }
  if (m->groups[3]) b.currency = std::string(*m->groups[3]);
  b.amountText = std::string(*m->groups[4]);
  return b;
}

// Subfields ?00 to ?99 of a structured :86:; absent ones are none.
using Subfields = std::array<std::optional<std::string>, 100>;

// A question mark without two digits after it is ordinary text, so "Why?No" stays in one piece.
bool opensSubfield(std::string_view s, std::size_t p) {
  return p + 2 < s.size() && isDigit(s[p + 1]) && isDigit(s[p + 2]);
}

// "?nn" opens subfield nn up to the next "?nn"; repeated numbers are joined.
Subfields subfields(std::string_view s) {
  Subfields out;
  std::size_t p = s.find('?');
  while (p != std::string_view::npos && !opensSubfield(s, p)) p = s.find('?', p + 1);
  while (p != std::string_view::npos) {
    const int number = (s[p + 1] - '0') * 10 + (s[p + 2] - '0');
    std::size_t from = p + 3, q = s.find('?', from);
    while (q != std::string_view::npos && !opensSubfield(s, q)) q = s.find('?', q + 1);
    auto& slot = out[static_cast<std::size_t>(number)];
    // Set even when no text follows, which keeps an empty subfield distinct from an absent one.
    if (!slot) slot.emplace();
    slot->append(s.substr(from, (q == std::string_view::npos ? s.size() : q) - from));
    p = q;
  }
  return out;
}

struct Details {
  std::optional<std::string> bookingText, purpose, counterpartyName, counterpartyIban;
  KeywordMap keywords;
};

// Tests the shape only: two capitals, two digits, then at least one capital or digit. Anything
// else in subfield 31 leaves the counterparty IBAN unset.
bool isIban(std::string_view s) {
  if (s.size() < 5 || !isUpper(s[0]) || !isUpper(s[1]) || !isDigit(s[2]) || !isDigit(s[3]))
    return false;
  return std::all_of(s.begin() + 4, s.end(), [](char c) { return isUpper(c) || isDigit(c); });
}

Details parseDetails(const std::optional<std::string>& text) {
  Details d;
  if (!text) return d;
  // Line breaks can fall inside a subfield marker: "?2\n1" has to become "?21" again before the
  // subfields are searched.
  const std::string flat = removeChar(*text, '\n');
  // Structured text starts with three digits and a first subfield, as in "166?00". Everything else
  // is treated as free text.
  const bool structured = flat.size() >= 6 && isDigit(flat[0]) && isDigit(flat[1]) &&
                          isDigit(flat[2]) && flat[3] == '?' && isDigit(flat[4]) &&
                          isDigit(flat[5]);
  if (!structured) {
    std::string spaced = *text;
    // In free text a line feed becomes a space, so that words on either side of it don't run
    // together.
    std::replace(spaced.begin(), spaced.end(), '\n', ' ');
    spaced = trimBlanks(spaced);
    d.keywords = SepaPurpose::parse(spaced);
    if (auto svwz = d.keywords.get("SVWZ"))
      d.purpose = svwz;
    else
      d.purpose = nonEmpty(spaced);
    return d;
  }
  // Skips the three leading digits, so the search starts at the first question mark.
  Subfields sub = subfields(std::string_view(flat).substr(3));
  auto get = [&](int n) -> const std::string* {
    const auto& slot = sub[static_cast<std::size_t>(n)];
    return slot ? &*slot : nullptr;
  };
  if (auto* s = get(0)) d.bookingText = nonEmpty(trimBlanks(*s));
  std::vector<std::string> lines;
  // The list order is the reading order: 60 to 63 continue the purpose after 29.
  for (int n : {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 60, 61, 62, 63})
    if (auto* s = get(n)) lines.push_back(*s);
  lines = cutLineParts(lines, 27);
  d.keywords = SepaPurpose::parseParts(lines);
  std::string joined;
  for (const auto& l : lines) joined += l;
  // The SVWZ text is preferred, since the joined lines would also contain the other keywords and
  // their values.
  if (auto svwz = d.keywords.get("SVWZ"))
    d.purpose = svwz;
  else
    d.purpose = nonEmpty(trimBlanks(joined));
  std::vector<std::string> names;
  for (int n : {32, 33})
    if (auto* s = get(n)) names.push_back(*s);
  std::string name;
  for (const auto& l : cutLineParts(names, 27)) name += l;
  d.counterpartyName = nonEmpty(trimBlanks(name));
  if (auto* s = get(31)) {
    std::string iban = trimBlanks(*s);
    if (isIban(iban)) d.counterpartyIban = std::move(iban);
  }
  return d;
}

std::int64_t daysBetween(const Date& a, const Date& b) { return b.days() - a.days(); }

// Both ends belong to the span; a date on either has distance 0.
struct Span {
  Date start, end;
};

// The year of a booking date without one: the candidate nearest the span,
// on a tie the one nearer the value date, on a full tie the earlier.
Date bookingDate(std::string_view mmdd, const Date& value, const Span& span,
                 std::string_view line) {
  const int month = (mmdd[0] - '0') * 10 + (mmdd[1] - '0');
  const int day = (mmdd[2] - '0') * 10 + (mmdd[3] - '0');
  // Sorted and free of duplicates. Going through the years upwards and replacing the best only on
  // a strict improvement is what makes the earlier year win a full tie.
  std::set<int> years;
  // Covers bookings across a year's end. With a span from 2023-12-29 to 2024-01-03 and "1229", the
  // years 2022 to 2025 are tried; 2022 is 365 days off, 2023 lies inside the span at distance 0
  // and wins.
  for (const Date& d : {span.start, value, span.end})
    for (int y : {d.year - 1, d.year, d.year + 1}) years.insert(y);
  auto distance = [&](const Date& d) -> std::int64_t {
    if (d < span.start) return daysBetween(d, span.start);
    if (d > span.end) return daysBetween(span.end, d);
    return 0;
  };
  std::optional<Date> best;
  for (int y : years) {
    auto candidate = clampedDate(y, month, day);
    // One year for which no date can be formed rejects the line, even if another year would do.
    if (!candidate) throw BankDataFormatException("Invalid booking date", std::string(line));
    if (!best) {
      best = candidate;
      continue;
    }
    const auto dc = distance(*candidate), db = distance(*best);
    if (dc < db || (dc == db && std::llabs(daysBetween(*candidate, value)) <
                                    std::llabs(daysBetween(*best, value))))
      best = candidate;
  }
  return *best;
}

// One :61: with the :86: that directly follows it, both still as text. toTransaction() needs
// values that are settled only when the whole statement has been read.
struct TransactionLines {
  std::string line61;
  std::optional<std::string> line86;

  Transaction toTransaction(const std::string& currency, TransactionStatus status,
                            const std::optional<Date>& creation,
                            const std::optional<Span>& statementSpan) const {
    // Groups: value date, booking month and day, mark, one optional letter, amount, type code,
    // reference, bank reference after the first "//", and further lines. "CR" is therefore a
    // credit followed by a letter, whereas "RC" is a reversed credit.
    static const Regex kLine61(
        R"(^(\d{6})(\d{4})?(RC|RD|C|D)([A-Z])?( *\d[\d ]*,[\d ]*)([NFS][A-Z0-9]{3})([^\n]*?)(?://([^\n]*))?(?:\n([\s\S]*))?$)");
    const std::string trimmed = trimBlanks(line61);
    auto m = kLine61.search(trimmed);
    // Left empty both when the pattern fails and when the date is invalid, so one throw covers
    // both.
    std::optional<Date> value = m ? parseSwiftDate(*m->groups[1]) : std::nullopt;
    if (!value) throw BankDataFormatException("Unreadable MT940 transaction line (:61:)", line61);
    const std::string_view mark = *m->groups[3];
    Amount amount = Amount::parseDecimal(removeChar(*m->groups[5], ' '), currency);
    // Reversing a credit takes money away, so RC is negative like D, and RD is positive like C.
    // The balance check relies on these signs.
    if (mark == "D" || mark == "RC") amount = -amount;
    Details details = parseDetails(line86);
    // Without dated balances the span runs from the earlier to the later of value date and
    // creation date, or is just the value date when there is no creation date.
    Span span = statementSpan ? *statementSpan
                              : Span{std::min(*value, creation.value_or(*value)),
                                     std::max(*value, creation.value_or(*value))};
    Transaction t{.status = status,
                  .valueDate = *value,
                  .amount = amount,
                  .isReversal = mark[0] == 'R',
                  .bookingText = std::move(details.bookingText),
                  .purpose = std::move(details.purpose),
                  .counterpartyName = std::move(details.counterpartyName),
                  .counterpartyIban = std::move(details.counterpartyIban),
                  .endToEndId = providedReference(details.keywords.get("EREF"))};
    // Optional in the line; without it the transaction keeps its default booking date.
    if (m->groups[2]) t.bookingDate = bookingDate(*m->groups[2], *value, span, line61);
    if (m->groups[8]) t.reference = nonEmpty(trimBlanks(*m->groups[8]));
    return t;
  }
};

// Collects the fields of one statement: add() for each field in text order, then build(). The
// order matters, because the first currency found is kept and an :86: is attached according to the
// tag before it.
class StatementBuilder {
 public:
  StatementBuilder(TransactionStatus status, std::optional<std::string> fallbackCurrency)
      : status_(status), fallbackCurrency_(std::move(fallbackCurrency)) {}

  void add(std::string_view tag, std::string_view content) {
    if (tag == "20") {
      // Also the detail given in this class's errors about duplicate fields and balances.
      reference_ = trimBlanks(content);
    } else if (tag == "25") {
      once(account_, "MT940 statement with two accounts") = trimBlanks(content);
    } else if (tag == "28C" || tag == "28") {
      once(number_, "MT940 statement with two statement numbers") = trimBlanks(content);
    } else if (tag == "13D" || tag == "13") {
      Date& slot = once(creation_, "MT940 statement with two creation dates");
      const std::string t = trimBlanks(content);
      std::optional<Date> d;
      // Ten digits are required, but only the first six are used: "2401311530+0100" gives the date
      // 240131.
      if (t.size() >= 10 && std::all_of(t.begin(), t.begin() + 10, isDigit))
        d = parseSwiftDate(std::string_view(t).substr(0, 6));
      if (!d) throw BankDataFormatException("Invalid MT940 creation date", std::string(content));
      slot = *d;
    } else if (tag == "60F" || tag == "60M") {
      once(opening_, "MT940 statement with two opening balances") = parseBalance(content);
      if (!currency_) currency_ = opening_->currency;
    } else if (tag == "62F" || tag == "62M") {
      once(closing_, "MT940 statement with two closing balances") = parseBalance(content);
      if (!currency_) currency_ = closing_->currency;
    } else if (tag == "34F") {
      // Read only for its currency, and only if no earlier field named one: "EURD0,00" gives EUR.
      const std::string t = trimBlanks(content);
      if (!currency_ && t.size() >= 3 && isUpper(t[0]) && isUpper(t[1]) && isUpper(t[2]))
        currency_ = t.substr(0, 3);
    } else if (tag == "61") {
      lines_.push_back({std::string(content), std::nullopt});
    } else if (tag == "86") {
      // An :86: after any other tag, such as one after the closing balance or a second one in a
      // row, is dropped. A last tag of 61 guarantees that lines_ is not empty.
      if (lastTag_ == "61") lines_.back().line86 = std::string(content);
    }
    // Must come after the branches, since the :86: branch needs the tag of the previous field.
    lastTag_ = std::string(tag);
  }

  Mt940Statement build() const {
    // A currency named by the statement beats the caller's fallback.
    const std::optional<std::string> currency = currency_ ? currency_ : fallbackCurrency_;
    if (!currency) {
      // Without a currency no amount can be formed. That is a fault only if there are transaction
      // lines or balances; otherwise the statement is returned with just its account.
      if (!lines_.empty() || opening_ || closing_)
        throw BankDataFormatException("MT940 statement without currency", reference_);
      return {account_, {}};
    }
    std::optional<Span> span;
    // Needs a date on both balances; with only one dated, each line falls back to its own dates.
    if (opening_ && closing_ && opening_->date && closing_->date) {
      if (*closing_->date < *opening_->date)
        throw BankDataFormatException("MT940 closing balance dated before the opening balance",
                                      reference_);
      span = Span{*opening_->date, *closing_->date};
    }
    Mt940Statement s{account_, {}};
    s.transactions.reserve(lines_.size());
    for (const auto& l : lines_)
      s.transactions.push_back(l.toTransaction(*currency, status_, creation_, span));
    checkBalances(s.transactions, *currency);
    return s;
  }

 private:
  template <typename T>
  T& once(std::optional<T>& slot, const char* message) {
    // A slot may be filled only once per statement. The new value is default-constructed and
    // returned for the caller to assign.
    if (slot) throw BankDataFormatException(message, reference_);
    return slot.emplace();
  }

  Amount amountOf(const Balance& b, const std::string& currency) const {
    Amount a = Amount::parseDecimal(b.amountText, b.currency.value_or(currency));
    return b.debit ? -a : a;
  }

  void checkBalances(const std::vector<Transaction>& transactions,
                     const std::string& currency) const {
    // Reports without balances have nothing to check, but one balance without the other is a
    // fault.
    if (!opening_ && !closing_) return;
    if (!opening_ || !closing_)
      throw BankDataFormatException("MT940 statement with only one of its balances", reference_);
    const Amount open = amountOf(*opening_, currency), close = amountOf(*closing_, currency);
    if (open.currency() != currency || close.currency() != currency)
      throw BankDataFormatException("MT940 balances in another currency than the statement",
                                    reference_);
    // The opening balance is the first summand: 100,00 with transactions of -30,00 and +5,00 must
    // meet a closing balance of 75,00.
    std::vector<Amount> all{open};
    all.reserve(transactions.size() + 1);
    for (const auto& t : transactions) all.push_back(t.amount);
    if (!addsUpTo(all, close))
      throw BankDataFormatException("MT940 transactions do not add up to the closing balance",
                                    reference_);
  }

  TransactionStatus status_;
  std::optional<std::string> fallbackCurrency_;
  std::optional<std::string> reference_, account_, number_, currency_;
  std::optional<Balance> opening_, closing_;
  std::optional<Date> creation_;
  std::vector<TransactionLines> lines_;
  std::string lastTag_;
};

template <typename Each>
void readStatements(std::string_view input, RecordBudget& budget,
                    const std::optional<std::string>& fallbackCurrency, TransactionStatus status,
                    Each&& each) {
  // SwiftFields and the fields it returns are views into this string, so it must stay alive and
  // unchanged throughout the loop.
  const std::string text = withLineFeeds(input);
  SwiftFields fields(text);
  std::optional<StatementBuilder> open;
  while (auto f = fields.next()) {
    // A text never has more code points than bytes, so the byte count spares short fields the
    // slower count.
    if (f->content.size() > kMaxFieldLength && codePointCount(f->content) > kMaxFieldLength)
      throw FormatError("MT940 field :" + std::string(f->tag) + ": too long");
    const std::string_view content = cleaned(f->content);
    // Each :20: starts a statement, and so does a first field with any other tag, so no field is
    // lost for want of a :20:.
    if (f->tag == "20" || !open) {
      if (open) each(open->build());
      budget.take();
      open.emplace(status, fallbackCurrency);
    }
    if (f->tag == "61") budget.take();
    open->add(f->tag, content);
  }
  if (open) {
    // No further :20: closes the last statement, so it is handed on here.
    each(open->build());
    return;
  }
  // Blank text is an empty result, while other text without a single field is a fault.
  for (std::size_t i = 0; i < text.size();)
    if (!isWhiteSpace(nextCodePoint(text, i))) throw FormatError("MT940 data without fields");
}

}  // namespace

void RecordBudget::take() {
  // Counts down before testing: with a limit of 3, three calls leave 2, 1 and 0, and the fourth
  // reaches -1 and throws.
  if (--remaining_ < 0) throw FormatError("More than " + std::to_string(limit_) + " " + noun_);
}

std::string withLineFeeds(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (std::size_t from = 0;;) {
    const std::size_t cr = text.find('\r', from);
    s.append(text.substr(from, cr == std::string_view::npos ? std::string_view::npos : cr - from));
    if (cr == std::string_view::npos) break;
    s += '\n';
    // Skips the LF of a CR LF pair, so that it doesn't yield two line ends: "a\r\nb\rc" becomes
    // "a\nb\nc".
    from = cr + 1 < text.size() && text[cr + 1] == '\n' ? cr + 2 : cr + 1;
  }
  std::size_t lead = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (!isBlank(nextCodePoint(s, i))) break;
    // Moves up only after the code point just read proved blank, because i already points past it.
    lead = i;
  }
  s.erase(0, lead);
  // Has to run after the CR conversion, so that a CR before the first "@@" counts as a line end as
  // well. In a text with real line ends first, "@@" is data and stays.
  const std::size_t at = s.find("@@"), lf = s.find('\n');
  if (at == std::string::npos || (lf != std::string::npos && lf < at)) return s;
  std::string out;
  out.reserve(s.size());
  for (std::size_t from = 0;;) {
    const std::size_t next = s.find("@@", from);
    out.append(s, from, next == std::string::npos ? std::string::npos : next - from);
    if (next == std::string::npos) return out;
    out += '\n';
    from = next + 2;
  }
}

// Skips lines before the first tag. If there is none, at_ keeps its end value and next() returns
// none at once.
SwiftFields::SwiftFields(std::string_view text) : text_(text) {
  for (std::size_t p = 0; p < text_.size();) {
    if (tagAt(text_, p)) {
      at_ = p;
      break;
    }
    p = text_.find('\n', p);
    if (p == std::string_view::npos) break;
    ++p;
  }
}

std::optional<SwiftField> SwiftFields::next() {
  if (at_ == std::string_view::npos) return std::nullopt;
  // The dereference holds because at_ is only ever set to a position where tagAt matched.
  auto [tag, from] = *tagAt(text_, at_);
  // The next line that starts with a tag ends this field.
  std::size_t nextAt = std::string_view::npos;
  for (std::size_t p = text_.find('\n', from); p != std::string_view::npos;
       p = text_.find('\n', p + 1)) {
    // A line without a tag continues the current field, which is how an :86: spans several lines.
    // The position may be the end of the text; tagAt then finds nothing.
    if (tagAt(text_, p + 1)) {
      nextAt = p + 1;
      break;
    }
  }
  at_ = nextAt;
  const std::size_t to = nextAt == std::string_view::npos ? text_.size() : nextAt;
  return SwiftField{tag, text_.substr(from, to - from)};
}

std::vector<Mt940Statement> Mt940::parse(std::string_view text) {
  // A new budget with the default limit for each call, not shared with other texts.
  RecordBudget budget;
  std::vector<Mt940Statement> out;
  readStatements(text, budget, std::nullopt, TransactionStatus::booked,
                 [&](Mt940Statement s) { out.push_back(std::move(s)); });
  return out;
}

std::vector<Transaction> mt940TransactionsOf(std::string_view text, RecordBudget& budget,
                                             const std::optional<std::string>& fallbackCurrency,
                                             TransactionStatus status) {
  std::vector<Transaction> out;
  // Flattens the statements in text order, dropping their accounts; the caller's budget continues
  // across calls.
  readStatements(text, budget, fallbackCurrency, status, [&](Mt940Statement s) {
    for (auto& t : s.transactions) out.push_back(std::move(t));
  });
  return out;
}

}  // namespace korvane::fints
