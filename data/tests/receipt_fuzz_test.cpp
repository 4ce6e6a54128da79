// Mutants of sample PDFs and XMLs and of rendered receipts (flipped bytes,
// cut spans, raised /Length and /Width, PNGs claiming other sizes) through
// the whole receipt reading under the sanitizers: each gives a record. The
// seed is fixed; KORVANE_RECEIPT_MUTANTS raises the count for longer runs.

#include <gtest/gtest.h>

#include "core/src/render/pdf_doc.h"
#include "core/tests/support/mutation.h"
#include "data/src/image_tools.h"
#include "data/tests/receipt_test_app.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Nothing that reading a receipt throws is allowed.
struct NothingAllowed {};

std::string receiptPdf() {
  pdf::Document doc({"/usr/share/fonts/opentype/inter/Inter-Regular.otf",
                     "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf",
                     {}});
  for (const char* line :
       {"Baustoff Müller GmbH, Industrieweg 7, 12345 Beispielstadt",
        "Rechnungsnummer: RE-2024-0815", "Rechnungsdatum: 12.03.2024", "19 % 100,00 19,00 119,00",
        "Gesamtbetrag 119,00 EUR", "IBAN DE89 3704 0044 0532 0130 00"})
    doc.add(pdf::text(line, {.size = 11}));
  return doc.renderPdf();
}

// A small page image, so the mutants that reach text recognition stay quick.
std::string receiptPng() {
  const int w = 240, h = 120;
  std::vector<unsigned char> rgb(w * h * 3, 255);
  for (int y = 40; y < 60; ++y)
    for (int x = 20; x < 220; ++x)
      if ((x / 6) % 2 == 0) std::fill_n(&rgb[(y * w + x) * 3], 3, 0);
  return *encodePng(rgb, w, h);
}

void expectRecords(const std::string& name, const std::string& seed, const std::string& fileName,
                   std::size_t count, testing::Mutator& mutate) {
  testing::expectEveryMutantHandled<NothingAllowed>(
      "receipts/fuzz", name, seed, count, mutate,
      [&](const std::string& mutant) {
        const RecognizedReceipt r = testing::recognizeForTest(mutant, fileName);
        if (r.source.empty() || (r.source == "ohne Text" && r.hints.size() != 1))
          throw std::logic_error("kein gültiger Datensatz");
      },
      std::chrono::seconds(120));
}

TEST(ReceiptFuzzCorpus, MutantsOfSamplesAndRenderedReceiptsGiveRecords) {
  KORVANE_REQUIRE_CORPORA(corpora);
  testing::Mutator mutate({"/Length 999999999 ", "/Width 60000 /Height 60000 ", "/FlateDecode ",
                           "stream\n", "endstream\n", " obj\n", "<< ", " >>", "/EmbeddedFile ",
                           "<?xml version=\"1.0\" encoding=\"UTF-16\"?>", "&amp;", "<!DOCTYPE x>"},
                          20260101);
  const std::size_t n = testing::mutantCount("KORVANE_RECEIPT_MUTANTS", 60);
  const fs::path pdfs = corpora / "facturx" / "pdf", xmls = corpora / "facturx" / "xml";
  for (const char* f : {"EN16931_Einfach.pdf", "pdf_fx_minimum_1.pdf", "zugferd_invoice.pdf"})
    expectRecords(f, testing::fileBytes(pdfs / f), "beleg.pdf", n, mutate);
  for (const char* f : {"xml_en16931_1.xml", "xml_xrechnung_1.xml"})
    expectRecords(f, testing::fileBytes(xmls / f), "beleg.xml", n, mutate);
  expectRecords("gerendert.pdf", receiptPdf(), "beleg.pdf", n, mutate);

  // PNG headers that claim other sizes, and cut or flipped image data.
  const std::string png = receiptPng();
  testing::Mutator mutatePng({std::string("\0\0\x9c\x40", 4), std::string("\x7f\xff\xff\xff", 4),
                              std::string("\0\0\0\x01", 4)},
                             20260102);
  expectRecords("bild.png", png, "beleg.png", std::max<std::size_t>(n / 4, 10), mutatePng);
}

}  // namespace
}  // namespace korvane
