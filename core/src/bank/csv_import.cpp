/*
 * Reads contacts and articles from CSV data whose separator and column titles may vary. dataRows
 * decodes the bytes, refuses control characters and splits the text into rows, the first of which
 * is the header. _col then finds each column by its normalised title, and field reads the trimmed
 * cell, giving an empty text where the column or cell is absent. Problems with the file as a whole
 * throw FormatError, while a row without a name is skipped and counted for the caller.
 */
#include "core/src/bank/csv_import.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "core/src/bank/bank.h"
#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"

namespace korvane {
namespace {

using Row = std::vector<std::string>;

// Keeps letters, digits, umlauts and ß in lower case: "E-Mail" becomes "email" and "USt-IdNr."
// becomes "ustidnr". The candidates given to _col must be written in this form, or they can't
// match.
std::string normalisedHeader(std::string_view field) {
  const std::string lower = lowerText(field);
  std::string out;
  for (std::size_t i = 0; i < lower.size();) {
    const std::size_t start = i;
    const char32_t c = nextCodePoint(lower, i);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == U'ä' || c == U'ö' || c == U'ü' ||
        c == U'ß')
      out.append(lower, start, i - start);
  }
  return out;
}

// A row may be shorter than the header and _col returns -1 for a missing column; both end in an
// empty text. The sign is tested before the cast, which would turn -1 into a huge index.
std::string field(const Row& row, int column) {
  return column >= 0 && static_cast<std::size_t>(column) < row.size() ? trimBlanks(row[column])
                                                                      : "";
}

// Control bytes other than tab and line breaks mean the file is no text:
// refused before a column is read, naming their line.
void requireText(std::string_view text) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, the bytes of umlauts would be negative and fall below 0x20; as
    // unsigned values they pass.
    const auto c = static_cast<unsigned char>(text[i]);
    // A carriage return counts as a line end only when no line feed follows, so CR LF is counted
    // once.
    if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++line;
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F)
      throw FormatError("CSV: Zeile " + std::to_string(line) +
                        " enthält Steuerzeichen – ist das eine Textdatei?");
  }
}

struct DataRows {
  std::vector<Row> rows;
  std::size_t headerLine = 1;
};

DataRows dataRows(std::string_view bytes) {
  const std::string text = CsvImporter::_decode(bytes);
  requireText(text);
  DataRows out{CsvImporter::rows(text)};
  if (out.rows.size() < 2) throw FormatError("CSV enthält keine Datenzeilen");
  // The check above has ensured at least two rows, and rows yields none without lines, so front
  // has an element to return.
  out.headerLine = csvLines(text).front().first;
  return out;
}

void requireNameColumn(bool found, std::size_t headerLine, std::string_view expected) {
  if (!found)
    throw FormatError("CSV: Die Kopfzeile (Zeile " + std::to_string(headerLine) +
                      ") hat keine Spalte für den Namen (" + std::string(expected) + ").");
}

bool containsAny(std::string_view s, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view w) { return s.find(w) != std::string_view::npos; });
}

std::string firstChars(std::string_view s, std::size_t n) { return cutChars(s, n); }

}  // namespace

std::string CsvImporter::_decode(std::string_view bytes) { return BankImporter::_decode(bytes); }

// Splits the text into rows and joins lines again where a quoted cell contains a line break. The
// separator is chosen from the first line alone.
std::vector<Row> CsvImporter::rows(std::string_view text) {
  const auto lines = csvLines(text);
  if (lines.empty()) return {};
  char sep = ';';
  std::size_t most = 0;
  for (char candidate : {';', ',', '\t'}) {
    const auto pieces = static_cast<std::size_t>(
        std::count(lines[0].second.begin(), lines[0].second.end(), candidate));
    // Only a strictly higher count replaces the semicolon: "Name;Ort, Land" has one of each and
    // stays with ';', while "Name,Ort" switches to ','.
    if (pieces > most) sep = candidate, most = pieces;
  }
  std::vector<Row> out;
  std::string pending;
  std::size_t pendingFrom = 0;
  CsvQuoting quoting;
  for (const auto& [lineNumber, line] : lines) {
    // A non-empty pending means that the previous line ended inside quotes. The line break is put
    // back because it belongs to the cell, and quoting is fed the same characters so that both
    // stay in step.
    if (pending.empty()) {
      pendingFrom = lineNumber;
    } else {
      pending += '\n';
      quoting.feed("\n", sep);
    }
    pending += line;
    quoting.feed(line, sep);
    if (quoting.inQuotes) continue;
    out.push_back(BankImporter::_split(pending, sep));
    pending.clear();
    quoting = {};
  }
  // The text ended inside quotes. The message names the line where the unfinished row began, which
  // may lie far above the end.
  if (!pending.empty())
    throw FormatError("CSV: Anführungszeichen ab Zeile " + std::to_string(pendingFrom) +
                      " nicht geschlossen");
  return out;
}

