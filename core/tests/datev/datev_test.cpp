#include "core/src/datev/datev.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "core/src/base/csv_text.h"
#include "core/src/base/text.h"
#include "core/src/files/zip_writer.h"
#include "core/src/ledger/manual_booking.h"
#include "core/src/sales/books.h"
#include "core/tests/support/run_tool.h"
#include "core/tests/support/small_firm.h"
#include "core/tests/support/test_paths.h"

namespace korvane {
namespace {

using namespace korvane::testing;

const LocalDateTime kNow(Date{2025, 4, 2}, 9, 5, 7);

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The fields of one line; quoted fields keep their quotes (no field here holds ";").
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t semi; (semi = line.find(';', at)) != std::string::npos; at = semi + 1)
    out.push_back(line.substr(at, semi - at));
  out.push_back(line.substr(at));
  return out;
}

std::string batch(const CompanySettings& company, std::span<const DatevBooking> bookings,
                  const Date& from, const Date& to) {
  Books books(company);
  DatevExporter exporter(books, DatevAccounts::of(company.chartOfAccounts));
  return datevCsv(exporter, bookings, from, to, kNow);
}

TEST(DatevExporter, HeaderNamesTheFiscalYearAndThePeriod) {
  struct Case {
    Date from, to;
    int startMonth;
    const char *fiscal, *first, *last;
  } cases[] = {
      {{2025, 1, 1}, {2026, 1, 1}, 1, "20250101", "20250101", "20251231"},
      {{2025, 3, 1}, {2025, 4, 1}, 7, "20240701", "20250301", "20250331"},
      {{2025, 8, 1}, {2025, 9, 1}, 7, "20250701", "20250801", "20250831"},
      // The night of the clock change ends the period like any other.
      {{2024, 3, 1}, {2024, 4, 1}, 1, "20240101", "20240301", "20240331"},
  };
  for (const Case& c : cases) {
    CompanySettings company;
    company.fiscalYearStartMonth = c.startMonth;
    company.datevConsultant = "29098";
    company.datevClient = "55003";
    const auto got = lines(batch(company, {}, c.from, c.to));
    ASSERT_EQ(got.size(), 2u) << "no bookings: the two header lines only";
    const auto h = fields(got[0]);
    ASSERT_EQ(h.size(), 31u);
    EXPECT_EQ(h[5], "20250402090507000");
    EXPECT_EQ(h[10], "29098");
    EXPECT_EQ(h[11], "55003");
    EXPECT_EQ(h[12], c.fiscal) << c.first;
    EXPECT_EQ(h[14], c.first);
    EXPECT_EQ(h[15], c.last);
    EXPECT_EQ(fields(got[1]).size(), 38u);
  }
}

TEST(DatevExporter, BookingLinesAsDatevReadsThem) {
  const std::string longNumber(40, 'R');
  std::vector<DatevBooking> bookings{
      {.date = Date{2025, 3, 3},
       .account = "10001",
       .counter = "8400",
       .amount = Decimal::parse("0.005"),
       .document = longNumber,
       .text = "Rechnung \"Meier\"",
       .kost = "P-1",
       .bu = "3",
       .guid = "0a1b2c3d-0000-1111-2222-333344445555"},
      // Zero carries nothing and DATEV refuses 0,00.
      {.date = Date{2025, 3, 4}, .account = "1200", .counter = "10001", .amount = Decimal(0)},
      {.date = Date{2025, 3, 31},
       .account = "1200",
       .counter = "10001",
       .amount = Decimal(1000),
       .debit = false,
       .text = "Zahlung\nMeier",
       .kost2 = "Los 2"},
  };
  CompanySettings company;
  const auto got = lines(batch(company, bookings, Date{2025, 3, 1}, Date{2025, 4, 1}));
  ASSERT_EQ(got.size(), 4u);
  auto a = fields(got[2]);
  ASSERT_EQ(a.size(), 38u);
  EXPECT_EQ(a[0], "0,01");
  EXPECT_EQ(a[1], "\"S\"");
  EXPECT_EQ(a[6], "10001");
  EXPECT_EQ(a[7], "8400");
  EXPECT_EQ(a[8], "\"3\"");
  EXPECT_EQ(a[9], "0303");
  EXPECT_EQ(a[10], "\"" + std::string(36, 'R') + "\"");
  EXPECT_EQ(a[13], "\"Rechnung \"\"Meier\"\"\"");
  EXPECT_EQ(a[19], "\"BEDI \"\"0a1b2c3d-0000-1111-2222-333344445555\"\"\"");
  EXPECT_EQ(a[36], "\"P-1\"");
  EXPECT_EQ(a[37], "\"\"");
  auto b = fields(got[3]);
  EXPECT_EQ(b[0], "1000,00");
  EXPECT_EQ(b[1], "\"H\"");
  EXPECT_EQ(b[9], "3103");
  EXPECT_EQ(b[13], "\"Zahlung Meier\"") << "a line break would end the booking";
  EXPECT_EQ(b[19], "\"\"");
  EXPECT_EQ(b[37], "\"Los 2\"");
}

