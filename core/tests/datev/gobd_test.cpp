/*
 * Checks the tax audit export from records in memory to a finished archive. Data holds the inputs
 * and runs them through Books and GdpduExport; january() fills every table and adds records just
 * outside the month, so that each filter has something to drop. The C++ tests compare single
 * records and pieces of index.xml, then a Python script reads the zipped files using only what
 * index.xml says about them. The last test covers settingsDiff, which words changed settings in
 * the form of the "geändert" audit entry in january().
 */
#include "core/src/datev/gobd.h"

#include <gtest/gtest.h>

#include <map>

#include "core/src/base/csv_text.h"
#include "core/src/files/zip_writer.h"
#include "core/src/ledger/audit_entry.h"
#include "core/src/model/cashbook.h"
#include "core/src/sales/books.h"
#include "core/tests/support/run_tool.h"
#include "core/tests/support/small_firm.h"
#include "core/tests/support/test_paths.h"

namespace korvane {
namespace {

using namespace korvane::testing;

// Fixed and outside the exported periods, so the creation date in index.xml can be compared as
// text and not be mistaken for a period bound.
const LocalDateTime kCreated(Date{2025, 2, 3}, 8, 15);

// All inputs of one export. Left as it is, it stands for a firm without records, which must still
// yield every file.
struct Data {
  CompanySettings company;
  std::vector<AuditEntry> audit;
  std::vector<BankTransaction> bank;
  std::vector<CashBook> cash;
  std::vector<ContactRecord> contacts;
  std::vector<SalesDoc> documents;
  std::vector<Expense> expenses;
  // The journal arrives as finished text and goes into the export unchanged. By default it has a
  // header and no bookings.
  std::string journal = "Buchungsnr.;Datum\r\n";

