/*
 * Turns a period's business records into semicolon-separated tables and writes an index.xml that
 * describes them. build picks the records, writes them cell by cell into a TableText, and its add
 * step stores the finished text while remembering the table's description in tables_. _index reads
 * tables_ back, so it has to run after the last table is added. Since tables_ is only appended to,
 * one GdpduExport object serves one build. The second half is independent of the export:
 * settingsDiff compares two stored settings objects by their text form and words the differences
 * in German.
 */
#include "core/src/datev/gobd.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

#include "core/src/bank/sepa_transfer.h"
#include "core/src/base/de_format.h"
#include "core/src/base/text.h"
#include "core/src/ledger/audit_entry.h"
#include "core/src/model/bank_transaction.h"
#include "core/src/model/cashbook.h"
#include "core/src/model/contact_record.h"
#include "core/src/model/expense.h"
#include "core/src/model/sales_doc.h"
#include "core/src/model/tax_key.h"
#include "core/src/sales/books.h"

namespace korvane {

namespace {

using Column = GdpduTable::Column;

// One table's file text, written row by row.
class TableText {
 public:
  // `rows`: how many rows will follow. The text is reserved for them at a
  // generous width up front, so it never moves while it grows: a move would
  // hold the old and the new copy of the largest table at once. Pages the
  // rows never reach are never touched.
  TableText(const std::vector<Column>& columns, std::size_t rows) {
    // An estimate, not a limit. With the six columns of bank.csv a row counts 32 + 24 * 6 = 176
    // bytes, so 1000 rows reserve 176,256 bytes including the 256 for the header.
    text_.reserve(256 + rows * (32 + 24 * columns.size()));
    for (const Column& c : columns) {
      if (!text_.empty()) text_ += ';';
      text_ += c.name;
    }
    text_ += "\r\n";
  }
  // The comma operator runs sep() first, then appends the cell, then yields *this, so a row reads
  // as one chain that must finish with end().
  TableText& q(std::string_view s) { return sep(), GdpduExport::_q(text_, s), *this; }
  // Needed for literals such as "ja": without this overload the call would be ambiguous between
  // string_view, string and optional.
  TableText& q(const char* s) { return q(std::string_view(s)); }
  TableText& q(const std::string& s) { return q(std::string_view(s)); }
  // A missing value still writes an empty quoted cell, so the row keeps its column count. The view
  // may point at a temporary string, which lives until the inner q has copied it.
  TableText& q(const std::optional<std::string>& s) { return q(std::string_view(s ? *s : "")); }
  TableText& n(const Decimal& v) { return sep(), GdpduExport::_n(text_, v), *this; }
  // Whole numbers go in without quotes or decimals, matching column type 'c'.
  TableText& c(std::int64_t v) { return sep(), text_ += std::to_string(v), *this; }
  template <class D>
  TableText& d(const D& v) {
    // Unquoted. D is whatever type dateDe accepts, which lets plain and optional dates share this
    // one writer.
    return sep(), text_ += dateDe(v), *this;
  }
  // Closes the record with the same CR LF that _index announces as RecordDelimiter, and resets
  // first_ so the next row does not start with a semicolon.
  void end() {
    text_ += "\r\n";
    first_ = true;
  }
  // Moves the text out instead of copying it; the object is finished after this call.
  std::string take() { return std::move(text_); }

 private:
  // Writes the semicolon in front of a cell rather than behind it, so no row ends in an extra,
  // empty column.
  void sep() {
    if (!first_) text_ += ';';
    first_ = false;
  }
  std::string text_;
  bool first_ = true;
};

std::string dayBefore(const LocalDateTime& t) { return dateDe(t.date().addDays(-1)); }

}  // namespace

// Quoting lets a semicolon stand inside a cell, and replacing line breaks keeps a record on one
// line. CR and LF are replaced one by one, so a CR LF pair becomes two blanks; a 1" in the text
// becomes 1"".
void GdpduExport::_q(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '"')
      out += "\"\"";
    else
      out += c == '\r' || c == '\n' ? ' ' : c;
  }
  out += '"';
}