// DATEV counts the characters of the Windows-1252 file: a text of 60 characters whose "→" is
// written "->" is cut to 60 as written, and a character is never parted from its replacement
// ("->", "[U+1F600]"); what Windows-1252 holds ("€", "…", umlauts) counts one each. Read back as
// DATEV reads the batch, with Python's csv over cp1252.
TEST(DatevExporter, TextsAreCutToWhatTheFileHolds) {
  auto padded = [](std::string text, std::size_t chars) {
    return text + std::string(chars - codePointCount(text), 'x');
  };
  struct Case {
    std::string document, text;
    std::string writtenDocument, writtenText;  // as the file holds them, in UTF-8
  } cases[] = {
      {"K-1", padded("Kasse → Bank ", 60), "K-1", padded("Kasse -> Bank ", 60)},
      {"K-2", std::string(59, 'a') + "→", "K-2", std::string(59, 'a')},
      {"K-3", std::string(58, 'a') + "→", "K-3", std::string(58, 'a') + "->"},
      {"K-4", std::string(55, 'a') + "\xF0\x9F\x98\x80", "K-4", std::string(55, 'a')},
      {"K-5", padded("Porto ≠ Briefmarken", 60), "K-5", padded("Porto != Briefmarken", 60)},
      {"K-6", padded("Büromaterial für 12 € (ß)", 60), "K-6",
       padded("Büromaterial für 12 € (ß)", 60)},
      {padded("Beleg →", 36), "Beleg", padded("Beleg ->", 36), "Beleg"},
  };
  std::vector<DatevBooking> bookings;
  for (const Case& c : cases)
    bookings.push_back({.date = Date{2025, 3, 3},
                        .account = "1000",
                        .counter = "4930",
                        .amount = Decimal(12),
                        .document = c.document,
                        .text = c.text});
  CompanySettings company;
  const auto dir = testOutDir("datev");
  const auto file = writeOut(dir / "EXTF_Buchungsstapel_Texte.csv",
                             encodeAnsi(batch(company, bookings, {2025, 3, 1}, {2025, 4, 1})));
  const auto script = writeOut(dir / "datev_texts.py", std::string(R"PY(
import csv, sys
sys.stdout.reconfigure(encoding="utf-8")
with open(sys.argv[1], newline="", encoding="cp1252") as f:
    for r in list(csv.reader(f, delimiter=";"))[2:]:
        print(r[10] + "|" + r[13])
)PY"));
  auto r = runTool(debianPython() + " " + shellQuote(script.string()) + " " +
                   shellQuote(file.string()) + " 2>&1");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const auto got = lines(r.output);
  ASSERT_EQ(got.size(), std::size(cases)) << r.output;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i], cases[i].writtenDocument + "|" + cases[i].writtenText);
    EXPECT_LE(codePointCount(got[i].substr(0, got[i].find('|'))), 36u) << got[i];
    EXPECT_LE(codePointCount(got[i].substr(got[i].find('|') + 1)), 60u) << got[i];
  }
}