// Looks for equal titles first and for titles that contain a candidate second, so for "ort" the
// column "Ort" wins even if "Standort" stands before it. Within a pass the order of the candidates
// outranks that of the columns. Titles containing a word of not_ are out in both passes; -1 means
// no column fits.
int CsvImporter::_col(const Row& header, std::initializer_list<std::string_view> candidates,
                      std::initializer_list<std::string_view> not_) {
  std::vector<std::string> norm;
  for (const auto& h : header) norm.push_back(normalisedHeader(h));
  auto allowed = [&](const std::string& h) { return !containsAny(h, not_); };
  for (std::string_view c : candidates)
    for (std::size_t i = 0; i < norm.size(); ++i)
      if (norm[i] == c && allowed(norm[i])) return static_cast<int>(i);
  for (std::string_view c : candidates)
    for (std::size_t i = 0; i < norm.size(); ++i)
      if (norm[i].find(c) != std::string::npos && allowed(norm[i])) return static_cast<int>(i);
  return -1;
}

std::vector<ContactRecord> CsvImporter::contacts(std::string_view bytes,
                                                 std::size_t* unnamed) const {
  const DataRows read = dataRows(bytes);
  const std::vector<Row>& rows = read.rows;
  const Row& h = rows[0];
  const int number =
      _col(h, {"kundennummer", "kundennr", "kontaktnummer", "nummer", "nr", "customernumber"});
  // Without the exclusions, "name" would be found inside "Vorname" or "Nachname", and persons
  // would be read as companies.
  const int organisation =
      _col(h, {"organisation", "firma", "firmenname", "unternehmen", "company", "name"},
           {"vorname", "nachname", "ansprech"});
  const int first = _col(h, {"vorname", "firstname"});
  const int last = _col(h, {"nachname", "familienname", "lastname", "surname"});
  const int person = _col(h, {"ansprechpartner", "kontaktperson", "contactperson"});
  const int street = _col(h, {"straße", "strasse", "street", "adresse"}, {"zusatz"});
  const int extra = _col(h, {"adresszusatz", "zusatz"});
  const int postcode = _col(h, {"plz", "postleitzahl", "zip", "postcode"});
  const int city = _col(h, {"ort", "stadt", "city"});
  const int country = _col(h, {"land", "country", "ländercode"});
  // The exclusion keeps a column such as "E-Mail Rechnung" for invoiceEmail below.
  const int email = _col(h, {"email", "mail"}, {"rechnung"});
  const int invoiceEmail = _col(h, {"rechnungsemail", "emailrechnung", "erechnung"});
  const int phone = _col(h, {"telefon", "phone", "tel", "mobil"});
  const int vat = _col(h, {"ustidnr", "ustid", "umsatzsteuerid", "vatid", "vat"});
  const int leitweg = _col(h, {"leitwegid", "leitweg", "buyerreference"});
  const int category = _col(h, {"kategorie", "typ", "rolle", "category"});
  const int days = _col(h, {"zahlungsziel", "zahlungsfrist", "paymentterms"});
  requireNameColumn(organisation >= 0 || first >= 0 || last >= 0, read.headerLine,
                    "„Firma“, „Name“, „Vorname“ oder „Nachname“");
  // The counter is optional and starts from zero on each call. If the header is refused above, it
  // keeps its old value.
  if (unnamed) *unnamed = 0;

  std::vector<ContactRecord> out;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const Row& row = rows[r];
    std::string who = field(row, first);
    if (const std::string l = field(row, last); !l.empty()) who += (who.empty() ? "" : " ") + l;
    ContactRecord c;
    // A filled organisation makes the contact a company; the person then becomes its contact
    // person, with the separate column taking precedence over first and last name. Without it, the
    // person's name is the contact's name.
    if (const std::string org = field(row, organisation); !org.empty()) {
      c.name = org;
      c.isCompany = true;
      const std::string named = field(row, person);
      c.contactPerson = named.empty() ? who : named;
    } else {
      c.name = who;
      c.isCompany = false;
    }
    if (c.name.empty()) {
      if (unnamed) ++*unnamed;
      continue;
    }
    const std::string kind = lowerText(field(row, category));
    // Customer is the default, also when the column is missing or the text unknown. Supplier words
    // are tested before those for both.
    c.role = containsAny(kind, {"liefer", "supplier", "kreditor"}) ? ContactRole::supplier
             : containsAny(kind, {"beide", "both"})                ? ContactRole::both
                                                                   : ContactRole::customer;
    const std::string land = upperText(field(row, country));
    // No entry means Germany, as do its two written-out names; other entries are cut to their
    // first two characters, so "at" becomes "AT".
    c.countryCode =
        land.empty() || land == "DEUTSCHLAND" || land == "GERMANY" ? "DE" : firstChars(land, 2);
    c.vatId = vatIdOf(field(row, vat));
    std::string digits;
    for (char ch : field(row, days))
      if (ch >= '0' && ch <= '9') digits += ch;
    std::int64_t n = 0;
    // "14 Tage" leaves the digits 14. Without digits, or with a number too large for 64 bits,
    // paymentDays keeps its default.
    if (!digits.empty() &&
        std::from_chars(digits.data(), digits.data() + digits.size(), n).ec == std::errc())
      c.paymentDays = n;
    c.number = field(row, number);
    c.street = field(row, street);
    c.addressExtra = field(row, extra);
    c.postcode = field(row, postcode);
    c.city = field(row, city);
    c.email = field(row, email);
    c.invoiceEmail = field(row, invoiceEmail);
    c.phone = field(row, phone);
    c.leitwegId = field(row, leitweg);
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<Article> CsvImporter::articles(std::string_view bytes, std::size_t* unnamed) const {
  // The keys are lower case and without dots, the form the lookup below produces: "Stk." is
  // reduced to "stk" and gives C62.
  static const std::map<std::string, std::string, std::less<>> kUnits{
      {"stk", "C62"},    {"stück", "C62"},   {"st", "C62"},   {"h", "HUR"},       {"std", "HUR"},
      {"stunde", "HUR"}, {"stunden", "HUR"}, {"m", "MTR"},    {"lfm", "MTR"},     {"m2", "MTK"},
      {"m²", "MTK"},     {"qm", "MTK"},      {"m3", "MTQ"},   {"m³", "MTQ"},      {"kg", "KGM"},
      {"t", "TNE"},      {"l", "LTR"},       {"psch", "LS"},  {"pauschal", "LS"}, {"tag", "DAY"},
      {"tage", "DAY"},   {"km", "KMT"},      {"satz", "SET"}, {"min", "MIN"}};
  const DataRows read = dataRows(bytes);
  const std::vector<Row>& rows = read.rows;
  const Row& h = rows[0];
  const int number =
      _col(h, {"artikelnummer", "artikelnr", "produktnummer", "nummer", "nr", "sku"});
  // The exclusions stop "artikel" from matching the title "Artikelnummer".
  const int name =
      _col(h, {"bezeichnung", "name", "titel", "produkt", "artikel"}, {"nummer", "nr"});
  const int description = _col(h, {"beschreibung", "text", "description"});
  const int unit = _col(h, {"einheit", "unit", "me"});
  // Purchase and gross prices are excluded, because the bare candidate "preis" is also contained
  // in "Einkaufspreis" and "Bruttopreis".
  const int price = _col(h,
                         {"verkaufspreisnetto", "nettopreis", "preisnetto", "vkpreis",
                          "verkaufspreis", "preis", "price"},
                         {"einkauf", "brutto"});
  const int purchase = _col(h, {"einkaufspreis", "ekpreis", "purchaseprice"});
  const int rate = _col(h, {"steuersatz", "ust", "mwst", "tax", "vat"});
  requireNameColumn(name >= 0, read.headerLine, "„Bezeichnung“ oder „Name“");
  if (unnamed) *unnamed = 0;

  std::vector<Article> out;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const Row& row = rows[r];
    Article a;
    a.name = field(row, name);
    if (a.name.empty()) {
      if (unnamed) ++*unnamed;
      continue;
    }
    std::string tax = field(row, rate);
    std::erase(tax, '%');
    std::replace(tax.begin(), tax.end(), ',', '.');
    // Trimmed again because removing the percent sign can leave a blank: "0 %" becomes "0 ", which
    // would not equal "0".
    tax = trimBlanks(tax);
    // "7,0 %" has become "7.0" by now and gives the reduced rate. An empty cell or a missing
    // column falls to the standard rate.
    a.taxKey = tax.starts_with("7")                  ? TaxKey::reduced7
               : tax == "0" || tax.starts_with("0.") ? TaxKey::pvZero
                                                     : TaxKey::standard19;
    std::string u = lowerText(field(row, unit));
    std::erase(u, '.');
    u = trimBlanks(u);
    auto code = kUnits.find(u);
    // An unknown or missing unit is read as C62, the same code as for "stück".
    a.unitCode = code == kUnits.end() ? "C62" : code->second;
    // A sales price that can't be read becomes zero and the article is still imported, whereas the
    // purchase price below gets no such replacement.
    a.price = BankImporter::parseAmount(field(row, price)).value_or(Decimal());
    a.purchasePrice = BankImporter::parseAmount(field(row, purchase));
    a.number = field(row, number);
    a.description = field(row, description);
    out.push_back(std::move(a));
  }
  return out;
}

}  // namespace korvane
