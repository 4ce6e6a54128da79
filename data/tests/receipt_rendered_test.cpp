// Receipts rendered by our own PDF layer as the oracle: each is read from
// its PDF's text, from its page as pdftoppm rasterises it (text recognition),
// and from a scanned PDF that holds only that image. Supplier, number, date,
// gross and taxes must be what the page prints.

#include <gtest/gtest.h>

#include <fstream>

#include "core/src/render/pdf_doc.h"
#include "core/tests/support/pdf_tools.h"
#include "data/tests/receipt_json.h"
#include "data/tests/receipt_test_app.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::readBytes;
using testing::receiptJson;
using testing::runPdfTool;
using testing::writeBytes;

// The lines are printed as they stand, while truth holds normalised values: "1.297,00" on the page
// is "1297" in the record, and 12.03.2024 is "2024-03-12".
struct RenderedCase {
  std::string name;
  std::vector<std::string> lines;
  std::string supplier;
  Json truth;  // number, date, gross, taxes as the record carries them
};

// Each pair is net and rate, and their order counts in the comparison. Json::array is spelled out
// because a braced pair of strings is also how an object's key and value are written, as in
// facts().
Json taxes(std::vector<std::pair<std::string, std::string>> pairs) {
  Json out = Json::array();
  for (auto& [net, rate] : pairs) out.push_back(Json::array({net, rate}));
  return out;
}

// Each receipt holds a trap. The invoice and the credit note also name "Muster Haustechnik GmbH",
// the own company in kReceiptOwn, which must not become the supplier. The till receipt prints no
// net, so 5.00 - 0.33 = 4.67 has to be derived, and the 10,00 paid in cash must not pass for the
// total. The credit note prints positive amounts that the record carries as negative: 238,00
// becomes -238.
std::vector<RenderedCase> cases() {
  return {
      {"lieferantenrechnung",
       {"Dachdeckerei Beispiel GmbH · Hauptstraße 5 · 12345 Beispielstadt",
        "",
        "Muster Haustechnik GmbH",
        "Ringstraße 1",
        "54321 Musterdorf",
        "",
        "Rechnung",
        "Rechnungsnummer: RE-2024-0815",
        "Rechnungsdatum: 12.03.2024",
        "",
        "Dacharbeiten am Objekt Lindenweg 4",
        "",
        "Satz       Netto        MwSt        Brutto",
        "19 %       1.000,00     190,00      1.190,00",
        "7 %        100,00       7,00        107,00",
        "",
        "Gesamtbetrag 1.297,00 EUR",
        "",
        "Zahlbar innerhalb von 14 Tagen ohne Abzug.",
        "IBAN DE89 3704 0044 0532 0130 00   BIC COBADEFFXXX"},
       "Dachdeckerei Beispiel GmbH",
       {{"documentNumber", "RE-2024-0815"},
        {"date", "2024-03-12"},
        {"gross", "1297"},
        {"taxes", taxes({{"1000", "19"}, {"100", "7"}})}}},
      {"kassenbon",
       {"Bäckerei Sonnenschein", "Marktplatz 3, 12345 Beispielstadt", "", "Bon-Nr. 4711",
        "Datum: 05.04.2024 08:15", "", "2 Brötchen          1,20", "1 Roggenbrot        3,80", "",
        "Summe               5,00", "MwSt 7 %            0,33", "Bar                10,00",
        "Rückgeld             5,00"},
       "Bäckerei Sonnenschein",
       {{"documentNumber", "4711"},
        {"date", "2024-04-05"},
        {"gross", "5"},
        {"taxes", taxes({{"4.67", "7"}})}}},
      {"gutschrift",
       {"Baustoff Müller GmbH, Industrieweg 7, 12345 Beispielstadt", "", "Muster Haustechnik GmbH",
        "Ringstraße 1", "54321 Musterdorf", "", "Gutschrift", "Gutschrift-Nr.: GS-2024-017",
        "Datum: 20.05.2024", "", "Rücknahme Dachziegel, 40 Stück", "", "Nettobetrag 200,00",
        "MwSt 19 % 38,00", "Gesamtbetrag 238,00"},
       "Baustoff Müller GmbH",
       {{"documentNumber", "GS-2024-017"},
        {"date", "2024-05-20"},
        {"gross", "-238"},
        {"taxes", taxes({{"-200", "19"}})}}},
  };
}