TEST(DatevExporter, NoVatOnAnAutomaticAccountLiftsTheAutomatic) {
  // 8400 books 19 % by itself; a booking that states no VAT must keep DATEV from taking any.
  std::vector<DatevBooking> bookings{
      {.date = Date{2025, 3, 3},
       .account = "10001",
       .counter = "8400",
       .amount = Decimal(50),
       .tax = Decimal(0)},
      {.date = Date{2025, 3, 3}, .account = "1200", .counter = "10001", .amount = Decimal(50)},
  };
  const auto got = lines(batch(CompanySettings{}, bookings, Date{2025, 3, 1}, Date{2025, 4, 1}));
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(fields(got[2])[8], "\"40\"");
  EXPECT_EQ(fields(got[3])[8], "\"\"");
}

TEST(DatevPackage, DocumentXmlDescribesEveryFile) {
  CompanySettings company;
  company.name = "Müller & Söhne <Bau>";
  const std::string empty = DatevDocumentPackage::documentXml(company, {}, kNow);
  EXPECT_NE(empty.find("    <date>2025-04-02T09:05:07</date>\n"), std::string::npos);
  EXPECT_NE(empty.find("    <description>Belege Müller &amp; Söhne &lt;Bau&gt;</description>\n"),
            std::string::npos);
  EXPECT_NE(empty.find("    <consultantNumber></consultantNumber>\n"
                       "    <clientNumber></clientNumber>\n"),
            std::string::npos);
  EXPECT_NE(empty.find("  <content>\n  </content>\n</archive>\n"), std::string::npos);

  std::vector<DatevDocumentFile> files{
      {.guid = "aaaaaaaa-1",
       .fileName = "Rechnung_RE-1_aaaaaaaa.pdf",
       .description = "RE-1 \"Meier\" & Co",
       .incoming = false},
      {.guid = "bbbbbbbb-2",
       .fileName = "Scan_bbbbbbbb.jpg",
       .description = "Baustoff",
       .incoming = true},
  };
  const std::string x = DatevDocumentPackage::documentXml(company, files, kNow);
  EXPECT_NE(x.find("    <document guid=\"aaaaaaaa-1\" type=\"2\">\n"
                   "      <description>RE-1 &quot;Meier&quot; &amp; Co</description>\n"
                   "      <keywords>Rechnungsausgang</keywords>\n"
                   "      <extension xsi:type=\"File\" name=\"Rechnung_RE-1_aaaaaaaa.pdf\"/>\n"
                   "    </document>\n"),
            std::string::npos)
      << x;
  EXPECT_NE(x.find("<document guid=\"bbbbbbbb-2\" type=\"1\">\n"
                   "      <description>Baustoff</description>\n"
                   "      <keywords>Rechnungseingang</keywords>"),
            std::string::npos);
  // Well-formed, in DATEV's namespace.
  const auto path = writeOut(testOutDir("datev") / "document_test.xml", x);
  auto r = runTool("xmllint --noout " + shellQuote(path.string()) + " 2>&1");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(x.find("xmlns=\"http://xml.datev.de/bedi/tps/document/v06.0\""), std::string::npos);
}

TEST(DatevPackage, SafeNames) {
  const std::string guid = "1a2b3c4d-5e6f-0000-0000-000000000000";
  struct Case {
    const char *name, *want;
  } cases[] = {
      {"Rechnung_RE-24-0012.pdf", "Rechnung_RE-24-0012_1a2b3c4d.pdf"},
      {"Scan", "Scan_1a2b3c4d.pdf"},
      {"Beleg.JPG", "Beleg_1a2b3c4d.jpg"},
      {"Müller & Söhne.pdf", "M_ller_S_hne_1a2b3c4d.pdf"},
      {"x.tar.GZ", "x_tar_1a2b3c4d.gz"},
      // A name from outside never leaves the archive's folder.
      {"a.p/../df", "a_p__1a2b3c4d.df"},
  };
  for (const Case& c : cases) EXPECT_EQ(DatevDocumentPackage::safeName(guid, c.name), c.want);
  EXPECT_EQ(DatevDocumentPackage::safeName(guid, std::string(41, 'a') + ".pdf"),
            std::string(40, 'a') + "_1a2b3c4d.pdf");
  EXPECT_NE(DatevDocumentPackage::safeName(datevGuid("doc", "x"), "Beleg.pdf"),
            DatevDocumentPackage::safeName(datevGuid("exp", "x"), "Beleg.pdf"));
}

