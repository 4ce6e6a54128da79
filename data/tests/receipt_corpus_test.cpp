// Every Factur-X and ZUGFeRD sample PDF goes through the receipt reading. An
// attached CII invoice must come out as its XML says, read by xmllint from
// what pdfdetach saves; the broken samples give records, never failures.

#include <gtest/gtest.h>

#include <fstream>

#include "core/src/base/money.h"
#include "core/src/base/text.h"
#include "core/tests/support/pdf_tools.h"
#include "data/tests/receipt_json.h"
#include "data/tests/receipt_test_app.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::readBytes;
using testing::receiptJson;
using testing::recognizeForTest;
using testing::runPdfTool;

// Sorted because directory_iterator gives no fixed order, so runs visit the samples alike.
// Subfolders are not entered, and the extension must be lower-case ".pdf".
std::vector<fs::path> pdfsIn(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".pdf") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Runs through a command line: expr sits in double quotes and the file path in single quotes, so
// expr may quote names only with single quotes, as localPath does, and the path may hold none.
std::string xpath(const fs::path& xml, const std::string& expr) {
  return runPdfTool("xmllint --xpath \"" + expr + "\" '" + xml.string() + "'", false).output;
}

std::string localPath(std::initializer_list<const char*> names) {
  std::string p;
  for (const char* n : names) p += std::string("/*[local-name()='") + n + "']";
  return p;
}

// Reads one amount per line. Lines that do not parse are dropped, so a query without a match gives
// an empty vector, which callers check before they index.
std::vector<Decimal> decimals(const std::string& lines) {
  std::vector<Decimal> out;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    Decimal d;
    if (Decimal::tryParse(std::string(trimmedView(line)), d)) out.push_back(d);
  }
  return out;
}

// The attached XML that pdfdetach saves, when it is a CII invoice (ZUGFeRD 2
// or Factur-X) or a ZUGFeRD 1.0 invoice.
struct Attached {
  fs::path path;
  // At most one of the two flags is set; with neither, path is empty and no known invoice was
  // attached.
  bool cii = false;
  bool zugferd1 = false;
};

Attached attachedXml(const fs::path& pdf, const fs::path& out) {
  // Emptied first, or an XML saved by an earlier run could pass for this PDF's attachment. The
  // returned path points into this folder.
  fs::remove_all(out);
  fs::create_directories(out);
  runPdfTool("pdfdetach -saveall -o '" + out.string() + "/' '" + pdf.string() + "'", false);
  Attached a;
  for (const auto& e : fs::directory_iterator(out)) {
    const std::string text = readBytes(e.path());
    // The invoice is found by its content, not its file name. A CII hit ends the search, while a
    // ZUGFeRD 1.0 hit is only remembered, so CII wins whatever the directory order.
    if (text.find("CrossIndustryInvoice") != std::string::npos) return {e.path(), true, false};
    if (text.find("CrossIndustryDocument") != std::string::npos) a = {e.path(), false, true};
  }
  return a;
}