const pdf::Fonts kFonts{testing::kInterRegular, testing::kInterSemiBold, {}};

std::string renderReceipt(const RenderedCase& c) {
  pdf::Document doc(kFonts);
  // An empty line becomes a gap rather than an empty text, which keeps the address, heading and
  // amount blocks apart on the page.
  for (const std::string& line : c.lines)
    doc.add(line.empty() ? pdf::spacer(8) : pdf::text(line, {.size = 11}));
  return doc.renderPdf();
}

// A PDF whose only content is the page image, as a scanner writes it.
std::string scannedPdf(const std::string& png) {
  // With no margins and the aspect ratio released, the image covers the whole A4 page even if its
  // pixel size was rounded. The page gets no text element, so the reader has to fall back to text
  // recognition.
  pdf::Document doc(kFonts, {.margins = pdf::Insets::all(0)});
  doc.add(pdf::image(pdf::Image::decode(png),
                     {.width = pdf::kA4Width, .height = pdf::kA4Height, .keepAspect = false}));
  return doc.renderPdf();
}

// Reduces a record to the keys that truth has, so other fields of the record cannot fail the
// comparison. The supplier is compared separately.
Json facts(const Json& record) {
  return {{"documentNumber", record["documentNumber"]},
          {"date", record["date"]},
          {"gross", record["gross"]},
          {"taxes", record["taxes"]}};
}

TEST(ReceiptRendered, TextLayerOcrAndScanGiveWhatThePagePrints) {
  // A missing pdftoppm skips the test instead of failing it.
  if (runPdfTool("command -v pdftoppm").exitCode != 0) GTEST_SKIP() << "pdftoppm fehlt";
  const fs::path dir = testing::testOutDir("receipts/rendered");
  for (const RenderedCase& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::string pdfBytes = renderReceipt(c);
    writeBytes(dir / (c.name + ".pdf"), pdfBytes);
    // Rendered files, expected values and the records read are left in the output directory, where
    // a failed case can be compared by hand.
    std::ofstream(dir / (c.name + ".truth.json")) << c.truth.dump(2);
    // With -singlefile the tool adds just ".png" to the given output name, without a page number,
    // which is the name read back below. The quotes keep a path with spaces in one piece.
    ASSERT_EQ(runPdfTool("pdftoppm -r 300 -png -singlefile '" + (dir / (c.name + ".pdf")).string() +
                      "' '" + (dir / c.name).string() + "'")
                  .exitCode,
              0);
    const std::string png = readBytes(dir / (c.name + ".png"));

    // Each entry holds the expected source, the file name given to the reader, the bytes and the
    // ending of the record's file. The endings differ so that the three records of a receipt do
    // not overwrite each other.
    const std::vector<std::tuple<std::string, std::string, std::string, std::string>> ways = {
        {"PDF-Text", c.name + ".pdf", pdfBytes, ".pdf.json"},
        {"Texterkennung", c.name + ".png", png, ".png.json"},
        {"Texterkennung", c.name + "-scan.pdf", scannedPdf(png), ".scan.pdf.json"}};
    for (const auto& [source, fileName, bytes, out] : ways) {
      SCOPED_TRACE(fileName);
      const RecognizedReceipt r = testing::recognizeForTest(bytes, fileName);
      const Json record = receiptJson(r);
      std::ofstream(dir / (c.name + out)) << record.dump(2);
      EXPECT_EQ(r.source, source);
      EXPECT_EQ(r.supplierName, c.supplier);
      EXPECT_EQ(facts(record), c.truth) << record.dump(2);
    }
  }
}

}  // namespace
}  // namespace korvane