  // Runs one export over the period from `from` up to, but not including, `to`. The result is a
  // map for lookup by name, and `operator[]` on a missing file gives an empty text, which then
  // fails the comparison or the record count.
  std::map<std::string, std::string> build(const LocalDateTime& from, const LocalDateTime& to,
                                           std::vector<GdpduTable>* tables = nullptr) {
    Books books(company, documents);
    GdpduExport x(books);
    GdpduFiles files =
        x.build(audit, bank, cash, contacts, documents, expenses, from, to, journal, kCreated);
    // A map sorts by name and would lose the order in which the export delivers its files, so that
    // order is kept here. It is cleared first because a second build on the same Data would
    // otherwise append to it.
    order.clear();
    for (const auto& [name, text] : files) order.push_back(name);
    if (tables) *tables = x.tables();
    return {files.begin(), files.end()};
  }
  std::vector<std::string> order;
};

// Splits at CR LF and keeps the header as record 0. This works without parsing quotes because the
// export replaces line breaks inside fields by blanks. Text after the last CR LF is reported:
// "a\r\nb" yields one record and leaves `at` at 3 of 4.
std::vector<std::string> records(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    out.push_back(text.substr(at, end - at));
  EXPECT_EQ(at, text.size()) << "every record ends in CR LF";
  return out;
}

// Moves on by one character after a hit, so overlapping hits would count too; the tags searched
// for here can't overlap.
int countOf(const std::string& s, const std::string& what) {
  int n = 0;
  for (auto p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

// The bounds of the month: a record dated exactly kJan belongs to it, one dated exactly kFeb does
// not.
const LocalDateTime kJan(Date{2025, 1, 1});
const LocalDateTime kFeb(Date{2025, 2, 1});

// Without records, each table still has its header line and its description in index.xml.
TEST(Gdpdu, AnEmptyPeriodStillDescribesEveryTable) {
  Data data;
  auto files = data.build(LocalDateTime(Date{2024, 1, 1}), LocalDateTime(Date{2025, 1, 1}));
  // index.xml comes last, after the ten tables it describes.
  EXPECT_EQ(data.order, (std::vector<std::string>{"belege.csv", "positionen.csv", "zahlungen.csv",
                                                  "ausgaben.csv", "ausgabenpositionen.csv",
                                                  "kontakte.csv", "bank.csv", "kasse.csv",
                                                  "protokoll.csv", "Journal.csv", "index.xml"}));
  EXPECT_EQ(files["zahlungen.csv"], "BelegID;Belegnummer;Datum;Betrag;Art;Notiz\r\n");
  for (const auto& [name, text] : files) {
    if (name != "index.xml") {
      EXPECT_EQ(records(text).size(), 1u) << name;
    }
  }
  EXPECT_EQ(files["Journal.csv"], data.journal);
  const std::string& index = files["index.xml"];
  // rfind with position 0 can match only at the very start, so this tests the beginning of the
  // text without searching the rest.
  EXPECT_EQ(index.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                        "<!DOCTYPE DataSet SYSTEM \"gdpdu-01-09-2004.dtd\">\n<DataSet>\n",
                        0),
            0u);
  // The period ends before 01.01.2025, so the last day shown is the day before that bound.
  EXPECT_NE(index.find("    <Name>Korvane 01.01.2024-31.12.2024</Name>\n"), std::string::npos);
  EXPECT_NE(index.find("<Comment>Export aus Korvane am 03.02.2025, Zeitraum 01.01.2024 bis "
                       "31.12.2024</Comment>"),
            std::string::npos);
  EXPECT_NE(index.find("<Validity><Range><From>01.01.2024</From><To>31.12.2024</To></Range>"
                       "<Format>DD.MM.YYYY</Format></Validity>\n"),
            std::string::npos);
  EXPECT_EQ(countOf(index, "<Table>"), 10);
  EXPECT_EQ(index.back(), '\n');
  // index.xml separates its lines by LF alone, unlike the tables with their CR LF.
  EXPECT_EQ(index.find('\r'), std::string::npos);
}

// January with every table filled, and records just outside it.
Data january() {
  // The names carry what each format has to escape: "&" and "<" for the XML, double quotes and a
  // line break for the CSV fields.
  Data d;
  d.company.name = "Müller & <Söhne> GmbH";
  d.company.street = "Werkstr. 3";
  d.company.postcode = "50667";
  d.company.city = "Köln";
  ContactRecord meier;
  meier.id = "c-meier";
  meier.number = "K-1001";
  meier.name = "Bauherr \"Meier\"";
  meier.street = "Hauptstr. 1\nHinterhaus";
  ContactRecord lang;
  lang.id = "s-lang";
  lang.number = "L-1";
  lang.name = "Fachbuch Lang";
  lang.role = ContactRole::supplier;
  d.contacts = {meier, lang};

  SalesDoc re = finalised(
      "d-1", DocType::invoice, "RE-1", LocalDateTime(Date{2025, 1, 1}), "c-meier",
      "Bauherr \"Meier\"",
      {itemLine("Fliesen", "1234.5", TaxKey::standard19),
       itemLine("Hinweis", "0", TaxKey::standard19), itemLine("Buch", "10", TaxKey::reduced7),
       itemLine("Zwischensumme", "0", TaxKey::standard19),
       itemLine("Leiste\r\nweiß", "-3", TaxKey::standard19)});
  // The second and fourth lines become a text and a subtotal, which are not positions. The export
  // must leave them out and number the rest 1, 2, 3 without gaps.
  re.lines[1].kind = LineKind::text;
  re.lines[3].kind = LineKind::subtotal;
  re.lines[0].oz = "01.01";
  re.payments = {paid("p-1", LocalDateTime(Date{2025, 1, 20}), "100", "Überweisung")};
  // Dated in December, paid in January: only its payment belongs here.
  SalesDoc dec = finalised("d-0", DocType::invoice, "RE-0", LocalDateTime(Date{2024, 12, 30}),
                           "c-gone", "Altkunde", {itemLine("Alt", "50", TaxKey::standard19)});
  // 59.5 is the gross of 50 plus 19 %.
  dec.payments = {paid("p-0", LocalDateTime(Date{2025, 1, 5}), "59.5")};
  // Dated exactly at the end bound, so it belongs to February.
  SalesDoc atEnd = finalised("d-2", DocType::invoice, "RE-2", kFeb, "c-meier", "Bauherr Meier",
                             {itemLine("Februar", "10", TaxKey::standard19)});
  SalesDoc draft = finalised("d-3", DocType::invoice, "", LocalDateTime(Date{2025, 1, 10}),
                             std::nullopt, "Entwurf", {itemLine("x", "1", TaxKey::standard19)});
  // finalised() returns a finished document; all three marks have to be taken back to make it a
  // draft.
  draft.finalizedAt.reset();
  draft.number.reset();
  draft.status = DocStatus::draft;
  SalesDoc gs = finalised("d-4", DocType::creditNote, "GS-1", LocalDateTime(Date{2025, 1, 3}),
                          "c-gone", "Altkunde", {itemLine("Gutschrift", "10", TaxKey::standard19)});
  // Deliberately not in date order, so that the sorting of belege.csv shows.
  d.documents = {atEnd, re, dec, draft, gs};

  Expense e;
  e.id = "exp-0000000000000001";
  // The last minute of the month still counts.
  e.date = LocalDateTime(Date{2025, 1, 31}, 23, 59);
  e.supplierName = "Fachbuch Lang";
  e.documentNumber = "L-77";
  // The second line is under reverse charge: it has a rate of 19 but adds no input tax. It also
  // names its own SKR04 account, while its SKR03 account must come from the category.
  e.lines = {ExpenseLine{.net = "40"_d, .taxRate = 7, .category = ExpenseCategory::office},
             ExpenseLine{.net = "100"_d,
                         .taxRate = 19,
                         .category = ExpenseCategory::subcontractor,
                         .reverseCharge = true,
                         .account04 = "5925",
                         .text = "Montage"}};
  e.payments = {paid("p-2", LocalDateTime(Date{2025, 1, 31}), "42.8")};
  // Copied once the first expense is complete, so it differs in id and date alone and would bring
  // two more lines if the filter missed it.
  Expense late = e;
  late.id = "exp-0000000000000002";
  late.date = kFeb;
  d.expenses = {e, late};

  d.bank = {bankTx("tx-1", LocalDateTime(Date{2025, 1, 2}), "-3", "Sparkasse",
                   {allocation(AllocationKind::fee, "-3")}),
            bankTx("tx-2", kFeb, "5", "x", {})};
  d.bank[0].purpose = "Kontoführung\n01/2025";
  // The opening balance of 100 belongs to the cash book itself and must not appear as a record in
  // kasse.csv.
  CashBook till("100"_d, LocalDateTime(Date{2025, 1, 1}), {.id = "kasse", .name = "Kasse Büro"});
  till.entries = {
      cash("k-1", 1, LocalDateTime(Date{2025, 1, 7}), "-20", CashKind::privateOut, "Entnahme"),
      cash("k-2", 2, kFeb, "5", CashKind::income, "Februar", "19")};
  till.entries[0].receiptNumber = "EB-1";
  d.cash = {till};
  // The times cover the three written forms: microseconds, UTC with a "Z", and a plain local
  // midnight that stands exactly on the start of the period. The last entry stands on its end and
  // is dropped.
  d.audit = {AuditEntry{.entity = "company",
                        .entityId = "company",
                        .action = "geändert",
                        .detail = "Kleinunternehmer: false → true",
                        .user = "kim@example.de",
                        .at = LocalDateTime(Date{2025, 1, 31}, 23, 59, 59, 123456)},
             AuditEntry{.entity = "document",
                        .entityId = "d-1",
                        .action = "abgeschlossen",
                        .at = LocalDateTime(Date{2025, 1, 15}, 12, 0, 0, 0, true)},
             AuditEntry{.entity = "document", .entityId = "d-1", .action = "angelegt", .at = kJan},
             AuditEntry{.entity = "document", .entityId = "d-2", .action = "angelegt", .at = kFeb}};
  d.journal =
      "Buchungsnr.;Datum;Konto;Gegenkonto;Soll/Haben;Betrag;Beleg;Buchungstext;Kostenstelle;"
      "Festgeschrieben am;Prüfsumme Stapel\r\n"
      "1;01.01.2025;10001;8400;S;1469,06;\"RE-1\";\"Rechnung Meier\";\"\";31.01.2025;ab12\r\n"
      "2;20.01.2025;1200;10001;S;100,00;\"RE-1\";\"Zahlung Meier\";\"\";31.01.2025;ab12\r\n";
  return d;
}

TEST(Gdpdu, TablesOfAMonth) {
  Data d = january();
  auto files = d.build(kJan, kFeb);
  // Header, RE-1 and GS-1. The credit note carries positive amounts; its kind is told by the
  // "Gutschrift" column.
  auto belege = records(files["belege.csv"]);
  ASSERT_EQ(belege.size(), 3u);
  // Sorted by date; the draft, December's invoice and the one dated at the end are left out.
  EXPECT_EQ(belege[1],
            "\"d-1\";\"Rechnung\";\"RE-1\";01.01.2025;;;\"K-1001\";\"Bauherr \"\"Meier\"\"\";"
            "1241,50;234,69;1476,19;100,00;1376,19;\"Offen\";\"\";01.01.2025");
  // A contact missing from the list leaves the customer number empty.
  EXPECT_EQ(
      belege[2].rfind(
          "\"d-4\";\"Gutschrift\";\"GS-1\";03.01.2025;;;\"\";\"Altkunde\";10,00;1,90;11,90;", 0),
      0u)
      << belege[2];
  // Three positions of RE-1 and one of GS-1 follow the header.
  auto positionen = records(files["positionen.csv"]);
  ASSERT_EQ(positionen.size(), 5u);
  EXPECT_EQ(positionen[1],
            "\"d-1\";\"RE-1\";1;\"01.01\";\"Fliesen\";1,00;\"C62\";1234,50;0,00;1234,50;\"19 %\";"
            "19,00");
  EXPECT_EQ(positionen[2].substr(0, 23), "\"d-1\";\"RE-1\";2;\"\";\"Buch");
  // CR and LF each become a blank, hence the two blanks in "Leiste  weiß".
  EXPECT_EQ(positionen[3],
            "\"d-1\";\"RE-1\";3;\"\";\"Leiste  weiß\";1,00;\"C62\";-3,00;0,00;-3,00;"
            "\"19 %\";19,00");
  // Payments are chosen by their own date, whatever the date of their document. They are not
  // sorted by it either: 20.01. stands before 05.01., just as the two invoices stand in the list.
  auto zahlungen = records(files["zahlungen.csv"]);
  ASSERT_EQ(zahlungen.size(), 3u);
  EXPECT_EQ(zahlungen[1], "\"d-1\";\"RE-1\";20.01.2025;100,00;\"Überweisung\";\"\"");
  EXPECT_EQ(zahlungen[2], "\"d-0\";\"RE-0\";05.01.2025;59,50;\"Überweisung\";\"\"");

  // 40 at 7 % gives 2.80 of input tax and the reverse charge line gives none, so gross is 140 +
  // 2.80. Less the 42.80 paid, 100 remain open.
  EXPECT_EQ(records(files["ausgaben.csv"]),
            (std::vector<std::string>{
                "ID;Datum;Lieferant;Belegnummer;Netto;Vorsteuer;Brutto;Bezahlt;Offen",
                "\"exp-0000000000000001\";31.01.2025;\"Fachbuch Lang\";\"L-77\";140,00;2,80;142,80;"
                "42,80;100,00"}));
  // The lines of the February expense are left out along with it.
  auto lines = records(files["ausgabenpositionen.csv"]);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2],
            "\"exp-0000000000000001\";100,00;19,00;\"Fremdleistungen\";\"5925\";"
            "\"3100\";\"Montage\";\"ja\"")
      << "own SKR04 account, the category's SKR03 one";
  EXPECT_NE(lines[1].find("\"nein\""), std::string::npos);