TEST(ReceiptFacturxCorpus, EveryPdfGivesARecordAndAttachedCiiIsTakenAsWritten) {
  KORVANE_REQUIRE_CORPORA(corpora);
  const fs::path outDir = testing::testOutDir("receipts/facturx");
  int cii = 0;
  for (const fs::path& pdf : pdfsIn(corpora / "facturx" / "pdf")) {
    SCOPED_TRACE(pdf.filename().string());
    const RecognizedReceipt r = recognizeForTest(readBytes(pdf), pdf.filename().string());
    // Written before the checks, so a failing sample leaves its record behind too.
    std::ofstream(outDir / (pdf.stem().string() + ".json")) << receiptJson(r).dump(2);
    const Attached xml = attachedXml(pdf, outDir / "detached" / pdf.stem());
    if (xml.zugferd1) {
      // ZUGFeRD 1.0 XML is not taken as the source: the receipt has to come from the page's text
      // or from text recognition, and no values are compared.
      EXPECT_TRUE(r.source == "PDF-Text" || r.source == "Texterkennung") << r.source;
      continue;
    }
    if (!xml.cii) continue;
    // Counts the samples really compared, for the check after the loop.
    ++cii;
    EXPECT_EQ(r.source, "ZUGFeRD");
    // The receivers' EN 16931 rules refuse this one for codes outside their lists (BR-CL-08,
    // BR-CL-11): its values are read all the same, but they are not binding.
    if (pdf.filename() == "ZTESTZUGFERD_1_INVDSS_012015738820PDF-1.pdf") {
      EXPECT_EQ(r.eInvoiceDefect,
                "Betreffcode einer Bemerkung „AKG“ ist kein Code der Liste UNTDID 4451 für "
                "Betreffcodes");
      EXPECT_FALSE(r.structured());
    } else {
      EXPECT_EQ(r.eInvoiceDefect, "") << "a sound invoice stays binding";
      EXPECT_TRUE(r.structured());
    }
    const std::string doc = "/*" + localPath({"ExchangedDocument"});
    EXPECT_EQ(r.documentNumber,
              trimmedView(xpath(xml.path, "string(" + doc + localPath({"ID"}) + ")")));
    std::string date = r.date ? r.date->toIso() : "";
    // The XML writes dates without dashes: 2024-03-12 becomes 20240312 before the comparison. No
    // date on either side compares as two empty strings.
    date.erase(std::remove(date.begin(), date.end(), '-'), date.end());
    EXPECT_EQ(date, trimmedView(xpath(
                        xml.path,
                        "string(" + doc + localPath({"IssueDateTime", "DateTimeString"}) + ")")));
    const std::string settlement =
        "/*" + localPath({"SupplyChainTradeTransaction", "ApplicableHeaderTradeSettlement"});
    const std::string sums =
        settlement + localPath({"SpecifiedTradeSettlementHeaderMonetarySummation"});
    const std::vector<Decimal> due =
        decimals(xpath(xml.path, sums + localPath({"DuePayableAmount"}) + "/text()"));
    const std::vector<Decimal> total =
        decimals(xpath(xml.path, sums + localPath({"GrandTotalAmount"}) + "/text()"));
    // The amount due counts unless it is missing or zero, as on an invoice already paid; then the
    // grand total does. With total 110.00 and due 100.00, 100.00 is expected. The emptiness test
    // must come first, since due[0] needs an element.
    std::vector<Decimal> gross = due.empty() || due[0].isZero() ? total : due;
    // Guards gross[0] and the dereference of r.gross below. A failed ASSERT leaves the whole test,
    // so later PDFs are not read.
    ASSERT_FALSE(gross.empty());
    ASSERT_TRUE(r.gross.has_value());
    // Only magnitudes are compared, here and for the tax bases; a differing sign does not fail.
    EXPECT_EQ(r.gross->abs(), gross[0].abs());
    // An amount due other than the total (pdf_fx_minimum_1: 110.00, due
    // 100.00, no prepayment) is pointed out; the groups hold the total.
    const bool differs = !due.empty() && !due[0].isZero() && !total.empty() && due[0] != total[0];
    const bool hinted = std::any_of(r.hints.begin(), r.hints.end(), [&](const std::string& h) {
      // differs comes first so that total[0] and due[0] are touched only when both vectors hold a
      // value.
      return differs && h.starts_with("E-Rechnung: Rechnungsbetrag " + fmtDe(total[0]) + " €") &&
             h.ends_with("zu zahlen " + fmtDe(due[0]) + " €, Beträge prüfen");
    });
    EXPECT_EQ(hinted, differs);
    // Pins the one sample known to have two amounts, so that the hint is put to the test at least
    // once.
    if (pdf.filename() == "pdf_fx_minimum_1.pdf") {
      EXPECT_TRUE(differs);
    }
    // Child steps from the header settlement reach its own tax groups only, not those of single
    // invoice lines.
    const std::string tax = settlement + localPath({"ApplicableTradeTax"});
    const std::vector<Decimal> bases =
        decimals(xpath(xml.path, tax + localPath({"BasisAmount"}) + "/text()"));
    const std::vector<Decimal> rates =
        decimals(xpath(xml.path, tax + localPath({"RateApplicablePercent"}) + "/text()"));
    // Must hold before the loop, which indexes both lists by the same i: the groups are expected
    // in document order.
    ASSERT_EQ(r.taxes.size(), bases.size());
    for (std::size_t i = 0; i < bases.size(); ++i) {
      EXPECT_EQ(r.taxes[i].net.abs(), bases[i].abs());
      // A group without a rate would shift the later ones, so rates are compared only if there is
      // one for each basis.
      if (rates.size() == bases.size()) {
        EXPECT_EQ(r.taxes[i].rate, rates[i]);
      }
    }
  }
  // Without this the test would also pass if detaching failed and every sample were skipped.
  EXPECT_GT(cii, 10);
}