TEST(DatevPackage, BookingsWithoutImageLoseTheirLink) {
  std::vector<DatevBooking> bookings{
      {.account = "10001", .kost2 = "A", .bu = "3", .guid = "g-kept"},
      {.account = "10002", .kost = "P", .kost2 = "B", .bu = "2", .guid = "g-missing"},
      {.account = "1200"},
  };
  std::vector<DatevDocumentFile> files{{.guid = "g-kept"}};
  auto got = DatevDocumentPackage::linkedTo(bookings, files);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], bookings[0]);
  EXPECT_FALSE(got[1].guid);
  EXPECT_FALSE(got[1].kost2);
  EXPECT_EQ(got[1].kost, "P");
  EXPECT_EQ(got[1].bu, "2") << "DATEV still needs the key to book the VAT";
  EXPECT_EQ(got[2], bookings[2]);
}

// The month of the small firm in both charts, as the screens save it and pack it.
TEST(DatevExporterCorpus, MonthReadsLikeTheSamplesAndPacks) {
  KORVANE_REQUIRE_CORPORA(corpora);
  const std::filesystem::path dir = testOutDir("datev");
  const Date from{2024, 3, 1}, to{2024, 4, 1};
  for (const std::string chart : {"SKR03", "SKR04"}) {
    SmallFirm f = smallFirmMarch(chart);
    f.company.datevConsultant = "29098";
    f.company.datevClient = "55003";
    f.documents[0].payments.push_back(paid("pay-0", march(21), "0"));
    Books books(f.company, f.documents);
    DatevExporter exporter(books, DatevAccounts::of(chart));
    BookingContext context = BookingContext::over(f.contacts, f.projects);
    context.linkDocuments = true;
    context.expensesWithFile = {f.expenses[0].id, f.expenses[2].id};
    std::vector<DatevBooking> bookings = exporter.bookings(
        f.documents, f.expenses, f.cashBooks, f.bankTransactions, context, BookingPeriod{from, to});
    AccountChart accountChart = AccountChart::of(f.company, f.contacts);
    for (const ManualBooking& m : f.manualBookings) bookings.push_back(m.toBooking(accountChart));

    // Images: each expense receipt and each invoice but the one taken over.
    std::vector<DatevDocumentFile> files;
    for (int i : {0, 2}) {
      const Expense& e = f.expenses[static_cast<std::size_t>(i)];
      const std::string guid = datevGuid("exp", e.id);
      files.push_back({.guid = guid,
                       .fileName = DatevDocumentPackage::safeName(guid, "Scan Beleg.jpg"),
                       .description = e.supplierName + " " + e.documentNumber,
                       .bytes = "\xFF\xD8\xFF\xE0 jpeg",
                       .incoming = true,
                       .date = e.date});
    }
    for (const SalesDoc& d : f.documents) {
      if (!d.finalizedAt || d.type == DocType::offer || d.id == "d-1004") continue;
      const std::string guid = datevGuid("doc", d.id);
      files.push_back({.guid = guid,
                       .fileName = DatevDocumentPackage::safeName(
                           guid, "Rechnung_" + d.number.value_or("") + ".pdf"),
                       .description = d.number.value_or("") + " " + d.buyerName,
                       .bytes = "%PDF-1.7 test",
                       .date = d.date});
    }
    const std::vector<DatevBooking> packed = DatevDocumentPackage::linkedTo(bookings, files);
    const std::string name = "EXTF_Buchungsstapel_03-2024_" + chart + ".csv";
    const std::string csv = encodeAnsi(datevCsv(exporter, packed, from, to, kNow));
    writeOut(dir / name, csv);
    ZipWriter zip;
    zip.add(name, csv);
    zip.add("document.xml", DatevDocumentPackage::documentXml(f.company, files, kNow));
    for (const DatevDocumentFile& file : files) zip.add(file.fileName, file.bytes, file.date);
    writeOut(dir / ("DATEV_Paket_03-2024_" + chart + ".zip"), zip.build());
  }

  const std::string script = R"PY(
import csv, io, os, re, sys, zipfile
import xml.etree.ElementTree as ET
out, corpora = sys.argv[1], sys.argv[2]
def rows(path, encoding):
    with open(path, newline="", encoding=encoding) as f:
        return list(csv.reader(f, delimiter=";"))
sample = rows(os.path.join(corpora, "datev/datev-sharp/EXTF_Buchungsstapel.csv"), "cp1252")
for chart in ("SKR03", "SKR04"):
    name = "EXTF_Buchungsstapel_03-2024_%s.csv" % chart
    got = rows(os.path.join(out, name), "cp1252")
    head = got[0]
    assert len(head) == len(sample[0]) == 31, len(head)
    for i in (0, 1, 2, 3, 4, 7, 13, 21):
        assert head[i] == sample[0][i], (i, head[i], sample[0][i])
    assert re.fullmatch(r"\d{17}", head[5]), head[5]
    assert [head[12], head[14], head[15]] == ["20240101", "20240301", "20240331"], head
    assert got[1] == sample[1][:38], got[1]
    body = got[2:]
    assert body and all(len(r) == 38 for r in body)
    assert not any(r[0] == "0,00" for r in body)
    for r in body:
        assert re.fullmatch(r"\d+,\d\d", r[0]) and r[1] in ("S", "H") and r[2] == "EUR", r
        assert re.fullmatch(r"\d\d03", r[9]), r
    rev19, rev7, rc = ("4400", "4300", "5900") if chart == "SKR04" else ("8400", "8300", "3100")
    material, office = ("5400", "6815") if chart == "SKR04" else ("3400", "4930")
    def bu(konto, gegen, beleg):
        keys = {r[8] for r in body if r[6] == konto and r[7] == gegen and r[10] == beleg}
        assert len(keys) == 1, (konto, gegen, beleg, keys)
        return keys.pop()
    assert bu("10001", rev19, "RE-1001") == "" and bu("10001", rev7, "RE-1001") == ""
    assert bu("10001", rev19, "GS-1001") == ""
    assert bu(material, "70001", "BH-5521") == ""
    assert bu(office, "99999", "k7m2fach") == "8"
    assert bu(rc, "70002", "N-77") == "94"
    # The cash discounts, split by rate, each on the discount account of its rate.
    granted19, granted7, received19 = (("4735", "4731", "5735") if chart == "SKR04"
                                       else ("8735", "8731", "3735"))
    skonto = sorted((r[6], r[7], r[0], r[1], r[8]) for r in body if r[13].startswith("Skonto"))
    assert skonto == sorted([(granted19, "10001", "23,80", "S", ""),
                             (granted7, "10001", "4,28", "S", ""),
                             ("70001", received19, "11,90", "S", "")]), skonto
    # Links: every document of document.xml is linked from the batch, every named file packed.
    with zipfile.ZipFile(os.path.join(out, "DATEV_Paket_03-2024_%s.zip" % chart)) as z:
        assert z.testzip() is None
        names = set(z.namelist())
        assert name in names and "document.xml" in names
        packed = list(csv.reader(io.TextIOWrapper(z.open(name), encoding="cp1252", newline=""),
                                 delimiter=";"))
        links = {re.fullmatch(r'BEDI "([0-9a-f-]{36})"', r[19]).group(1)
                 for r in packed[2:] if r[19]}
        ns = {"d": "http://xml.datev.de/bedi/tps/document/v06.0"}
        root = ET.fromstring(z.read("document.xml"))
        docs = root.findall("d:content/d:document", ns)
        assert len(docs) == len(names) - 2, (len(docs), names)
        guids = {d.get("guid") for d in docs}
        assert guids == links, (guids ^ links)
        for d in docs:
            assert d.find("d:extension", ns).get("name") in names
print("ok")
)PY";
  const auto check = writeOut(dir / "check_datev.py", script);
  auto r = runTool(debianPython() + " " + shellQuote(check.string()) + " " +
                   shellQuote(dir.string()) + " " + shellQuote(corpora.string()) + " 2>&1");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, "ok\n");
}

}  // namespace
}  // namespace korvane