  auto kontakte = records(files["kontakte.csv"]);
  // Contacts have no date and are listed whatever the period. The single LF in the street becomes
  // one blank.
  EXPECT_EQ(kontakte[1],
            "\"c-meier\";\"K-1001\";\"Bauherr \"\"Meier\"\"\";\"customer\";"
            "\"Hauptstr. 1 Hinterhaus\";\"\";\"\";\"DE\";\"\"");
  EXPECT_EQ(kontakte[2],
            "\"s-lang\";\"L-1\";\"Fachbuch Lang\";\"supplier\";\"\";\"\";\"\";\"DE\";\"\"");
  EXPECT_EQ(records(files["bank.csv"])[1],
            "\"tx-1\";02.01.2025;\"Sparkasse\";\"Kontoführung 01/2025\";-3,00;-3,00");
  EXPECT_EQ(records(files["bank.csv"]).size(), 2u);
  EXPECT_EQ(records(files["kasse.csv"]),
            (std::vector<std::string>{
                "Kassenbuch;Nr;Datum;Art;Text;Betrag;Beleg",
                "\"Kasse Büro\";1;07.01.2025;\"privateOut\";\"Entnahme\";-20,00;\"EB-1\""}));
  auto protokoll = records(files["protokoll.csv"]);
  ASSERT_EQ(protokoll.size(), 4u);
  // Times are quoted text in ISO form, not dates in the DD.MM.YYYY form of the other tables, so
  // fractions and the UTC mark survive. Times without microseconds show three digits.
  EXPECT_EQ(protokoll[1],
            "\"2025-01-31T23:59:59.123456\";\"company\";\"company\";\"geändert\";"
            "\"Kleinunternehmer: false → true\";\"kim@example.de\"");
  EXPECT_EQ(protokoll[2].substr(0, 27), "\"2025-01-15T12:00:00.000Z\";");
  EXPECT_EQ(protokoll[3].substr(0, 26), "\"2025-01-01T00:00:00.000\";");