TEST(ReceiptFacturxCorpus, BrokenPdfsGiveRecords) {
  KORVANE_REQUIRE_CORPORA(corpora);
  const fs::path outDir = testing::testOutDir("receipts/facturx-invalid");
  for (const fs::path& pdf : pdfsIn(corpora / "facturx" / "pdf-invalid")) {
    SCOPED_TRACE(pdf.filename().string());
    const RecognizedReceipt r = recognizeForTest(readBytes(pdf), pdf.filename().string());
    std::ofstream(outDir / (pdf.stem().string() + ".json")) << receiptJson(r).dump(2);
    EXPECT_FALSE(r.source.empty());
    // A receipt without any readable text must at least carry a hint that tells the user
    // something.
    EXPECT_FALSE(r.hints.empty() && r.source == "ohne Text");
  }
}

// The samples the corpus marks as broken: the embedded XML against its
// profile's schema, XRechnung's own required fields, a damaged PDF, XMP
// metadata naming no profile, and stand-alone XMLs against CII D16B. None is
// binding, each names its first fault.
TEST(ReceiptFacturxCorpus, BrokenSamplesAreNotBinding) {
  KORVANE_REQUIRE_CORPORA(corpora);
  const fs::path facturx = corpora / "facturx";
  struct Case {
    fs::path file;
    std::string defect;
  } cases[] = {
      {facturx / "pdf-invalid" / "XMLinvalidV2PDF.pdf",
       "Schema Factur-X EXTENDED: Element „Name“ in Zeile 157 ist an dieser Stelle nicht erlaubt"},
      {facturx / "pdf-invalid" / "invalidXRechnung.pdf", "Kontakt des Verkäufers (BG-6) fehlt"},
      {facturx / "pdf-invalid" / "corruptedV2PDF.pdf",
       "PDF-Datei beschädigt: ihre Querverweistabelle musste neu aufgebaut werden"},
      {facturx / "pdf-invalid" / "invalidXMP.pdf",
       "PDF-Metadaten (XMP) nennen das unbekannte Profil „no thing“"},
      {facturx / "xml-schema-invalid" / "xml_extended_1.xml",
       "Schema CII D16B: Element „IndustryAssignedID“ in Zeile 52 ist an dieser Stelle nicht "
       "erlaubt, erwartet wird „BuyerAssignedID“, „ManufacturerAssignedID“, „Name“, "
       "„TradeName“ u. a."},
      {facturx / "xml-schema-invalid" / "xml_issue_268.xml",
       "Schema CII D16B: Element „AdditionalReferencedDocument“ in Zeile 72 ist an dieser "
       "Stelle nicht erlaubt, erwartet wird „RequisitionerReferencedDocument“, "
       "„ItemSellerTradeParty“, „ItemBuyerTradeParty“, „IncludedSpecifiedMarketplace“ u. a."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    // The file name is passed along because the cases mix PDFs with stand-alone XMLs.
    const RecognizedReceipt r = recognizeForTest(readBytes(c.file), c.file.filename().string());
    // A broken e-invoice is still recognised as one; only structured() turns false, and the defect
    // text must match word for word.
    EXPECT_TRUE(r.fromEInvoice()) << r.source;
    EXPECT_FALSE(r.structured());
    EXPECT_EQ(r.eInvoiceDefect, c.defect);
  }
}

}  // namespace
}  // namespace korvane