// Takes the SEPA amount text and swaps its point for a comma, so 1234.50 becomes 1234,50. Each
// point is replaced, which works only as long as _amt writes no grouping points.
void GdpduExport::_n(std::string& out, const Decimal& v) {
  std::string s = SepaTransferFile::_amt(v);
  std::replace(s.begin(), s.end(), '.', ',');
  out += s;
}

// Double quotes stay as they are, so the result belongs in element content and not in an attribute
// value.
std::string GdpduExport::_x(std::string_view text) { return escapeChars(text, "&<>"); }

// Each table has its own block, so its column list and buffer end before the next one begins. The
// order of the blocks is the order of the files and of the index entries. The lookups below hold
// views and pointers into the arguments and must not outlive this call.
GdpduFiles GdpduExport::build(std::span<const AuditEntry> auditEntries,
                              std::span<const BankTransaction> bankTransactions,
                              std::span<const CashBook> cashBooks,
                              std::span<const ContactRecord> contacts,
                              const SalesDocs& documents,
                              std::span<const Expense> expenses, const LocalDateTime& from,
                              const LocalDateTime& to, std::string journalCsv,
                              const LocalDateTime& createdAt) {
  // Start included, end excluded: a record dated exactly at the boundary of two adjoining periods
  // lands in the later one and is not exported twice.
  auto inP = [&](const LocalDateTime& t) { return !(t < from) && t < to; };
  GdpduFiles files;
  // The url is copied for the file name before the table is moved away; in the other order the
  // name would come from a moved-from string. Using one url for both keeps the index pointing at
  // the right file.
  auto add = [&](GdpduTable table, TableText& text) {
    files.emplace_back(table.url, text.take());
    tables_.push_back(std::move(table));
  };

  // Keys and values are views into contacts, so nothing is copied. If two contacts share an id,
  // the later one's number wins.
  std::unordered_map<std::string_view, std::string_view> contactNumber;
  for (const ContactRecord& c : contacts) contactNumber[c.id] = c.number;

  std::vector<const SalesDoc*> docs;
  // Documents without finalizedAt stay out. The document's own date decides the period, not the
  // day it was finalized.
  for (const SalesDoc& d : documents)
    if (d.finalizedAt && inP(d.date)) docs.push_back(&d);
  // The stable sort keeps documents of the same date in their incoming order, so equal input gives
  // equal files.
  std::stable_sort(docs.begin(), docs.end(),
                   [](const SalesDoc* a, const SalesDoc* b) { return a->date < b->date; });

  {
    // The column list and the chain of cells below belong together by position. Adding, removing
    // or moving a column here needs the same change there, in this and the other tables, or the
    // index describes the wrong cells.
    GdpduTable t{"belege.csv",
                 "Belege",
                 "Ausgangsbelege (abgeschlossen)",
                 {{"ID", 't'},
                  {"Belegart", 't'},
                  {"Nummer", 't'},
                  {"Datum", 'd'},
                  {"Leistungsdatum", 'd'},
                  {"Faellig", 'd'},
                  {"Kundennummer", 't'},
                  {"Empfaenger", 't'},
                  {"Netto", 'n'},
                  {"Umsatzsteuer", 'n'},
                  {"Brutto", 'n'},
                  {"Bezahlt", 'n'},
                  {"Offen", 'n'},
                  {"Status", 't'},
                  {"StorniertDurch", 't'},
                  {"Festgeschrieben", 'd'}},
                 true};
    TableText text(t.columns, docs.size());
    for (const SalesDoc* d : docs) {
      // Net and tax come from the invoice built from the document, and gross is their sum, so it
      // is not taken from a separate source.
      const Invoice invoice = books_.toInvoice(*d);
      const Decimal net = invoice.taxBasisTotal(), tax = invoice.taxTotal();
      // Stays empty when the document has no contact or the contact is not in the list; the row is
      // written all the same.
      std::string_view customer;
      if (d->contactId)
        if (auto it = contactNumber.find(*d->contactId); it != contactNumber.end())
          customer = it->second;
      // paidOf and openOf are given no period, so the paid amount here need not match the payments
      // listed in zahlungen.csv, which are filtered by their own date.
      text.q(d->id)
          .q(label(d->type))
          .q(d->number)
          .d(d->date)
          .d(d->deliveryDate)
          .d(d->dueDate)
          .q(customer)
          .q(d->buyerName.view())
          .n(net)
          .n(tax)
          .n(net + tax)
          .n(books_.paidOf(*d))
          .n(books_.openOf(*d))
          .q(label(d->status))
          .q(d->cancelledById)
          .d(d->finalizedAt)
          .end();
    }
    add(std::move(t), text);
  }

  {
    // uniqueKey stays false, because a document's id repeats for each of its items.
    GdpduTable t{"positionen.csv",
                 "Belegpositionen",
                 "Positionen der Ausgangsbelege",
                 {{"BelegID", 't'},
                  {"Belegnummer", 't'},
                  {"Pos", 'c'},
                  {"OZ", 't'},
                  {"Bezeichnung", 't'},
                  {"Menge", 'n'},
                  {"Einheit", 't'},
                  {"Einzelpreis", 'n'},
                  {"RabattProzent", 'n'},
                  {"Netto", 'n'},
                  {"Steuerschluessel", 't'},
                  {"Steuersatz", 'n'}}};
    // Counts lines of all kinds although only items are written; as a size to reserve, an upper
    // bound is enough.
    std::size_t lines = 0;
    for (const SalesDoc* d : docs) lines += d->lines.size();
    TableText text(t.columns, lines);
    const bool small = books_.company.smallBusiness;
    for (const SalesDoc* d : docs) {
      std::int64_t pos = 0;
      for (const DocLine& l : d->lines) {
        if (l.kind != LineKind::item) continue;
        // The small business setting outranks the key stored on the line, and both label and rate
        // follow from the key chosen here, so the two cells agree.
        const TaxKey key = small ? TaxKey::smallBusiness19 : l.taxKey;
        // pos rises only for lines that passed the item check, so an item, another kind of line
        // and an item are numbered 1 and 2. Netto uses effectivePrice(), not the price in the
        // Einzelpreis column.
        text.q(d->id)
            .q(d->number)
            .c(++pos)
            .q(l.oz.view())
            .q(l.name.str())
            .n(l.quantity)
            .q(l.unitCode.str())
            .n(l.price)
            .n(l.discountPercent)
            .n(l.quantity * l.effectivePrice())
            .q(label(key))
            .n(rate(key))
            .end();
      }
    }
    add(std::move(t), text);
  }

  {
    GdpduTable t{"zahlungen.csv",
                 "Zahlungen",
                 "Zahlungseingänge und Ausgleich zu Ausgangsbelegen",
                 {{"BelegID", 't'},
                  {"Belegnummer", 't'},
                  {"Datum", 'd'},
                  {"Betrag", 'n'},
                  {"Art", 't'},
                  {"Notiz", 't'}}};
    std::size_t payments = 0;
    for (const SalesDoc& d : documents) payments += d.payments.size();
    TableText text(t.columns, payments);
    // Walks all documents instead of docs: a payment in January for a December invoice belongs to
    // the January export, although the invoice itself does not.
    for (const SalesDoc& d : documents) {
      if (!d.finalizedAt) continue;
      for (const Payment& p : d.payments)
        if (inP(p.date)) text.q(d.id).q(d.number).d(p.date).n(p.amount).q(p.method).q(p.note).end();
    }
    add(std::move(t), text);
  }

  std::vector<const Expense*> exps;
  // Expenses are chosen by date alone; there is no finalized state to check here.
  for (const Expense& e : expenses)
    if (inP(e.date)) exps.push_back(&e);
  std::stable_sort(exps.begin(), exps.end(),
                   [](const Expense* a, const Expense* b) { return a->date < b->date; });

  {
    GdpduTable t{"ausgaben.csv",
                 "Ausgaben",
                 "Eingangsbelege",
                 {{"ID", 't'},
                  {"Datum", 'd'},
                  {"Lieferant", 't'},
                  {"Belegnummer", 't'},
                  {"Netto", 'n'},
                  {"Vorsteuer", 'n'},
                  {"Brutto", 'n'},
                  {"Bezahlt", 'n'},
                  {"Offen", 'n'}},
                 true};
    TableText text(t.columns, exps.size());
    for (const Expense* e : exps) {
      // The open amount is the difference of the two: 119,00 gross with 100,00 paid leaves 19,00.
      // More paid than owed gives a negative number.
      const Decimal gross = e->gross(), paid = e->paid();
      text.q(e->id)
          .d(e->date)
          .q(e->supplierName)
          .q(e->documentNumber)
          .n(e->net())
          .n(e->tax())
          .n(gross)
          .n(paid)
          .n(gross - paid)
          .end();
    }
    add(std::move(t), text);
  }

  {
    GdpduTable t{"ausgabenpositionen.csv",
                 "Ausgabenpositionen",
                 "Aufteilung der Eingangsbelege nach Konto und Steuersatz",
                 {{"AusgabeID", 't'},
                  {"Netto", 'n'},
                  {"Steuersatz", 'n'},
                  {"Kategorie", 't'},
                  {"KontoSKR04", 't'},
                  {"KontoSKR03", 't'},
                  {"Text", 't'},
                  {"ReverseCharge", 't'}}};
    std::size_t lines = 0;
    for (const Expense* e : exps) lines += e->lines.size();
    TableText text(t.columns, lines);
    // An account set on the line wins over the default account of its category, separately for
    // SKR04 and SKR03. Lines follow the date order of exps, so they run in step with ausgaben.csv.
    for (const Expense* e : exps)
      for (const ExpenseLine& l : e->lines)
        text.q(e->id)
            .n(l.net)
            .n(l.taxRate)
            .q(label(l.category))
            .q(l.account04 ? std::string_view(*l.account04) : skr04Account(l.category))
            .q(l.account03 ? std::string_view(*l.account03) : skr03Account(l.category))
            .q(l.text)
            .q(l.reverseCharge ? "ja" : "nein")
            .end();
    add(std::move(t), text);
  }

  {
    // Contacts have no period filter: the whole list is exported, whether or not a document of the
    // period refers to the contact.
    GdpduTable t{"kontakte.csv",
                 "Kontakte",
                 "Kunden und Lieferanten",
                 {{"ID", 't'},
                  {"Nummer", 't'},
                  {"Name", 't'},
                  {"Rolle", 't'},
                  {"Strasse", 't'},
                  {"PLZ", 't'},
                  {"Ort", 't'},
                  {"Land", 't'},
                  {"UStIdNr", 't'}}};
    TableText text(t.columns, contacts.size());
    std::unordered_set<std::string_view> ids;
    bool unique = true;
    for (const ContactRecord& c : contacts) {
      // The insert stands left of the && so that it runs for each contact even after a duplicate.
      // Once false, unique stays false: the ids A, B, A give true, true, false.
      unique = ids.insert(c.id).second && unique;
      text.q(c.id)
          .q(c.number)
          .q(c.name)
          .q(name(c.role))
          .q(c.street)
          .q(c.postcode)
          .q(c.city)
          .q(c.countryCode)
          .q(c.vatId)
          .end();
    }
    // Has to be set before add moves the table. The id is declared a primary key only if it proved
    // unique, since a repeated value would contradict the description.
    t.uniqueKey = unique;
    add(std::move(t), text);
  }

  {
    GdpduTable t{"bank.csv",
                 "Bankumsaetze",
                 "Kontobewegungen",
                 {{"ID", 't'},
                  {"Datum", 'd'},
                  {"Gegenpartei", 't'},
                  {"Verwendungszweck", 't'},
                  {"Betrag", 'n'},
                  {"Zugeordnet", 'n'}},
                 true};
    TableText text(t.columns, bankTransactions.size());
    for (const BankTransaction& b : bankTransactions) {
      if (!inP(b.date)) continue;
      Decimal allocated;
      // Sums the allocations whatever they refer to: a movement of 100,00 split into 60,00 and
      // 30,00 shows 90,00 as allocated.
      for (const BankAllocation& a : b.allocations) allocated += a.amount;
      text.q(b.id).d(b.date).q(b.counterparty).q(b.purpose).n(b.amount).n(allocated).end();
    }
    add(std::move(t), text);
  }

  {
    GdpduTable t{"kasse.csv",
                 "Kasse",
                 "Kassenbuchungen",
                 {{"Kassenbuch", 't'},
                  {"Nr", 'c'},
                  {"Datum", 'd'},
                  {"Art", 't'},
                  {"Text", 't'},
                  {"Betrag", 'n'},
                  {"Beleg", 't'}}};
    std::size_t entries = 0;
    for (const CashBook& book : cashBooks) entries += book.entries.size();
    TableText text(t.columns, entries);
    // The first column is the book's name, which repeats for each entry, so this table claims no
    // unique key.
    for (const CashBook& book : cashBooks)
      for (const CashEntry& e : book.entries)
        if (inP(e.date))
          text.q(book.name)
              .c(e.number)
              .d(e.date)
              .q(name(e.kind))
              .q(e.text)
              .n(e.amount)
              .q(e.receiptNumber)
              .end();
    add(std::move(t), text);
  }

  {
    // Zeitpunkt is declared as text because the cell holds an ISO timestamp, which does not fit
    // the DD.MM.YYYY format that type 'd' announces.
    GdpduTable t{"protokoll.csv",
                 "Aenderungsprotokoll",
                 "Änderungen an Daten und Einstellungen",
                 {{"Zeitpunkt", 't'},
                  {"Bereich", 't'},
                  {"ID", 't'},
                  {"Aktion", 't'},
                  {"Detail", 't'},
                  {"Benutzer", 't'}}};
    TableText text(t.columns, auditEntries.size());
    for (const AuditEntry& a : auditEntries)
      if (inP(a.at))
        text.q(a.at.toIso()).q(a.entity).q(a.entityId).q(a.action).q(a.detail).q(a.user).end();
    add(std::move(t), text);
  }

  // The journal arrives written; its numbers run on over every batch.
  // Without a committed batch in the period there is none to describe.
  if (!journalCsv.empty()) {
    // Bypasses add because there is no TableText to empty. This column list must match the header
    // of the text passed in, which is not checked here.
    tables_.push_back({"Journal.csv",
                       "Journal",
                       "Festgeschriebene Buchungsstapel",
                       {{"Buchungsnr.", 'c'},
                        {"Datum", 'd'},
                        {"Konto", 't'},
                        {"Gegenkonto", 't'},
                        {"Soll/Haben", 't'},
                        {"Betrag", 'n'},
                        {"Beleg", 't'},
                        {"Buchungstext", 't'},
                        {"Kostenstelle", 't'},
                        {"Festgeschrieben am", 'd'},
                        {"Prüfsumme Stapel", 't'}},
                       true});
    files.emplace_back("Journal.csv", std::move(journalCsv));
  }

  // Must stay last, because it describes exactly what tables_ holds at this moment.
  files.emplace_back("index.xml", _index(from, to, createdAt));
  return files;
}