  // Although its header names ISO-8859-1, the text compared here is not yet encoded; whoever
  // writes the archive has to do that, as the archive test below does.
  const std::string& index = files["index.xml"];
  EXPECT_NE(index.find("<Name>Müller &amp; &lt;Söhne&gt; GmbH</Name>"), std::string::npos);
  // ID is a key here, while the BelegID checked next is a plain column, because one document can
  // have several positions and payments.
  EXPECT_NE(index.find("<VariablePrimaryKey><Name>ID</Name><AlphaNumeric/></VariablePrimaryKey>"),
            std::string::npos);
  EXPECT_NE(index.find("<VariableColumn><Name>BelegID</Name><AlphaNumeric/></VariableColumn>"),
            std::string::npos);
  EXPECT_NE(index.find("<VariableColumn><Name>Pos</Name><Numeric><Accuracy>0</Accuracy>"
                       "</Numeric></VariableColumn>"),
            std::string::npos);
  // The search text includes "<Name>", so closing tags don't count.
  EXPECT_EQ(countOf(index, "VariablePrimaryKey><Name>"),
            5);  // belege, ausgaben, kontakte, bank, Journal
}

// The documents still hold 19 % and 7 % lines; the company setting has to override both in the
// label and in the rate.
TEST(Gdpdu, SmallBusinessPositionsCarryNoVat) {
  Data d = january();
  d.company.smallBusiness = true;
  auto positionen = records(d.build(kJan, kFeb)["positionen.csv"]);
  // Starts at 1 to skip the header.
  for (std::size_t i = 1; i < positionen.size(); ++i)
    EXPECT_NE(positionen[i].find(";\"Kleinunternehmer (§ 19 UStG)\";0,00"), std::string::npos)
        << positionen[i];
}

// The archive as the caller writes it, read by Python the way index.xml describes it.
TEST(Gdpdu, ArchiveReadsAsIndexDescribes) {
  Data d = january();
  d.contacts.push_back(d.contacts[0]);  // a repeated id: no primary key for contacts
  auto files = d.build(kJan, kFeb);
  // Files are added in the order of the export, because the script compares the list of names in
  // the zip with the order of the tables in index.xml. The encodings differ: index.xml as Latin-1,
  // as its first line declares, and the tables as ANSI, which the script decodes as cp1252.
  ZipWriter zip;
  for (const std::string& name : d.order)
    zip.add(name, name == "index.xml" ? encodeLatin1(files[name]) : encodeAnsi(files[name]));
  const auto dir = testOutDir("gdpdu");
  writeOut(dir / "Betriebspruefung_01-2025.zip", zip.build());

  // The script acts as an importer that knows nothing but index.xml. It skips what SkipNumBytes
  // and Range name and then expects no header among the rows, as many fields as columns, and
  // numbers with the stated decimals: with an accuracy of 2, "-3,00" passes and "1.234,50" does
  // not. A table with a primary key must have no repeated value in it, which is why contacts lose
  // theirs here. The raw string passes escapes such as \r\n on to Python untouched.
  const std::string script = R"PY(
import csv, io, re, sys, zipfile
import xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1])
raw = z.read("index.xml")
assert raw.decode("latin-1").startswith('<?xml version="1.0" encoding="ISO-8859-1"?>')
root = ET.fromstring(raw)
assert root.find("DataSupplier/Name").text == "Müller & <Söhne> GmbH"
tables = root.findall("Media/Table")
assert [t.find("URL").text for t in tables] == [n for n in z.namelist() if n != "index.xml"]
# The order of a Table's children in gdpdu-01-09-2004.dtd.
ORDER = ["URL", "Name", "Description", "Validity", "ANSI", "DecimalSymbol",
         "DigitGroupingSymbol", "SkipNumBytes", "Range", "Epoch", "VariableLength"]
