/*
 * Feeds byte strings under chosen file names to the receipt reader and checks which way of reading
 * it reports in source, and which hints the user gets. Most inputs are built in memory by the
 * helpers here; the password-protected PDF is made by running qpdf on a rendered one, so that tool
 * must be installed. Input that yields nothing is expected back as a normal result with source
 * "ohne Text" and a single hint, not as an exception. The tests share no data, but one changes an
 * environment variable of the whole process and has to put it back.
 */
#include <gtest/gtest.h>
#include <QByteArray>
#include <zlib.h>

#include <cstdlib>

#include "core/src/base/text.h"
#include "core/src/render/pdf_doc.h"
#include "core/tests/support/pdf_tools.h"
#include "data/src/image_tools.h"
#include "data/src/receipt_ocr_io.h"
#include "data/tests/receipt_test_app.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::recognizeForTest;
using testing::runPdfTool;

// The seller goes in byte for byte, without escaping or conversion. That lets a caller pass
// Latin-1 bytes as well as UTF-8, but a name with "&" or "<" would break the XML. The amounts are
// fixed: 100.00 net at 19 % gives 119.00.
std::string cii(const std::string& seller) {
  return "<rsm:CrossIndustryInvoice "
         "xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\" "
         "xmlns:ram=\"urn:un:unece:uncefact:data:standard:"
         "ReusableAggregateBusinessInformationEntity:100\">"
         "<rsm:ExchangedDocument><ram:ID>R-1</ram:ID><ram:TypeCode>380</ram:TypeCode>"
         "</rsm:ExchangedDocument><rsm:SupplyChainTradeTransaction>"
         "<ram:ApplicableHeaderTradeAgreement><ram:SellerTradeParty><ram:Name>" +
         seller +
         "</ram:Name></ram:SellerTradeParty></ram:ApplicableHeaderTradeAgreement>"
         "<ram:ApplicableHeaderTradeSettlement><ram:ApplicableTradeTax>"
         "<ram:CalculatedAmount>19.00</ram:CalculatedAmount><ram:BasisAmount>100.00</"
         "ram:BasisAmount>"
         "<ram:RateApplicablePercent>19</ram:RateApplicablePercent></ram:ApplicableTradeTax>"
         "<ram:SpecifiedTradeSettlementHeaderMonetarySummation>"
         "<ram:GrandTotalAmount>119.00</ram:GrandTotalAmount>"
         "<ram:DuePayableAmount>119.00</ram:DuePayableAmount>"
         "</ram:SpecifiedTradeSettlementHeaderMonetarySummation>"
         "</ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction>"
         "</rsm:CrossIndustryInvoice>";
}