std::string GdpduExport::_index(const LocalDateTime& from, const LocalDateTime& to,
                                const LocalDateTime& createdAt) const {
  const CompanySettings& c = books_.company;
  const std::string first = dateDe(from.date()), last = dayBefore(to);
  std::string x;
  x += "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
  x += "<!DOCTYPE DataSet SYSTEM \"gdpdu-01-09-2004.dtd\">\n";
  x += "<DataSet>\n";
  x += "  <Version>1.0</Version>\n";
  x += "  <DataSupplier>\n";
  x += "    <Name>" + _x(c.name) + "</Name>\n";
  x += "    <Location>" + _x(c.street + ", " + c.postcode + " " + c.city) + "</Location>\n";
  x += "    <Comment>" +
       _x("Export aus Korvane am " + dateDe(createdAt.date()) + ", Zeitraum " + first + " bis " +
          last) +
       "</Comment>\n";
  x += "  </DataSupplier>\n";
  x += "  <Media>\n";
  x += "    <Name>Korvane " + _x(first + "-" + last) + "</Name>\n";
  for (const GdpduTable& t : tables_) {
    x += "    <Table>\n";
    // The url goes in unescaped, which suits the fixed file names given in build; a name with an
    // ampersand would need _x.
    x += "      <URL>" + t.url + "</URL>\n";
    x += "      <Name>" + _x(t.name) + "</Name>\n";
    x += "      <Description>" + _x(t.description) + "</Description>\n";
    x += "      <Validity><Range><From>" + first + "</From><To>" + last +
         "</To></Range><Format>DD.MM.YYYY</Format></Validity>\n";
    // This symbol has to agree with _n, and the column delimiter and text encapsulator below with
    // TableText and _q. A reader splits the files by what is declared here.
    x += "      <DecimalSymbol>,</DecimalSymbol>\n";
    x += "      <DigitGroupingSymbol>.</DigitGroupingSymbol>\n";
    // Line 1 of every table holds the column names; records start on line 2.
    x += "      <Range><From>2</From></Range>\n";
    x += "      <VariableLength>\n";
    x += "        <ColumnDelimiter>;</ColumnDelimiter>\n";
    // Written as character references because an XML parser normalizes a literal CR LF to a single
    // LF, and the declared delimiter would no longer match the files.
    x += "        <RecordDelimiter>&#13;&#10;</RecordDelimiter>\n";
    x += "        <TextEncapsulator>\"</TextEncapsulator>\n";
    bool firstColumn = true;
    for (const Column& col : t.columns) {
      // Only the first column can become the key, and only in a table marked uniqueKey; in
      // belege.csv that is ID, while in kasse.csv all columns are plain ones.
      const char* element = firstColumn && t.uniqueKey ? "VariablePrimaryKey" : "VariableColumn";
      firstColumn = false;
      // 'n' matches the two decimals of _n and 'c' the whole numbers. A letter not listed falls
      // through to text.
      const char* type = col.type == 'n'   ? "<Numeric><Accuracy>2</Accuracy></Numeric>"
                         : col.type == 'c' ? "<Numeric><Accuracy>0</Accuracy></Numeric>"
                         : col.type == 'd' ? "<Date><Format>DD.MM.YYYY</Format></Date>"
                                           : "<AlphaNumeric/>";
      x += fmt::format("        <{0}><Name>{1}</Name>{2}</{0}>\n", element, _x(col.name), type);
    }
    x += "      </VariableLength>\n";
    x += "    </Table>\n";
  }
  x += "  </Media>\n";
  x += "</DataSet>\n";
  return x;
}