keys = {}
records = {}
for t in tables:
    url = t.find("URL").text
    tags = [c.tag for c in t]
    assert tags == sorted(tags, key=ORDER.index), (url, tags)
    vl = t.find("VariableLength")
    assert vl.find("ColumnDelimiter").text == ";" and vl.find("TextEncapsulator").text == '"'
    assert vl.find("RecordDelimiter").text == "\r\n"
    cols = [c for c in vl if c.tag in ("VariablePrimaryKey", "VariableColumn")]
    text = z.read(url).decode("cp1252")
    assert text.endswith("\r\n") and "\n" not in text.replace("\r\n", ""), url
    # An import skips what SkipNumBytes and Range say, and nothing else.
    skip = t.find("SkipNumBytes")
    text = text[int(skip.text):] if skip is not None else text
    first = t.find("Range/From")
    every = list(csv.reader(io.StringIO(text, newline=""), delimiter=";", quotechar='"'))
    rows = every[int(first.text) - 1:] if first is not None else every
    names = [c.find("Name").text for c in cols]
    assert every[0] == names and names not in rows, (url, rows[:1])
    records[url] = len(rows)
    for r in rows:
        assert len(r) == len(cols), (url, r)
        for c, v in zip(cols, r):
            if c.find("Numeric") is not None:
                acc = int(c.find("Numeric/Accuracy").text)
                pattern = r"-?\d+" + (r",\d{%d}" % acc if acc else "")
                assert re.fullmatch(pattern, v), (url, c.find("Name").text, v)
            elif c.find("Date") is not None:
                assert v == "" or re.fullmatch(r"\d\d\.\d\d\.\d{4}", v), (url, v)
    if cols[0].tag == "VariablePrimaryKey":
        values = [r[0] for r in rows]
        assert len(values) == len(set(values)), url
    keys[url] = cols[0].tag == "VariablePrimaryKey"
