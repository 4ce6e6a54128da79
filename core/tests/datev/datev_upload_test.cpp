/*
 * Pins down how a received file becomes a mail attachment for DATEV: its kind is read from its
 * leading bytes, it is converted or passed through, given a clean name, made unique within a mail
 * and packed into batches. Most tests are tables of inputs and expected results that need nothing
 * but memory. The corpus test at the end writes real PDFs into an output directory and has
 * command-line PDF tools and EInvoiceReader confirm their structure, images, text and embedded
 * XML.
 */
#include "core/src/datev/datev_upload.h"

#include <gtest/gtest.h>

#include "core/src/base/de_format.h"
#include "core/src/einvoice/einvoice_reader.h"
#include "core/tests/support/pdf_tools.h"
#include "core/tests/support/test_images.h"

namespace korvane {
namespace {

using namespace korvane::testing;

pdf::Fonts theme() { return {kInterRegular, kInterSemiBold, {}}; }

// Most formats have a row one byte short of what is needed, next to the shortest accepted one.
// TIFF, JPEG and PNG want a byte after the bare marker: the eight signature bytes of a PNG alone
// are refused, nine are accepted. For XML, a byte order mark, line breaks and blanks may come
// before the declaration.
TEST(DatevUpload, RecognisesContentByItsFirstBytes) {
  using namespace std::string_literals;
  // Rows holding a NUL need the `s` suffix. Built from a plain literal, "II*\0x" would end at the
  // NUL and arrive as three bytes instead of five.
  struct Case {
    std::string bytes;
    bool pdf, tiff, jpeg, png, xml;
  } cases[] = {
      {"%PDF", false, false, false, false, false},
      {"%PDF-", true, false, false, false, false},
      {"II*\0"s, false, false, false, false, false},
      {"II*\0x"s, false, true, false, false, false},
      {"MM\0*x"s, false, true, false, false, false},
      {"\xFF\xD8\xFF", false, false, false, false, false},
      {"\xFF\xD8\xFF\xE0", false, false, true, false, false},
      {"\x89PNG\r\n\x1A\n", false, false, false, false, false},
      {"\x89PNG\r\n\x1A\n\0"s, false, false, false, true, false},
      {"\xEF\xBB\xBF\n\n  <?xml version=\"1.0\"?><a/>", false, false, false, false, true},
      {"Rechnung", false, false, false, false, false},
      {"", false, false, false, false, false},
  };
  // Each row runs through all five checks, so it also proves that no second check claims the same
  // bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(DatevUpload::isPdf(c.bytes), c.pdf);
    EXPECT_EQ(DatevUpload::isTiff(c.bytes), c.tiff);
    EXPECT_EQ(DatevUpload::isJpeg(c.bytes), c.jpeg);
    EXPECT_EQ(DatevUpload::isPng(c.bytes), c.png);
    EXPECT_EQ(DatevUpload::isXml(c.bytes), c.xml);
  }
}

// safeName drops the old extension, trims the ends, turns a run of blanks into one "_" and
// replaces each forbidden character by its own "_". That is why "***" keeps three underscores,
// while a stem that ends up empty falls back to "Beleg". The leading dot of ".pdf" starts no
// extension, so the whole name stays as the stem.
TEST(DatevUpload, SafeAndUniqueNames) {
  struct Case {
    const char *name, *extension, *want;
  } cases[] = {
      {"Rechnung Mai.jpeg", "pdf", "Rechnung_Mai.pdf"},
      {"", "pdf", "Beleg.pdf"},
      {"   ", "tif", "Beleg.tif"},
      {"a/b\\c:d*e?f\"g<h>i|j", "pdf", "a_b_c_d_e_f_g_h_i_j.pdf"},
      {"***", "pdf", "___.pdf"},
      {".pdf", "pdf", ".pdf.pdf"},
      {"  Scan  vom  3.4. .PNG ", "pdf", "Scan_vom_3.4._.pdf"},
      // A tab is a control character, so it stays as "_" between the blanks.
      {"Scan \t vom.jpg", "pdf", "Scan___vom.pdf"},
      {"Zeile\nzwei.pdf", "pdf", "Zeile_zwei.pdf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DatevUpload::safeName(c.name, c.extension), c.want) << c.name;
  // The stem is cut to 80 before the extension is added, so 85 letters give a name of 84
  // characters.
  EXPECT_EQ(DatevUpload::safeName(std::string(85, 'x') + ".jpg", "pdf"),
            std::string(80, 'x') + ".pdf");
  EXPECT_EQ(DatevUpload::safeName("Übergabe ÄÖÜ.jpg", "pdf"), "Übergabe_ÄÖÜ.pdf");

  // Names are compared without regard to case, but keep their own spelling. "beleg.PDF" is the
  // second of its kind and gets _2, the next "Beleg.pdf" gets _3. The number goes before the
  // extension; ".x" has none, so it goes at the end.
  EXPECT_EQ(datevUniqueNames({"Beleg.pdf", "beleg.PDF", "Beleg.pdf", "Scan", "scan", ".x", ".x"}),
            (std::vector<std::string>{"Beleg.pdf", "beleg_2.PDF", "Beleg_3.pdf", "Scan", "scan_2",
                                      ".x", ".x_2"}));
  // Two receipts named Scan.jpg in one mail.
  std::vector<std::string> scans;
  // safeName keeps no memory and returns "Scan.pdf" both times; only datevUniqueNames, which sees
  // the whole list, can tell the two apart.
  for (int i = 0; i < 2; ++i) scans.push_back(DatevUpload::safeName("Scan.jpg", "pdf"));
  EXPECT_EQ(datevUniqueNames(scans), (std::vector<std::string>{"Scan.pdf", "Scan_2.pdf"}));
}

TEST(DatevUpload, MailsByCountAndSize) {
  // The refId is the item's position in the list, so a check can tell which item landed in which
  // batch.
  auto items = [](std::initializer_list<std::size_t> sizes) {
    std::vector<DatevUploadItem> out;
    for (std::size_t s : sizes)
      out.push_back(
          {.kind = "expense", .refId = std::to_string(out.size()), .bytes = std::string(s, 'x')});
    return out;
  };
  auto shape = [](const DatevUploadBatches& b) {
    std::vector<std::size_t> out;
    for (const auto& batch : b.batches) out.push_back(batch.size());
    return out;
  };
  // The items are tiny, so only the count limit of 50 per mail can split them.
  std::vector<DatevUploadItem> many(120, DatevUploadItem{.kind = "doc", .bytes = "%PDF-1"});
  EXPECT_EQ(shape(datevUploadBatches(many)), (std::vector<std::size_t>{50, 50, 20}));

  constexpr std::size_t MiB = 1024 * 1024;
  // Two items make 12 MiB, a third would make 18 and opens a new batch.
  EXPECT_EQ(shape(datevUploadBatches(items({6 * MiB, 6 * MiB, 6 * MiB}))),
            (std::vector<std::size_t>{2, 1}));
  // The limit of 14 MiB is inclusive: the first item fills a mail exactly. One byte more goes to
  // tooLarge and into no batch, and the last item, a single byte, no longer fits beside the first.
  auto limits = datevUploadBatches(items({14 * MiB, 14 * MiB + 1, 1}));
  EXPECT_EQ(shape(limits), (std::vector<std::size_t>{1, 1}));
  ASSERT_EQ(limits.tooLarge.size(), 1u);
  EXPECT_EQ(limits.tooLarge[0].refId, "1");
  // No item moves forward to fill a gap.
  auto order = datevUploadBatches(items({10 * MiB, 5 * MiB, 4 * MiB}));
  // The 4 MiB item would fit beside the 10 MiB one, but the 5 MiB item before it has already
  // opened the second batch.
  ASSERT_EQ(shape(order), (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(order.batches[1][0].refId, "1");
  EXPECT_TRUE(DatevUploadItem{.kind = "expense"}.incoming());
  EXPECT_FALSE(DatevUploadItem{.kind = "doc"}.incoming());
}

// An empty result means the address is accepted, which includes a blank one. Outer blanks and case
// don't matter, but the part before the @ must be there, without a blank or another @, and the
// domain must end the text.
TEST(DatevUpload, CheckAddress) {
  const std::string problem = "Keine Zieladresse von DATEV Upload Mail (…@uploadmail.datev.de).";
  struct Case {
    const char* address;
    bool ok;
  } cases[] = {
      {"", true},
      {"   ", true},
      {"belege-4711@uploadmail.datev.de", true},
      {"  BELEGE-4711@UPLOADMAIL.DATEV.DE ", true},
      {"belege@example.de", false},
      {"bel ege@uploadmail.datev.de", false},
      {"@uploadmail.datev.de", false},
      {"a@b@uploadmail.datev.de", false},
      {"belege@uploadmail.datev.de.example.org", false},
  };
  for (const Case& c : cases) {
    auto got = DatevUpload::checkAddress(c.address);
    if (c.ok) {
      EXPECT_FALSE(got) << c.address;
    } else {
      // value_or turns a wrongly accepted address into a plain mismatch instead of reading an
      // empty optional.
      EXPECT_EQ(got.value_or(""), problem) << c.address;
    }
  }
}

TEST(DatevUpload, ConvertRefusesWhatDatevWouldNot) {
  const pdf::Fonts fonts = theme();
  // Cut to 40 bytes, the picture still starts like a PNG, so the refusal has to come from decoding
  // and not from the first bytes.
  std::string brokenPng = pngBytes(20, 20);
  brokenPng.resize(40);
  std::string hugePng = pngBytes(4, 4);
  // Offsets 16 and 20 are the high bytes of width and height in the PNG header, after 8 bytes of
  // signature, 4 of length and 4 of chunk type.
  hugePng[16] = hugePng[20] = '\x7F';  // claims 2 billion by 2 billion pixels
  const std::string bad[] = {
      "Hallo Welt",
      "\xFF\xD8\xFF\xE0 no jpeg",
      brokenPng,
      hugePng,
      "<html><body>Rechnung</body></html>",
      "<?xml version=\"1.0\"?><Rechnung>",
      "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"b\">]><Invoice/>",
  };
  for (const std::string& b : bad)
    EXPECT_FALSE(DatevUpload::convert("Beleg.jpg", b, fonts)) << ::testing::PrintToString(b);

  // A PDF passes through byte for byte; just its name is normalised.
  auto pdfIn = DatevUpload::convert("Rechnung 7.PDF", "%PDF-1.7 x", fonts);
  ASSERT_TRUE(pdfIn);
  EXPECT_EQ(pdfIn->first, "Rechnung_7.pdf");
  EXPECT_EQ(pdfIn->second, "%PDF-1.7 x");
  // The explicit length of 8 keeps the NUL inside the string.
  auto tiff = DatevUpload::convert("Fax.tiff", std::string("II*\0data", 8), fonts);
  ASSERT_TRUE(tiff);
  EXPECT_EQ(tiff->first, "Fax.tif");
}

// The PDFs a consultant's DATEV receives, checked by the PDF tools.
TEST(DatevUploadCorpus, PdfsOfPicturesTestPageAndEInvoices) {
  KORVANE_REQUIRE_CORPORA(corpora);
  const auto dir = testOutDir("datev");
  const pdf::Fonts fonts = theme();
  // Writes one PDF, checks it and returns its path for further tools. It uses EXPECT because
  // gtest's ASSERT macros need a function that returns void.
  auto keep = [&](const std::string& name, const std::string& bytes) {
    const auto path = dir / name;
    writeBytes(path, bytes);
    auto check = runPdfTool("qpdf --check '" + path.string() + "'");
    EXPECT_EQ(check.exitCode, 0) << name << ": " << check.output;
    EXPECT_NE(flatText(runPdfTool("pdfinfo '" + path.string() + "'").output).find("Producer: Korvane"),
              std::string::npos)
        << name;
    return path;
  };

  const std::string jpeg = jpegBytes(1200, 800);
  auto fromJpeg = DatevUpload::convert("Foto Baustelle.jpg", jpeg, fonts);
  ASSERT_TRUE(fromJpeg);
  EXPECT_EQ(fromJpeg->first, "Foto_Baustelle.pdf");
  auto jpegPdf = keep("upload_jpeg.pdf", fromJpeg->second);
  // The JPEG goes in as it is: same size, DCT-coded, scaled into the margins.
  auto images = flatText(runPdfTool("pdfimages -list '" + jpegPdf.string() + "'").output);
  EXPECT_NE(images.find("image 1200 800 rgb 3 8 jpeg"), std::string::npos) << images;
  // Finding the source bytes in one piece proves that the picture was neither recompressed nor
  // wrapped in a second filter.
  EXPECT_NE(fromJpeg->second.find(jpeg), std::string::npos);

  auto fromPng = DatevUpload::convert("Scan.png", pngBytes(300, 600, 0.5), fonts);
  ASSERT_TRUE(fromPng);
  auto pngPdf = keep("upload_png.pdf", fromPng->second);
  images = runPdfTool("pdfimages -list '" + pngPdf.string() + "'").output;
  // pdfimages lists a transparency channel as a separate "smask" image.
  EXPECT_NE(images.find("smask"), std::string::npos) << images;

  auto test = keep(
      "upload_test.pdf",
      DatevUpload::testPdf("Müller & Söhne GmbH", LocalDateTime(Date{2025, 3, 7}, 9, 5), fonts));
  expectSoundPdf(test);
  const std::string testText = flatText(pdfText(test));
  for (const char* line : {"TEST - bitte löschen", "Testbeleg aus Korvane für DATEV Upload Mail.",
                           "Firma: Müller & Söhne GmbH", "Gesendet: 07.03.2025 09:05",
                           "Kein Geschäftsvorfall, kein Betrag. Nicht buchen."})
    EXPECT_NE(testText.find(line), std::string::npos) << line << "\n" << testText;

  const auto xr = corpora / "xrechnung";
  struct Invoice {
    std::filesystem::path file;
    const char* heading;
    const char* note;
  } invoices[] = {
      {xr / "instances/business-cases/standard/01.01a-INVOICE_uncefact.xml",
       "Rechnung (E-Rechnung)", "XRechnung/ZUGFeRD (CII)"},
      {xr / "instances/business-cases/standard/01.01a-INVOICE_ubl.xml", "Rechnung (E-Rechnung)",
       "XRechnung (UBL)"},
      {xr / "en16931-examples/ubl/ubl-tc434-creditnote1.xml", "Gutschrift (E-Rechnung)",
       "XRechnung (UBL)"},
      {xr / "en16931-examples/cii/CII_example1.xml", "Rechnung (E-Rechnung)",
       "XRechnung/ZUGFeRD (CII)"},
  };
  for (const Invoice& inv : invoices) {
    SCOPED_TRACE(inv.file.filename().string());
    const std::string xml = fileBytes(inv.file);
    ASSERT_FALSE(xml.empty());
    auto got = DatevUpload::convert(inv.file.filename().string(), xml, fonts);
    ASSERT_TRUE(got);
    const std::string xmlName = DatevUpload::safeName(inv.file.filename().string(), "xml");
    EXPECT_EQ(got->first, DatevUpload::safeName(inv.file.filename().string(), "pdf"));
    auto path = keep("upload_" + inv.file.stem().string() + ".pdf", got->second);
    expectSoundPdf(path);
    auto attached = runPdfTool("pdfdetach -list '" + path.string() + "'").output;
    EXPECT_NE(attached.find(xmlName), std::string::npos) << attached;
    auto saved = dir / ("attached_" + xmlName);
    runPdfTool("pdfdetach -savefile '" + xmlName + "' -o '" + saved.string() + "' '" + path.string() +
            "'");
    // The attachment is taken out again and compared, since the listing above proves only its
    // name.
    EXPECT_EQ(fileBytes(saved), xml) << "the source travels unchanged";

    // The expected number and amounts come from the reader, so the page has to agree with what the
    // program itself reads from the same XML.
    const ReceivedInvoice read = EInvoiceReader().read(xml);
    const std::string text = flatText(pdfText(path));
    EXPECT_NE(text.find(inv.heading), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("Sichtbeleg aus der empfangenen ") + inv.note),
              std::string::npos);
    EXPECT_NE(text.find("Rechnungsnummer " + read.number), std::string::npos) << text;
    EXPECT_NE(text.find("Gesamt " + eur(read.grossTotal)), std::string::npos) << text;
    // "Zahlbetrag" must appear exactly when the amount due differs from the gross total, so this
    // one line checks both its presence and its absence.
    EXPECT_EQ(text.find("Zahlbetrag") != std::string::npos, read.payableAmount != read.grossTotal);
  }
}

}  // namespace
}  // namespace korvane