// ---- settings change log ----

namespace {

// A key without an entry is shown under its raw name. The array size is fixed, so a further entry
// needs the 23 raised too.
constexpr std::array<std::pair<std::string_view, std::string_view>, 23> kSettingLabels{{
    {"name", "Firmenname"},
    {"street", "Straße"},
    {"postcode", "PLZ"},
    {"city", "Ort"},
    {"taxNumber", "Steuernummer"},
    {"vatId", "USt-IdNr."},
    {"bankAccounts", "Bankverbindungen"},
    {"numberFormats", "Nummernformate"},
    {"nextNumbers", "Nummernkreise"},
    {"smallBusiness", "Kleinunternehmer"},
    {"cashAccounting", "Ist-Versteuerung"},
    {"chartOfAccounts", "Kontenrahmen"},
    {"lockedUntil", "Festgeschrieben bis"},
    {"autoLockDay", "Automatische Festschreibung"},
    {"logoBase64", "Logo"},
    {"layout", "Belegdesign"},
    {"textTemplates", "Textvorlagen"},
    {"paymentTerms", "Zahlungsbedingungen"},
    {"reminderTexts", "Mahntexte"},
    {"ownExemptionUntil", "Eigene Freistellung § 48b"},
    {"datevUploadIncoming", "DATEV Upload Mail Rechnungseingang"},
    {"datevUploadOutgoing", "DATEV Upload Mail Rechnungsausgang"},
    {"datevUploadFrom", "DATEV-Übertragung ab"},
}};

// Writes a value recursively in a short readable form without quotes: an object with key a holding
// the list 1, "x" becomes {a: [1, x]}. This form serves both for comparing and for display.
void appendTextForm(std::string& out, const Json& v) {
  if (v.is_string()) {
    out += v.get_ref<const std::string&>();
  } else if (v.is_array()) {
    out += '[';
    bool first = true;
    for (const Json& item : v) {
      if (!first) out += ", ";
      first = false;
      appendTextForm(out, item);
    }
    out += ']';
  } else if (v.is_object()) {
    out += '{';
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (!first) out += ", ";
      first = false;
      out += it.key();
      out += ": ";
      appendTextForm(out, it.value());
    }
    out += '}';
  } else {
    // Numbers, truth values and null as JSON writes them.
    out += v.dump();
  }
}

