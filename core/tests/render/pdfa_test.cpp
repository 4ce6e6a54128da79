#include "core/src/render/pdfa.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "core/src/render/pdf_doc.h"
#include "core/tests/support/pdf_tools.h"

namespace korvane::pdf {
namespace {

using korvane::testing::keepPdf;
using korvane::testing::readBytes;
using korvane::testing::runPdfTool;
using korvane::testing::testOutDir;

std::string samplePdf(bool withImage) {
  Document doc({korvane::testing::kInterRegular, korvane::testing::kInterSemiBold, {}});
  doc.add(text("Rechnung 2024-17", {.size = 15, .bold = true}));
  doc.add(text("Müller & Söhne <GmbH> · Straße 1"));
  if (withImage) {
    // A smoothed image: cairo marks it /Interpolate true, which PDF/A forbids.
    doc.add(custom(40, [](Canvas& c, double x, double y, double) {
      cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4);
      cairo_t* cr = c.cairo();
      cairo_save(cr);
      cairo_translate(cr, x, y);
      cairo_scale(cr, 10, 10);
      cairo_set_source_surface(cr, img, 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
      cairo_paint(cr);
      cairo_restore(cr);
      cairo_surface_destroy(img);
    }));
  }
  return doc.renderPdf();
}

PdfaOptions options() {
  return {.info = {.title = "Rechnung 2024-17",
                   .author = "Muster & Co. GmbH",
                   .subject = "Rechnung 2024-17",
                   .created = LocalDateTime(Date{2024, 3, 5})},
          .iccProfile = readSrgbProfile()};
}

TEST(Pdfa, WritesPdfA3bMetadataAndOutputIntentWithoutAttachment) {
  std::string raw = samplePdf(true);
  ASSERT_NE(raw.find("/Interpolate true"), std::string::npos);  // what cairo wrote
  std::string out = toPdfA3b(raw, options());
  auto pdf = keepPdf("pdfa_without_attachment", out);
  auto check = runPdfTool("qpdf --check '" + pdf.string() + "'");
  EXPECT_EQ(check.exitCode, 0) << check.output;

  std::string meta = runPdfTool("pdfinfo -meta '" + pdf.string() + "'").output;
  EXPECT_NE(meta.find("<pdfaid:part>3</pdfaid:part>"), std::string::npos) << meta;
  EXPECT_NE(meta.find("<pdfaid:conformance>B</pdfaid:conformance>"), std::string::npos);
  EXPECT_NE(meta.find("<xmp:CreateDate>2024-03-05T00:00:00</xmp:CreateDate>"), std::string::npos);
  EXPECT_NE(meta.find("Muster &amp; Co. GmbH"), std::string::npos);
  EXPECT_EQ(meta.find("factur-x"), std::string::npos);

  std::string info = runPdfTool("pdfinfo '" + pdf.string() + "'").output;
  EXPECT_NE(info.find("Title:           Rechnung 2024-17"), std::string::npos) << info;
  EXPECT_NE(info.find("Author:          Muster & Co. GmbH"), std::string::npos);
  EXPECT_NE(info.find("Producer:        Korvane"), std::string::npos);
  EXPECT_NE(info.find("PDF version:     1.7"), std::string::npos);

  std::string qdf = runPdfTool("qpdf --qdf --object-streams=disable '" + pdf.string() + "' -").output;
  EXPECT_NE(qdf.find("/OutputIntents"), std::string::npos);
  EXPECT_NE(qdf.find("/GTS_PDFA1"), std::string::npos);
  EXPECT_NE(qdf.find("/DestOutputProfile"), std::string::npos);
  EXPECT_EQ(qdf.find("/Interpolate"), std::string::npos);
  EXPECT_EQ(runPdfTool("pdfdetach -list '" + pdf.string() + "'").output, "0 embedded files\n");
  // The XMP stays uncompressed, as PDF/A readers expect to find it.
  EXPECT_NE(out.find("<pdfaid:part>3</pdfaid:part>"), std::string::npos);
  // Same input, same bytes.
  EXPECT_EQ(out, toPdfA3b(raw, options()));
}

TEST(Pdfa, RefusesBrokenInputAndMissingProfile) {
  EXPECT_THROW(toPdfA3b("kein PDF", options()), StateError);
  PdfaOptions o = options();
  o.iccProfile.clear();
  EXPECT_THROW(toPdfA3b(samplePdf(false), o), StateError);
  EXPECT_THROW(readSrgbProfile("/nicht/vorhanden.icc"), StateError);
}

TEST(PdfaCorpus, EmbedsFacturXAsAlternativeAndTheXmlSurvivesUnchanged) {
  KORVANE_REQUIRE_CORPORA(corpora);
  auto cii = corpora / "xrechnung/en16931-examples/cii/CII_example2.xml";
  std::string xml = readBytes(cii);
  ASSERT_FALSE(xml.empty());
  PdfaOptions o = options();
  o.files.push_back({.name = "factur-x.xml",
                     .mimeType = "text/xml",
                     .description = "Factur-X/ZUGFeRD-Rechnung",
                     .data = xml});
  o.facturX = FacturXInfo{};
  auto pdf = keepPdf("pdfa_with_facturx", toPdfA3b(samplePdf(false), o));
  auto check = runPdfTool("qpdf --check '" + pdf.string() + "'");
  EXPECT_EQ(check.exitCode, 0) << check.output;

  std::string list = runPdfTool("pdfdetach -list '" + pdf.string() + "'").output;
  EXPECT_NE(list.find("1 embedded files"), std::string::npos) << list;
  EXPECT_NE(list.find("1: factur-x.xml"), std::string::npos) << list;
  auto extracted = testOutDir("pdf") / "pdfa_with_facturx.extracted.xml";
  runPdfTool("pdfdetach -save 1 -o '" + extracted.string() + "' '" + pdf.string() + "'");
  EXPECT_EQ(readBytes(extracted), xml);
  auto xsd = corpora /
             "xrechnung/schemas/cii-d16b/uncoupled/uncefact/data/standard/"
             "CrossIndustryInvoice_100pD16B.xsd";
  auto valid =
      runPdfTool("xmllint --noout --schema '" + xsd.string() + "' '" + extracted.string() + "'");
  EXPECT_EQ(valid.exitCode, 0) << valid.output;

  std::string qdf = runPdfTool("qpdf --qdf --object-streams=disable '" + pdf.string() + "' -").output;
  EXPECT_NE(qdf.find("/AFRelationship /Alternative"), std::string::npos);
  EXPECT_NE(qdf.find("/AF ["), std::string::npos);
  EXPECT_NE(qdf.find("/Subtype /text#2fxml"), std::string::npos);
  EXPECT_NE(qdf.find("/EmbeddedFiles"), std::string::npos);

  std::string meta = runPdfTool("pdfinfo -meta '" + pdf.string() + "'").output;
  for (const char* s :
       {"<fx:DocumentType>INVOICE</fx:DocumentType>",
        "<fx:DocumentFileName>factur-x.xml</fx:DocumentFileName>", "<fx:Version>1.0</fx:Version>",
        "<fx:ConformanceLevel>EN 16931</fx:ConformanceLevel>",
        "<pdfaSchema:schema>Invoice PDFA Extension Schema</pdfaSchema:schema>",
        "urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#",
        "<pdfaSchema:prefix>fx</pdfaSchema:prefix>"}) {
    EXPECT_NE(meta.find(s), std::string::npos) << s;
  }
  // Well-formed XML, and the extension declares the properties a published Factur-X file uses.
  auto xmp = testOutDir("pdf") / "pdfa_with_facturx.xmp";
  korvane::testing::writeBytes(xmp, meta);
  EXPECT_EQ(runPdfTool("xmllint --noout '" + xmp.string() + "'").exitCode, 0);
  std::string reference =
      runPdfTool("pdfinfo -meta '" + (corpora / "facturx/pdf/EN16931_Einfach.pdf").string() + "'")
          .output;
  for (const char* name : {"DocumentFileName", "DocumentType", "Version", "ConformanceLevel"}) {
    std::string tag = std::string("<pdfaProperty:name>") + name + "</pdfaProperty:name>";
    EXPECT_NE(reference.find(tag), std::string::npos) << tag;
    EXPECT_NE(meta.find(tag), std::string::npos) << tag;
  }
}

}  // namespace
}  // namespace korvane::pdf