// Low byte first, and no byte order mark, which the caller adds if a case wants one. "ü" (U+00FC)
// becomes the bytes FC 00.
std::string utf16le(const std::string& utf8) {
  std::string out;
  for (char16_t c : toUtf16(utf8)) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

TEST(ReceiptReader, XmlFilesAreReadByTheirEncoding) {
  const std::string seller = "Müller Fliesen GmbH";
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The "bom" case has no XML declaration, so only the three leading bytes tell the encoding. In
  // the two single-byte cases "ü" is the lone byte FC, which is not valid UTF-8, so ignoring the
  // declaration would lose the name.
  const std::vector<Case> cases = {
      {"utf-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + cii(seller)},
      {"bom", "\xEF\xBB\xBF" + cii(seller)},
      {"latin-1", decodeLatin1("<?xml version='1.0' encoding='ISO-8859-1'?>") +
                      std::string(cii("M\xFCller Fliesen GmbH"))},
      {"windows-1252",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + cii("M\xFCller Fliesen GmbH")},
      {"utf-16", "\xFF\xFE" + utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + cii(seller))},
      {"utf-16 ohne BOM", utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + cii(seller))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RecognizedReceipt r = recognizeForTest(c.bytes, "Rechnung.XML");
    EXPECT_EQ(r.source, "XRechnung");
    EXPECT_EQ(r.supplierName, seller);
    EXPECT_EQ(r.gross, Decimal(119));
    EXPECT_EQ(r.taxes, (std::vector<ReceiptTax>{{100, 19}}));
  }
  // Any bytes of an ".xml" file are read as XML, nothing else is tried.
  for (const std::string& bytes : {std::string("<Bestellung/>"), std::string("%PDF-1.4 kaputt")}) {
    const RecognizedReceipt r = recognizeForTest(bytes, "beleg.xml");
    EXPECT_EQ(r.source, "ohne Text");
    ASSERT_EQ(r.hints.size(), 1u);
    // Only the start is compared, because the reason in the parentheses differs with the input.
    EXPECT_EQ(r.hints[0].rfind("XML ist keine lesbare E-Rechnung (", 0), 0u) << r.hints[0];
  }
}

// A PDF of one object, for the checks before the PDF engine opens a file.
std::string pdfWith(const std::string& object) {
  // The page tree is empty and nothing refers to object 3, so a check that walks only the pages
  // would not meet it.
  return "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
         "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n3 0 obj\n" +
         object + "\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
}

// Zeros shrink about a thousandfold, so a small file unpacks to a huge stream. compressBound gives
// the worst-case buffer size; compress2 then overwrites size with the length really used, and the
// resize cuts the unused tail.
std::string deflated(std::size_t zeros) {
  std::string plain(zeros, '\0');
  uLongf size = compressBound(plain.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(plain.data()), plain.size(), 9);
  out.resize(size);
  return out;
}

std::string renderedPdf(const std::string& text) {
  pdf::Document doc({testing::kInterRegular, testing::kInterSemiBold, {}});
  doc.add(pdf::text(text, {.size = 14}));
  return doc.renderPdf();
}

TEST(ReceiptReader, UnsafeOrBrokenPdfsAreRefusedBeforeTheEngineOpensThem) {
  // 60 << 20 is 62,914,560 bytes, above 50 MB whether a megabyte is counted as 1,000,000 or
  // 1,048,576 bytes.
  const std::string bomb = deflated(60u << 20);
  const fs::path dir = testing::testOutDir("receipts/reader");
  // The open PDF has to be on disk first, since qpdf reads it from there to write the encrypted
  // copy that the cases load.
  testing::writeBytes(dir / "offen.pdf", renderedPdf("Rechnung"));
  ASSERT_EQ(runPdfTool("qpdf --encrypt geheim geheim 256 -- '" + (dir / "offen.pdf").string() + "' '" +
                    (dir / "kennwort.pdf").string() + "'")
                .exitCode,
            0);
  struct Case {
    const char* name;
    std::string bytes;
    const char* hint;
  };
  // "scan.bin" has no PDF ending, so its content must identify it. The image declares 20000 x
  // 20000 = 400 million pixels but carries no data: only the numbers in its dictionary can trigger
  // the refusal.
  const std::vector<Case> cases = {
      {"beleg.pdf", "%PDF", "PDF ließ sich nicht lesen (Datei beschädigt)"},
      {"beleg.pdf", "%PDF-1.7\nnichts als Rauschen",
       "PDF ließ sich nicht lesen (Datei beschädigt)"},
      {"scan.bin", testing::readBytes(dir / "kennwort.pdf"),
       "PDF ließ sich nicht lesen (kennwortgeschützt)"},
      {"beleg.pdf",
       pdfWith("<< /Length " + std::to_string(bomb.size()) + " /Filter /FlateDecode >>\nstream\n" +
               bomb + "\nendstream"),
       "PDF ließ sich nicht lesen (Datenstrom größer als 50 MB)"},
      {"beleg.pdf",
       pdfWith("<< /Type /XObject /Subtype /Image /Width 20000 /Height 20000 /BitsPerComponent 8 "
               "/ColorSpace /DeviceGray /Length 0 >>\nstream\n\nendstream"),
       "PDF ließ sich nicht lesen (Bild größer als 100 Millionen Bildpunkte)"},
  };
  for (const Case& c : cases) {
    // Traced by hint, because several cases share the name "beleg.pdf".
    SCOPED_TRACE(c.hint);
    const RecognizedReceipt r = recognizeForTest(c.bytes, c.name);
    EXPECT_EQ(r.source, "ohne Text");
    EXPECT_EQ(r.hints, std::vector<std::string>{c.hint});
  }
}

std::string pngHeader(std::uint32_t w, std::uint32_t h) {
  // The length 16 is passed because the literal contains zero bytes, at which a plain C string
  // would end. Width and height follow with the high byte first, so 30000 becomes 00 00 75 30.
  std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (std::uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) b += static_cast<char>(v >> s & 0xFF);
  // Eight bits per channel, RGB, then zeros also in the place of the checksum. No pixel data
  // follows, so the size can be learned from the header alone.
  return b + std::string("\x08\x02\0\0\0", 5) + std::string(4, '\0');
}

TEST(ReceiptReader, ImagesWithoutUsableText) {
  const std::string white = *encodePng(std::vector<unsigned char>(600 * 800 * 3, 255), 600, 800);
  struct Case {
    const char* name;
    std::string bytes;
    const char* hint;
  };
  // The two large images test different limits: 30000 x 100 is only 3 million pixels, fewer than
  // an A4 page at 300 dpi, and is refused for its long side, while 15000 x 15000 has 225 million.
  const std::vector<Case> cases = {
      {"riesig.png", pngHeader(30000, 100),
       "Bild zu groß für die Texterkennung, Felder bitte ausfüllen"},
      {"riesig.png", pngHeader(15000, 15000),
       "Bild zu groß für die Texterkennung, Felder bitte ausfüllen"},
      {"leer.png", white, "Im Scan kein Text erkannt, Felder bitte ausfüllen"},
      // Four bytes "%PDF" are a PDF only by their name; else an image that cannot be decoded.
      {"foto.jpg", "%PDF",
       "Scan oder Foto: Texterkennung auf diesem Gerät nicht verfügbar, Felder bitte ausfüllen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RecognizedReceipt r = recognizeForTest(c.bytes, c.name);
    EXPECT_EQ(r.source, "ohne Text");
    EXPECT_EQ(r.hints, std::vector<std::string>{c.hint});
  }
}

TEST(ReceiptReader, WithoutLanguageDataTextRecognitionIsUnavailable) {
  const std::string png = *encodePng(std::vector<unsigned char>(200 * 100 * 3, 255), 200, 100);
  const char* before = std::getenv("TESSDATA_PREFIX");
  // Copied into a string, since the pointer from getenv may no longer be valid once the variable
  // is changed.
  const std::string saved = before ? before : "";
  qputenv("TESSDATA_PREFIX", "/nonexistent/tessdata");
  const RecognizedReceipt r = recognizeForTest(png, "scan.png");
  // Restored before the check, and unset rather than set to empty if it was not there before, so
  // that later tests in this process find their language data again.
  if (before) {
    qputenv("TESSDATA_PREFIX", saved.c_str());
  } else {
    qunsetenv("TESSDATA_PREFIX");
  }
  EXPECT_EQ(r.hints, std::vector<std::string>{"Scan oder Foto: Texterkennung auf diesem Gerät "
                                              "nicht verfügbar, Felder bitte ausfüllen"});
}

TEST(ReceiptReader, AThinTextLayerLeadsToTextRecognition) {
  // 39 visible characters are a scan with a stray word; 40 are a text layer.
  const RecognizedReceipt thin = recognizeForTest(renderedPdf(std::string(39, 'X')), "a.pdf");
  // Here the page itself has to be rasterised and recognised, so this half needs working language
  // data.
  EXPECT_EQ(thin.source, "Texterkennung");
  const RecognizedReceipt full = recognizeForTest(renderedPdf(std::string(40, 'X')), "a.pdf");
  EXPECT_EQ(full.source, "PDF-Text");
}

TEST(ReceiptReader, RenderedPageSizes) {
  // Points become pixels by dpi / 72, rounded to the nearest: 595 * 300 / 72 = 2479.2 gives 2479.
  // The A3 page would be 4678 x 6617 at 400 dpi; its long side is held at 5000 and the short one
  // scaled along, 842 / 1191 * 5000 = 3534.8, so 3535.
  EXPECT_EQ(ocrPageSize(595, 842, 300), (PageSize{2479, 3508}));
  EXPECT_EQ(ocrPageSize(595, 842, 400), (PageSize{3306, 4678}));
  EXPECT_EQ(ocrPageSize(842, 1191, 400), (PageSize{3535, 5000}));
}

}  // namespace
}  // namespace korvane