// A missing key gives the same text as a stored null, so going from one to the other is not
// reported as a change.
std::string textForm(const Json* v) {
  if (!v) return "null";
  std::string out;
  appendTextForm(out, *v);
  return out;
}

// form must be the text form of v. Up to 60 code points are shown whole; 61 or more are cut to 57
// plus an ellipsis. Counting code points means an umlaut counts once although it takes two bytes
// in UTF-8.
std::string shown(const Json* v, const std::string& form) {
  if (!v || v->is_null()) return "–";
  return codePointCount(form) > 60 ? cutChars(form, 57) + "…" : form;
}

}  // namespace

std::vector<std::string> settingsDiff(const Json& before, const Json& after) {
  static const Json kEmpty = Json::object();
  // Settings stored by any version: whatever is no map holds no setting.
  const Json& a = before.is_object() ? before : kEmpty;
  // Both sides are replaced by an empty object if they are something else, so find and the loops
  // below work on objects only.
  const Json& b = after.is_object() ? after : kEmpty;
  std::vector<std::string> out;
  auto describe = [&](const std::string& key) {
    auto ia = a.find(key);
    auto ib = b.find(key);
    const Json* old = ia == a.end() ? nullptr : &*ia;
    const Json* now = ib == b.end() ? nullptr : &*ib;
    const std::string oldForm = textForm(old), newForm = textForm(now);
    // Compares the full texts, not the shortened ones, so a change beyond the visible part still
    // gives a line.
    if (oldForm == newForm) return;
    std::string label = key;
    for (const auto& [k, l] : kSettingLabels)
      if (k == key) label = l;
    // For these three keys the line only says that they changed, and their content stays out of
    // it. Other settings show both values, as in "Kleinunternehmer: false → true".
    if (key == "logoBase64" || key == "layout" || key == "textTemplates")
      out.push_back(label + " geändert");
    else
      out.push_back(label + ": " + shown(old, oldForm) + " → " + shown(now, newForm));
  };
  for (auto it = a.begin(); it != a.end(); ++it) describe(it.key());
  // Skips keys the first loop has handled; without this check a changed setting present on both
  // sides would be listed twice.
  for (auto it = b.begin(); it != b.end(); ++it)
    if (!a.contains(it.key())) describe(it.key());
  return out;
}

}  // namespace korvane