assert keys == {"belege.csv": True, "positionen.csv": False, "zahlungen.csv": False,
                "ausgaben.csv": True, "ausgabenpositionen.csv": False, "kontakte.csv": False,
                "bank.csv": True, "kasse.csv": False, "protokoll.csv": False,
                "Journal.csv": True}, keys
assert (records["belege.csv"], records["ausgaben.csv"], records["Journal.csv"]) == (2, 1, 2), records
print("ok")
)PY";
  const auto check = writeOut(dir / "check_gobd.py", script);
  // Folding the error stream into the output puts a failed Python assertion into the test message.
  // It also means that any extra output breaks the comparison with "ok".
  auto r = runTool(debianPython() + " " + shellQuote(check.string()) + " " +
                   shellQuote((dir / "Betriebspruefung_01-2025.zip").string()) + " 2>&1");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, "ok\n");
}

TEST(SettingsDiff, OneLinePerChangedSetting) {
  const Json before = {{"name", "Muster Bau"},
                       {"smallBusiness", false},
                       {"lockedUntil", nullptr},
                       {"logoBase64", "iVBORw0KGgo="},
                       {"numberFormats",
                        {{"invoice", "RE-{YYYY}-{NNNN}"},
                         {"offer", "AN-{NNNN}"},
                         {"creditNote", "GS-{YYYY}-{NNNN}"}}},
                       {"autoLockDay", 5},
                       {"bankAccounts", Json::array({"DE89", "AT61"})}};
  // A full copy, so each later difference comes from the edits below.
  Json after = before;
  EXPECT_TRUE(settingsDiff(before, after).empty());
  // Each edit covers another kind of change: a flag, null to a value, a long value, a nested
  // value, a removed key, a key without a label and a shortened list.
  after["smallBusiness"] = true;
  after["lockedUntil"] = "2025-03-31T00:00:00.000";
  after["logoBase64"] = "R0lGODlhAQABAAAAACw=";
  after["numberFormats"]["invoice"] = "R-{YYYY}-{NNNNN}";
  after.erase("autoLockDay");
  after["futureSetting"] = 1.5;
  after["bankAccounts"] = Json::array({"DE89"});
  // The lines follow the key order of `before`, with the added key last. Null and missing both
  // show as "–", the logo's data is never printed, and a key without a German label appears under
  // its own name. The number formats are printed whole, not just the changed one, and both sides
  // are cut after 57 characters.
  EXPECT_EQ(settingsDiff(before, after),
            (std::vector<std::string>{
                "Kleinunternehmer: false → true",
                "Festgeschrieben bis: – → 2025-03-31T00:00:00.000",
                "Logo geändert",
                "Nummernformate: {invoice: RE-{YYYY}-{NNNN}, offer: AN-{NNNN}, creditNote:… → "
                "{invoice: R-{YYYY}-{NNNNN}, offer: AN-{NNNN}, creditNote:…",
                "Automatische Festschreibung: 5 → –",
                "Bankverbindungen: [DE89, AT61] → [DE89]",
                "futureSetting: – → 1.5",
            }));
  // Old or broken stored forms never fail.
  EXPECT_EQ(settingsDiff(Json("kaputt"), Json{{"name", "A"}}),
            (std::vector<std::string>{"Firmenname: – → A"}));
  // Null and a missing key count as equal, so no line appears.
  EXPECT_EQ(settingsDiff(Json{{"name", nullptr}}, Json::object()), std::vector<std::string>{});
  // The bytes are not valid UTF-8 and the value turns from a string into an object. Only the
  // number of lines is checked, as the point is that the call returns at all.
  EXPECT_EQ(settingsDiff(Json{{"name", "bad \xFF"}}, Json{{"name", {{"x", "\xFE"}}}}).size(), 1u);
}

}  // namespace
}  // namespace korvane
