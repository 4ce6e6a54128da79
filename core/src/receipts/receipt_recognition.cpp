// Reading the fields of a receipt's text.

#include "core/src/receipts/receipt_recognition.h"

#include <algorithm>
#include <set>

#include "core/src/base/money.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "core/src/receipts/receipt_internal.h"

namespace korvane {

namespace receipts {

// Turns the plain text of a receipt into a RecognizedReceipt by running regular expressions over
// it. parseReceiptText first cleans the text into trimmed, non-empty lines and one rejoined
// string, then hands these to one reader per field. Printed amounts are found with amountRe and
// become Decimals in _amount, while printed dates pass through plausibleDate before they count.
// The order in parseReceiptText matters: gross, net, tax table and rate mentions are read first,
// the tax split is chosen from them, and the signs are turned for a credit note last. Whatever was
// guessed or not found is told in German hints.
const Regex& amountRe() {
  // Two spellings are accepted: a decimal comma with groups split by a dot or white space, as in
  // "1.234,56", and a plain decimal point, as in "1234.56". Exactly two decimals are required; the
  // lookahead refuses a third digit, so "1.2345" is no amount.
  static const Regex re("-?\\d{1,3}(?:[.\\s]\\d{3})*,\\d{2}(?!\\d)|-?\\d+\\.\\d{2}(?!\\d)",
                        Regex::kScript);
  return re;
}

// Collects the matches from left to right without overlap, each search starting where the last
// match ended.
std::vector<Regex::Match> allMatches(const Regex& re, std::string_view text) {
  std::vector<Regex::Match> out;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    auto m = re.search(text, pos);
    if (!m) break;
    // An empty match would be found again at the same place without end, so the search then moves
    // one byte on.
    pos = m->end > m->begin ? m->end : m->end + 1;
    out.push_back(std::move(*m));
  }
  return out;
}

bool found(const Regex& re, std::string_view text) { return re.search(text).has_value(); }

bool hasDigit(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace receipts

using receipts::allMatches;
using receipts::amountRe;
using receipts::found;
using receipts::hasDigit;

namespace {

constexpr unsigned kCase = Regex::kScript | Regex::kIgnoreCase;

// Text after a match up to the end.
std::string_view after(std::string_view text, const Regex::Match& m) { return text.substr(m.end); }

// spaceAt gives the byte length of the white space at a position, so a space of several bytes is
// dropped as a whole and never cut in half.
std::string withoutSpace(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = spaceAt(text, i);
    if (n > 0) {
      i += n;
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::optional<Decimal> _amount(std::string_view text) {
  std::string s = withoutSpace(text);
  // A comma decides how dots are read. "1.234,56" loses its dot as a group mark and becomes
  // "1234.56", while "12.50" has no comma and keeps its dot as the decimal mark.
  if (s.find(',') != std::string::npos) {
    s.erase(std::remove(s.begin(), s.end(), '.'), s.end());
    std::replace(s.begin(), s.end(), ',', '.');
  }
  Decimal d;
  if (!Decimal::tryParse(s, d)) return std::nullopt;
  return d;
}

// The rightmost amount wins, because a row tends to end in its total: "2 x 5,00 10,00" gives
// 10.00.
std::optional<Decimal> lastAmountOn(std::string_view line) {
  auto ms = allMatches(amountRe(), line);
  if (ms.empty()) return std::nullopt;
  return _amount(ms.back().text());
}

Decimal _round(const Decimal& v) { return roundHalfUp(v, 2); }
// Quotients are exact where they end, else cut far below the cents.
Decimal quotient(const Decimal& a, const Decimal& b) { return _round(exactOrCut(a, b)); }
// Takes the tax out of a gross amount: 119.00 at 19 gives 11900 / 119 = 100.00.
Decimal _netOf(const Decimal& gross, const Decimal& rate) {
  return quotient(gross * 100, rate + 100);
}
// Compares the tax worked out from the net with the printed one, the slack included. Net 100.00 at
// 19 gives 19.00, so a printed 18.99 is off by 0.01.
bool taxFits(const Decimal& net, const Decimal& rate, const Decimal& tax, const Decimal& slack) {
  return (_round(net * rate / 100) - tax).abs() <= slack;
}

const Regex& dateRe() {
  // The year may have four or two digits. The lookahead keeps "2024" from being read as "20" and,
  // in "24.12. 18:30", the hour 18 from being read as a year.
  static const Regex re("\\b(\\d{1,2})\\.\\s?(\\d{1,2})\\.\\s?(\\d{4}|\\d{2})(?![\\d:])",
                        Regex::kScript);
  return re;
}

// Expects digits only; an unset group counts as 0. The patterns that feed it capture at most four
// digits, so the int cannot overflow.
int number(std::optional<std::string_view> group) {
  int v = 0;
  for (char c : group.value_or("")) v = v * 10 + (c - '0');
  return v;
}

// A plausible calendar date; an impossible one (31 April) is none.
std::optional<Date> plausibleDate(int year, int month, int day, const Date& today) {
  if (day < 1 || day > 31 || month < 1 || month > 12) return std::nullopt;
  // With today in 2025, the years 2015 to 2026 pass. This also sorts out number groups that merely
  // look like a date.
  if (year < 2015 || year > today.year + 1) return std::nullopt;
  if (!Date::isValid(year, month, day)) return std::nullopt;
  return Date{year, month, day};
}

std::optional<Date> _dateOf(const Regex::Match& m, const Date& today) {
  int year = number(m.groups[3]);
  // Two-digit years belong to this century: "24" becomes 2024.
  if (year < 100) year += 2000;
  return plausibleDate(year, number(m.groups[2]), number(m.groups[1]), today);
}

// The date of the first date match in a text, when it is plausible.
std::optional<Date> firstDateIn(std::string_view text, const Date& today) {
  // Only the first match is looked at. When it is implausible the result is none, even if another
  // date follows in the same text.
  auto m = dateRe().search(text);
  return m ? _dateOf(*m, today) : std::nullopt;
}

// The first line with the label that a plausible date follows.
std::optional<Date> labelledDate(const std::vector<std::string>& lines, const Regex& label,
                                 const Date& today) {
  // Only the part behind the label is searched, so a date printed before it is ignored. A labelled
  // line without a plausible date does not end the search.
  for (const std::string& line : lines) {
    auto m = label.search(line);
    if (!m) continue;
    if (auto d = firstDateIn(after(line, *m), today)) return d;
  }
  return std::nullopt;
}

// Finds the amount that belongs to a label: the last one behind it on the same line, else one on
// the next line. Without `largest` the first hit is returned at once; with it all lines are
// compared. None when no labelled line has an amount other than zero.
std::optional<Decimal> labeled(const std::vector<std::string>& lines, const Regex& label,
                               bool largest = false) {
  static const Regex fourLetters("[A-Za-z]{4}");
  std::optional<Decimal> best;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto m = label.search(lines[i]);
    if (!m) continue;
    auto amount = lastAmountOn(after(lines[i], *m));
    // The next line serves only if it looks like a bare value. Four letters in a row mark it as a
    // row of its own, whose amount belongs to another label.
    if (!amount && i + 1 < lines.size() && found(amountRe(), lines[i + 1]) &&
        !found(fourLetters, lines[i + 1])) {
      amount = lastAmountOn(lines[i + 1]);
    }
    if (!amount || amount->isZero()) continue;
    if (!largest) return amount;
    // Sizes are compared without the sign, so on a credit note -119.00 beats -100.00.
    if (!best || amount->abs() > best->abs()) best = amount;
  }
  return best;
}

// Columns of labels followed by a column of values in the same order.
std::optional<std::string> _blockValue(const std::vector<std::string>& lines, const Regex& label,
                                       const Regex& value) {
  static const Regex bare("^[A-Za-zÄÖÜäöü .\\-]{3,30}:?$", Regex::kScript);
  // A bare line holds only letters, blanks, dots and hyphens, with an optional colon at the end.
  // The first line that is not bare ends the column of labels.
  auto isBare = [&](std::size_t i) { return found(bare, lines[i]) && !hasDigit(lines[i]); };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!found(label, lines[i])) continue;
    std::size_t b = i;
    while (b > 0 && isBare(b - 1)) --b;
    std::size_t c = i + 1;
    while (c < lines.size() && isBare(c)) ++c;
    const std::size_t at = c + (i - b);
    if (at < lines.size() && found(value, lines[at])) return lines[at];
  }
  return std::nullopt;
}

// Empty lines are dropped here, so "the next line" and the column arithmetic of the other readers
// always mean lines with content.
std::vector<std::string> normalisedLines(std::string_view text) {
  static const Regex lineBreak("\\r?\\n");
  std::vector<std::string> out;
  for (std::string& line : lineBreak.split(text)) {
    std::string plain;
    for (std::size_t i = 0; i < line.size(); ++i) {
      // These two bytes are a no-break space in UTF-8. It becomes a plain blank, since patterns
      // with a literal blank would not match it; the extra step of i skips its second byte.
      if (line.compare(i, 2, "\xC2\xA0") == 0) {
        plain += ' ';
        ++i;
      } else {
        plain += line[i];
      }
    }
    std::string trimmed = trimBlanks(plain);
    if (!trimmed.empty()) out.push_back(std::move(trimmed));
  }
  return out;
}

// `count` caps the lines taken from the top; the default takes them all. Line i of the list is
// also line i of the result.
std::string joined(const std::vector<std::string>& lines, std::size_t count = std::string::npos) {
  std::string out;
  for (std::size_t i = 0; i < lines.size() && i < count; ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string supplierIban(const std::string& text, const std::set<std::string>& own) {
  // White space between the groups of four is optional, and the last group may be shorter, as in
  // printed IBANs.
  static const Regex ibanRe("\\b[A-Z]{2}\\d{2}(?:\\s?[A-Z0-9]{4}){2,7}(?:\\s?[A-Z0-9]{1,4})?\\b",
                            Regex::kScript);
  // The pattern knows capitals only, so an IBAN in lower case would be missed without this.
  const std::string upper = upperText(text);
  for (const auto& m : allMatches(ibanRe, upper)) {
    // The match can run on into the next word, such as a "BIC" behind the IBAN. Characters are
    // therefore cut from the end until the check digits agree or fewer than 15 are left, which
    // ibanValid refuses.
    std::string candidate = _compact(m.text());
    while (codePointCount(candidate) >= 15 && !ibanValid(candidate)) candidate.pop_back();
    // The firm's own IBAN may be printed on the receipt too; it is passed over and the search goes
    // on.
    if (ibanValid(candidate) && !own.count(candidate)) return candidate;
  }
  return "";
}

// Eight or eleven letters alone could be any word, so a code counts only behind "BIC" or "SWIFT".
// Case is ignored in the match, hence the capitals in the result.
std::string supplierBic(const std::string& text) {
  static const Regex bicRe(
      "\\b(?:BIC|SWIFT)(?:[\\s\\-/"
      "]*Code)?\\s*[:.]?\\s*([A-Z]{4}[A-Z]{2}[A-Z0-9]{2}(?:[A-Z0-9]{3})?)"
      "\\b",
      kCase);
  auto m = bicRe.search(text);
  return m ? upperText(*m->groups[1]) : "";
}

std::string supplierVatId(const std::string& text, const std::set<std::string>& own) {
  static const Regex vatRe(
      "\\b(DE\\s?\\d{3}\\s?\\d{3}\\s?\\d{3}|ATU\\d{8}|[A-Z]{2}[0-9A-Z]{8,12})\\b", Regex::kScript);
  static const Regex taken("^(DE\\d{9}|ATU\\d{8})$", Regex::kScript);
  // The pattern also catches other ids of two capitals and 8 to 12 characters. Only the compact
  // German and Austrian forms are returned: "DE 123 456 789" becomes "DE123456789" and passes,
  // unless it is the firm's own.
  for (const auto& m : allMatches(vatRe, text)) {
    std::string id = _compact(*m.groups[1]);
    if (!own.count(id) && found(taken, id)) return id;
  }
  return "";
}

// Goes through the sources from the surest to the loosest and returns the first number that holds,
// so moving a step changes which number wins. Empty when none does.
std::string documentNumber(const std::string& text, const std::vector<std::string>& lines,
                           std::string_view fileName, bool ocr) {
  // 1. After a label in the text.
  static const Regex labelRe(
      "(?:Rechnungs?\\s*-?\\s*(?:nummer|nr\\.?)|Rech\\.?\\s*-?\\s*Nr\\.?|R[Ge]\\.?\\s*-?\\s*Nr\\.?|"
      "Rechnung\\s+(?:Nr\\.?|Nummer)|Beleg\\s*-?\\s*(?:nummer|nr\\.?)|Invoice\\s*(?:No\\.?|Number|#"
      ")|"
      "Gutschrifts?\\s*-?\\s*(?:Nr\\.?|nummer)|Quittung\\s*-?\\s*Nr\\.?|Bon\\s*-?\\s*Nr\\.?|"
      "Bel?e?g?\\s?-\\s?(?:N|ll|H|M|lI|Il)r\\.?|Beleg\\s?(?:ll|H|M)r\\.?)\\s*[:#.,]?\\s*"
      "([A-Z0-9][A-Z0-9\\-/._]{2,30})",
      kCase);
  static const Regex trailing("[.\\-/_]+$", Regex::kScript);
  static const Regex shortDigits("^\\d{2,4}$", Regex::kScript);
  static const Regex groups("^(?: \\d{2,4}){1,4}(?!\\S)", Regex::kScript);
  for (const auto& m : allMatches(labelRe, text)) {
    // Punctuation that closes a sentence or line is caught by the label pattern as well:
    // "2024-17." becomes "2024-17".
    std::string candidate = trailing.replaceAll(*m.groups[1], "");
    // A short run of digits may be only the first group of a number printed with blanks. "123 456
    // 789" is caught as "123"; the groups right behind it are added and the blanks removed, which
    // gives "123456789".
    if (found(shortDigits, candidate)) {
      if (auto g = groups.search(after(text, m))) {
        candidate += g->text();
        candidate.erase(std::remove(candidate.begin(), candidate.end(), ' '), candidate.end());
      }
    }
    // Case is ignored, so the word after a label can be caught as well, as in "Rechnungsnummer
    // Datum". Without a digit it is no number, and the next label is tried.
    if (hasDigit(candidate) && codePointCount(candidate) >= 3) return candidate;
  }
  // 2. A block of labels with the values below.
  static const Regex blockLabel(
      "^(Rechnungs?\\s*-?\\s*(nummer|nr\\.?)|Rech\\.?\\s*-?\\s*Nr\\.?|Belegnummer|Rechnung Nr\\.?)"
      "\\s*:?$",
      kCase);
  static const Regex blockValue("^[A-Z0-9][A-Z0-9\\-/._]{2,30}$", kCase);
  if (auto v = _blockValue(lines, blockLabel, blockValue)) {
    if (hasDigit(*v) && codePointCount(*v) >= 3) return *v;
  }
  // 3. OCR that garbled the label.
  if (ocr) {
    // Accepts a damaged label such as "Beleqnr 12345". It is loose enough to hit ordinary words,
    // so it runs only for OCR text and after the exact labels.
    static const Regex garbled("\\bBele\\S{0,6}\\s+(\\d{3,8})\\b", Regex::kScript);
    if (auto m = garbled.search(text)) return std::string(*m->groups[1]);
  }
  // 4. A number of the file name that the text confirms.
  if (!fileName.empty()) {
    static const Regex extension("\\.[A-Za-z]{2,4}$", Regex::kScript);
    static const Regex nameNumber("(?<![A-Za-z])(?:[A-Z]{1,4}-?)?\\d[\\d\\-/]{2,}\\d", kCase);
    static const Regex prefix("^[A-Za-z]+-?", Regex::kScript);
    static const Regex dateOrYear("^\\d{4}-\\d{2}-\\d{2}$|^(19|20)\\d{2}$", Regex::kScript);
    const std::string stem = extension.replaceAll(fileName, "");
    for (const auto& m : allMatches(nameNumber, stem)) {
      const std::string whole(m.text());
      const std::string bare = prefix.replaceAll(whole, "");
      // Scans are often named by date or year, and such a value could stand in the text for other
      // reasons, so it confirms nothing.
      if (found(dateOrYear, bare)) continue;
      // The spelling with its letters is preferred. For "RE-10023" in the file name the result is
      // "RE-10023" if the text shows that, else "10023" if only the digits appear there.
      if (contains(text, whole)) return whole;
      if (contains(text, bare)) return bare;
    }
  }
  return "";
}

// The hint is set when the date was estimated, completed or not found; a date read from a label
// comes without one.
struct DateResult {
  std::optional<Date> date;
  std::optional<std::string> hint;
};

// The attempts run from exact labels over label columns and damaged labels to any date at all, and
// the first plausible date ends the search. The two attempts for OCR text are skipped for other
// sources.
DateResult receiptDate(const std::string& text, const std::vector<std::string>& lines, bool ocr,
                       const Date& today) {
  static const Regex label1(
      "(Rechnungsdatum|Belegdatum|Rechnungs-Datum|Datum der Rechnung|Invoice date)\\s*[:.]?\\s*",
      kCase);
  // The lookbehind keeps compound words out, so the date after "Lieferdatum" or "Liefer-Datum" is
  // not taken for that of the receipt.
  static const Regex label2("(?<![A-Za-zäöüÄÖÜß\\-])Datum\\s*[:.]?\\s*", kCase);
  if (auto d = labelledDate(lines, label1, today)) return {d, {}};
  if (auto d = labelledDate(lines, label2, today)) return {d, {}};

  static const Regex blockLabel("^(Rechnungsdatum|Belegdatum|Datum)\\s*:?$", kCase);
  if (auto v = _blockValue(lines, blockLabel, dateRe())) {
    if (auto d = firstDateIn(*v, today)) return {d, {}};
  }

  if (ocr) {
    // Allows a comma for a dot and a stray digit before the year: "Datum: 03,05.12024" is read as
    // 3 May 2024.
    static const Regex garbled(
        "Datum\\S{0,2}\\s*(\\d{1,2})[.,](\\d{2})\\D{0,3}\\d?(20\\d{2})(?!\\d)", Regex::kScript);
    if (auto m = garbled.search(text)) {
      if (auto d = plausibleDate(number(m->groups[3]), number(m->groups[2]), number(m->groups[1]),
                                 today))
        return {d, {}};
    }
  }

  for (const auto& m : allMatches(dateRe(), text)) {
    if (auto d = _dateOf(m, today)) return {d, "Belegdatum geschätzt (erstes Datum im Beleg)"};
  }

  if (ocr) {
    // A till often prints day and month with the time but no year, as in "24.12 18:30". The time
    // is required so that an ordinary number is not taken for a date.
    static const Regex tillTime("\\b(\\d{2})[.,](\\d{2})[.\\s](\\d{2}):(\\d{2})\\b",
                                Regex::kScript);
    if (auto m = tillTime.search(text)) {
      const int day = number(m->groups[1]), month = number(m->groups[2]);
      if (day >= 1 && day <= 31 && month >= 1 && month <= 12) {
        int year = today.year;
        // A receipt cannot lie in the future, so a later day belongs to last year: on 2 January
        // 2025, "30.12" becomes 30 December 2024. Validity is asked again afterwards, since 29
        // February may not exist in the year before.
        if (Date::isValid(year, month, day) && Date{year, month, day} > today) --year;
        if (Date::isValid(year, month, day))
          return {Date{year, month, day}, "Belegdatum ohne Jahr auf dem Bon: Jahr ergänzt"};
      }
    }
  }
  return {std::nullopt, "Belegdatum nicht gefunden"};
}

// A printed due date wins. Else a term in days is counted from the receipt's date, which must be
// known: 15 March 2024 and "innerhalb von 14 Tagen" give 29 March 2024.
std::optional<Date> dueDate(const std::string& text, const std::vector<std::string>& lines,
                            const std::optional<Date>& date, const Date& today) {
  static const Regex label(
      "(fällig(?:\\s+am)?|zahlbar\\s+bis|Zahlungsziel|Fälligkeitsdatum|due date)\\s*[:.]?\\s*",
      kCase);
  if (auto d = labelledDate(lines, label, today)) return d;
  if (!date) return std::nullopt;
  static const Regex within("(?:innerhalb|binnen)\\s+(?:von\\s+)?(\\d{1,3})\\s+Tag", kCase);
  if (auto m = within.search(text)) return date->addDays(number(m->groups[1]));
  return std::nullopt;
}

// The rates that receipts carry.
std::optional<int> knownRate(std::string_view digits) {
  const int rate = number(digits);
  // Any other percentage, such as a discount of 3 %, yields none, and the callers then skip the
  // line.
  if (rate == 0 || rate == 7 || rate == 19) return rate;
  return std::nullopt;
}

// A: rows of a tax table that begin with the rate.
void readTaxRows(const std::vector<std::string>& lines, std::vector<ReceiptTax>& table) {
  static const Regex rowStart("^(\\d{1,2})(?:[,.]\\d+)?\\s?%", Regex::kScript);
  for (const std::string& line : lines) {
    auto m = rowStart.search(line);
    if (!m) continue;
    std::vector<Decimal> amounts;
    for (const auto& a : allMatches(amountRe(), after(line, *m))) {
      if (auto v = _amount(a.text())) amounts.push_back(*v);
    }
    auto rate = knownRate(*m->groups[1]);
    // The first amount is taken as net and the second as tax; a gross column behind them is
    // ignored.
    if (amounts.size() < 2 || !rate) continue;
    // The check proves the column order. "19 % 100,00 19,00 119,00" fits; "19 % 119,00 100,00
    // 19,00" would need a tax of 22.61 instead of 100.00 and is left out.
    if (taxFits(amounts[0], *rate, amounts[1], Decimal(2, 2)))
      table.push_back({amounts[0], Decimal(*rate)});
  }
}

// B: a header line "Netto MwSt Brutto" with the amounts on the next line.
void readTaxHeader(const std::vector<std::string>& lines, std::vector<ReceiptTax>& table,
                   std::optional<Decimal>& gross) {
  static const Regex taxWord("MWST|UST|STEUER", Regex::kScript);
  static const Regex columnAmount(
      "\\d{1,3}(?:[ .]\\d{3})*,\\d{2}(?![\\d.])|\\d{1,3} \\d{1,3},\\d{2}(?![\\d.])",
      Regex::kScript);
  static const Regex groupBlank("(?<=\\d) (?=\\d{1,3},)", Regex::kScript);
  // Runs only while the table is empty, so rows found by readTaxRows take precedence and at most
  // one header is used.
  for (std::size_t j = 0; j + 1 < lines.size() && table.empty(); ++j) {
    const std::string head = upperText(lines[j]);
    const std::size_t n = head.find("NETTO");
    auto t = taxWord.search(head);
    if (n == std::string::npos || !t) continue;
    const std::size_t b = head.find("BRUTTO");
    std::vector<Decimal> amounts;
    for (const auto& a : allMatches(columnAmount, lines[j + 1])) {
      if (auto v = _amount(groupBlank.replaceAll(a.text(), ""))) amounts.push_back(*v);
    }
    // Columns in the order the header shows them: 0 net, 1 tax, 2 gross.
    std::vector<std::pair<std::size_t, int>> columns{{n, 0}, {t->begin, 1}};
    if (b != std::string::npos) columns.push_back({b, 2});
    // Sorting by position maps the amounts to their meaning. "MwSt Netto Brutto" over "19,00
    // 100,00 119,00" puts 19.00 into slot 1 and 100.00 into slot 0. With fewer amounts than
    // columns the later slots stay unset.
    std::sort(columns.begin(), columns.end());
    std::optional<Decimal> value[3];
    for (std::size_t k = 0; k < columns.size() && k < amounts.size(); ++k)
      value[columns[k].second] = amounts[k];
    if (!value[0] || !value[1] || value[0]->isZero()) continue;
    // The header names no rate, so it is found by trial: the first one whose tax fits net and tax
    // is taken.
    for (int rate : {19, 7}) {
      if (!taxFits(*value[0], rate, *value[1], Decimal(3, 2))) continue;
      table.push_back({*value[0], Decimal(rate)});
      const Decimal sum = *value[0] + *value[1];
      // Net plus tax replaces a labelled gross that is missing or does not agree. If the label
      // gave 100.00 but the row says 100.00 and 19.00, gross becomes 119.00.
      if (!gross || (*gross - sum).abs() > Decimal(2, 2)) gross = sum;
      break;
    }
  }
}

struct RateMention {
  int rate;
  // None when no amount follows the rate on its line.
  std::optional<Decimal> tax;
};

// C: rates named with a tax word, each with the tax amount after it; the first mention wins.
std::vector<RateMention> readRateMentions(const std::vector<std::string>& lines) {
  static const Regex mention(
      "(?:MwSt\\.?|USt\\.?|Umsatzsteuer|Mehrwertsteuer|VAT)[^0-9\\n]{0,20}(\\d{1,2})(?:[,.]0+)?\\s?"
      "%"
      "|(\\d{1,2})(?:[,.]0+)?\\s?%\\s*(?:MwSt\\.?|USt\\.?|Umsatzsteuer|Mehrwertsteuer|VAT)",
      kCase);
  std::vector<RateMention> out;
  for (const std::string& line : lines) {
    auto m = mention.search(line);
    if (!m) continue;
    // Which group is set depends on the order of the words: the first for "MwSt 19 %", the second
    // for "19 % MwSt".
    auto rate = knownRate(m->groups[1] ? *m->groups[1] : *m->groups[2]);
    if (!rate) continue;
    if (std::any_of(out.begin(), out.end(), [&](const RateMention& r) { return r.rate == *rate; }))
      continue;
    // The last amount on the line is the tax, so "MwSt 19 % auf 100,00 19,00" gives 19.00.
    out.push_back({*rate, lastAmountOn(after(line, *m))});
  }
  return out;
}

}  // namespace

std::string _compact(std::string_view text) { return upperText(withoutSpace(text)); }

bool ibanValid(std::string_view text) {
  static const Regex shape("^[A-Z]{2}\\d{2}[A-Z0-9]{11,30}$");
  const std::string iban = _compact(text);
  if (!found(shape, iban)) return false;
  if (iban.compare(0, 2, "DE") == 0 && iban.size() != 22) return false;
  // The check runs over the IBAN with its first four characters, country and check digits, moved
  // to the end.
  const std::string turned = iban.substr(4) + iban.substr(0, 4);
  int remainder = 0;
  for (char c : turned) {
    const int v = c >= 'A' ? c - 'A' + 10 : c - '0';
    // The remainder is carried along character by character, as the whole number would not fit an
    // int. A letter counts 10 to 35 and so shifts by two digits: remainder 5 and "D" (13) give 513
    // mod 97 = 28.
    remainder = v >= 10 ? (remainder * 100 + v) % 97 : (remainder * 10 + v) % 97;
  }
  return remainder == 1;
}

RecognizedReceipt parseReceiptText(std::string_view receiptText, std::string_view fileName,
                                   const std::vector<std::string>& ownIbans,
                                   const std::vector<std::string>& ownNames,
                                   const std::vector<std::string>& ownVatIds,
                                   std::string_view source, const Date& today) {
  const bool ocr = source == kSourceOcr;
  const std::vector<std::string> lines = normalisedLines(receiptText);
  const std::string text = joined(lines);
  std::set<std::string> ownIbanSet, ownVatSet;
  // Own ids are stored in the same compact form as the candidates; otherwise a blank or a small
  // letter would let the firm's own IBAN pass as the supplier's.
  for (const auto& i : ownIbans) ownIbanSet.insert(_compact(i));
  for (const auto& v : ownVatIds) ownVatSet.insert(_compact(v));

  RecognizedReceipt r{.source = std::string(source)};
  std::vector<std::string> hints;
  if (ocr) hints.push_back("Per Texterkennung aus dem Scan gelesen: Zahlen genau prüfen");

  r.iban = supplierIban(text, ownIbanSet);
  r.bic = supplierBic(text);
  r.supplierVatId = supplierVatId(text, ownVatSet);

  r.documentNumber = documentNumber(text, lines, fileName, ocr);
  if (r.documentNumber.empty()) hints.push_back("Belegnummer nicht gefunden");

  DateResult date = receiptDate(text, lines, ocr, today);
  r.date = date.date;
  if (date.hint) hints.push_back(*date.hint);
  r.dueDate = dueDate(text, lines, r.date, today);

  // Subtotals are kept out: neither "Zwischensumme" nor "Summe netto" counts as a total here; both
  // are net labels below.
  static const Regex grossLabel(
      "(Gesamtbetrag|Rechnungsbetrag|Endbetrag|Zahlbetrag|zu\\s+zahlen|zahlbarer\\s+Betrag|"
      "Gesamtsumme|Summe\\s+brutto|Bruttobetrag|Brutto\\s*gesamt|Gesamt\\s*brutto|Total\\s*(EUR)?|"
      "Betrag\\s+EUR|Gesamt\\s*\\(EUR\\)|Rechnungssumme|(?<!Zwischen)(?<!Teil)\\bSumme\\b(?!\\s*("
      "netto|MwSt|USt))|\\bBRUTTO\\b)",
      kCase);
  static const Regex netLabel(
      "(Nettobetrag|Summe\\s+netto|Netto\\s*gesamt|Gesamt\\s*netto|Nettosumme|Warenwert|"
      "Zwischensumme|netto)",
      kCase);
  // Several lines may carry a total label, so the largest amount is taken as gross, while the
  // first hit is enough for the net.
  std::optional<Decimal> gross = labeled(lines, grossLabel, true);
  const std::optional<Decimal> net = labeled(lines, netLabel);

  std::vector<ReceiptTax> table;
  // The rows must be read before the header, which is tried only if they gave nothing and may
  // still correct the gross.
  readTaxRows(lines, table);
  readTaxHeader(lines, table, gross);

  static const Regex smallBusinessRe("§\\s?19\\s*(Abs\\.\\s*1\\s*)?UStG|Kleinunternehmer", kCase);
  const bool smallBusiness = found(smallBusinessRe, text);
  if (smallBusiness) hints.push_back("Kleinunternehmer (§ 19 UStG): ohne Umsatzsteuer");

  const std::vector<RateMention> rates = readRateMentions(lines);

  static const Regex reverseRe(
      "Steuerschuldnerschaft des Leistungsempfängers|§\\s?13b|reverse charge", kCase);
  if (found(reverseRe, text)) {
    hints.push_back(
        "Hinweis auf § 13b UStG (Steuerschuldnerschaft des Leistungsempfängers) im Beleg: Zeile "
        "prüfen");
  }
  // Rebuilds a missing gross from the net and the tax amounts named: 100.00 and 19.00 give 119.00.
  // A rate without an amount adds nothing.
  if (!gross && net) {
    Decimal sum = *net;
    for (const RateMention& m : rates) sum += m.tax.value_or(Decimal());
    gross = sum;
  }
  // The sources of the split exclude one another in this order: tax table, small business, several
  // rates, one rate. All but the table need a gross.
  if (!table.empty()) {
    r.taxes = table;
    if (table.size() >= 2) hints.push_back("Mehrere Steuersätze aus der Steuertabelle übernommen");
    if (!gross) {
      Decimal sum;
      for (const ReceiptTax& t : table) sum += t.net + _round(t.net * t.rate / 100);
      gross = sum;
    }
  } else if (!gross) {
    hints.push_back("Gesamtbetrag nicht gefunden");
  } else if (smallBusiness) {
    // Without VAT the whole gross is the net, at rate 0.
    r.taxes = {{*gross, Decimal(0)}};
  } else if (rates.size() >= 2) {
    Decimal remainder = *gross;
    for (const RateMention& m : rates) {
      // Rate 0 would divide by zero below, and without a tax amount no net can be derived. Such
      // shares end up in the remainder.
      if (m.rate == 0 || !m.tax) continue;
      // Works back from tax to net: 19.00 at 19 gives 100.00, and 3.50 at 7 gives 50.00. Of a
      // gross of 180.00, 7.50 is then left and becomes a line at rate 0.
      const Decimal n = quotient(*m.tax * 100, m.rate);
      r.taxes.push_back({n, Decimal(m.rate)});
      remainder -= n + *m.tax;
    }
    if (remainder.sign() > 0) r.taxes.push_back({remainder, Decimal(0)});
    hints.push_back("Mehrere Steuersätze: Aufteilung prüfen");
  } else {
    const int rate = rates.empty() ? 19 : rates[0].rate;
    if (rates.empty()) hints.push_back("Steuersatz nicht gefunden, 19 % angenommen");
    const std::optional<Decimal> tax = rates.empty() ? std::nullopt : rates[0].tax;
    Decimal n;
    // The printed tax is preferred, as gross minus tax keeps the cents of the receipt. A tax not
    // below the gross must be a misreading and is passed over.
    if (tax && (*gross - *tax).sign() > 0) {
      n = *gross - *tax;
    } else if (!net || rate == 0 || (*gross - *net).sign() <= 0) {
      // With no net, a net not below the gross, or rate 0, the net is worked out from the gross;
      // at rate 0 it equals the gross.
      n = _netOf(*gross, rate);
    } else {
      n = *net;
    }
    r.taxes = {{_round(n), Decimal(rate)}};
  }
  r.gross = gross;

  static const Regex debitRe("abgebucht|Lastschrift|SEPA-Mandat|eingezogen|Bankeinzug", kCase);
  static const Regex paidRe(
      "dankend erhalten|bezahlt (per|mit|in bar)|Zahlung erhalten|bereits bezahlt|Betrag erhalten",
      kCase);
  // At most one of the two payment hints is given; direct debit comes first.
  if (found(debitRe, text)) {
    hints.push_back("Wird per Lastschrift eingezogen");
  } else if (found(paidRe, text)) {
    hints.push_back("Laut Beleg bereits bezahlt (Karte oder bar)");
  }

  static const Regex creditHead(
      "^(Gutschrift|Rechnungskorrektur|Stornorechnung|Storno)\\b|\\bGutschrift\\b(?!en)",
      kCase | Regex::kMultiline);
  static const Regex creditAmount("Gutschrifts?betrag", kCase);
  // The word counts only within the first ten lines, where the title stands. A mention further
  // down, say in the terms, does not turn an invoice into a credit note.
  if (found(creditHead, joined(lines, 10)) || found(creditAmount, text)) {
    // Only positive amounts are turned, so a receipt that already prints them with a minus stays
    // negative. Nets and gross are turned together to keep their signs alike.
    for (ReceiptTax& t : r.taxes) {
      if (t.net.sign() > 0) t.net = -t.net;
    }
    if (r.gross && r.gross->sign() > 0) r.gross = -*r.gross;
    hints.push_back("Gutschrift: als negative Ausgabe übernommen");
  }

  static const Regex referenceRe(
      "(Verwendungszweck|Zahlungsreferenz|Überweisungszweck|Bitte\\s+(?:geben\\s+Sie\\s+)?(?:"
      "bei\\s+"
      "Zahlung\\s+)?(?:immer\\s+)?angeben)\\s*[:.]?\\s*(.+)",
      kCase);
  // The white space after the label may include a line break, so the reference can also stand on
  // the next line.
  if (auto m = referenceRe.search(text)) r.paymentReference = trimBlanks(*m->groups[2]);
  // Payers usually quote the document number when no reference is given; this stays empty if that
  // is missing too.
  if (r.paymentReference.empty()) r.paymentReference = r.documentNumber;

  r.headText = joined(lines, 6);
  r.supplierName = _supplierFrom(lines, ownNames);

  // This hint goes straight into the result, ahead of those collected above, so it leads the list.
  if (r.iban.empty())
    r.hints.push_back(
        "Keine IBAN des Lieferanten gefunden (Lastschrift, Karte oder bereits bezahlt?)");
  r.hints.insert(r.hints.end(), hints.begin(), hints.end());
  return r;
}

RecognizedReceipt unreadableReceipt(std::string hint) {
  return RecognizedReceipt{.source = std::string(kSourceNone), .hints = {std::move(hint)}};
}

}  // namespace korvane
