// Receipt reading. Goals: text recognition of one A4 page at 300 dpi within
// 1.2 times the tesseract program on the same file (same OMP_THREAD_LIMIT);
// a 20-page PDF with a text layer under 150 ms; the same pages scanned
// within 3.5 times the one-page figure (three pages are read).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/src/render/pdf_doc.h"
#include "data/src/plan_render_io.h"
#include "data/src/receipt_ocr_io.h"
#include "data/src/receipt_reader.h"

namespace korvane {
namespace {

// Builds the same German invoice page as a PDF with text and as a PDF of page images, then times
// how the reading code handles both. The text PDF is the root of all inputs: pagePng renders its
// single page to a PNG, which feeds the plain recognition, the tesseract run and the scanned PDF.
// Inputs are made ahead of each timed loop, so the figures hold only the reading.
const pdf::Fonts kFonts{"/usr/share/fonts/opentype/inter/Inter-Regular.otf",
                        "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf",
                        {}};

// An empty string in the list becomes a spacer of height 8, because *line is then the terminating
// zero.
void addInvoicePage(pdf::Document& doc) {
  for (const char* line :
       {"Dachdeckerei Beispiel GmbH · Hauptstraße 5 · 12345 Beispielstadt", "",
        "Muster Haustechnik GmbH", "Ringstraße 1", "54321 Musterdorf", "", "Rechnung",
        "Rechnungsnummer: RE-2024-0815", "Rechnungsdatum: 12.03.2024", "",
        "Dacharbeiten am Objekt Lindenweg 4, Ziegel abnehmen, Lattung erneuern, neu eindecken",
        "19 %       1.000,00     190,00      1.190,00",
        "7 %        100,00       7,00        107,00", "Gesamtbetrag 1.297,00 EUR",
        "Zahlbar innerhalb von 14 Tagen ohne Abzug.",
        "IBAN DE89 3704 0044 0532 0130 00   BIC COBADEFFXXX"})
    doc.add(*line ? pdf::text(line, {.size = 11}) : pdf::spacer(8));
}

std::string textPdf(int pages) {
  pdf::Document doc(kFonts);
  for (int i = 0; i < pages; ++i) {
    if (i > 0) doc.add(pdf::pageBreak());
    addInvoicePage(doc);
  }
  return doc.renderPdf();
}

// Rendered on the first call and kept for the whole run, so the benchmarks that use it work on
// identical bytes.
const std::string& pagePng() {
  static const std::string png = renderPdfPage(textPdf(1), 1, 300, 5000)->png;
  return png;
}

// Margins of zero and keepAspect = false let the picture cover the whole A4 page. It is decoded
// once and shared by all pages.
std::string scannedPdf(int pages) {
  pdf::Document doc(kFonts, {.margins = pdf::Insets::all(0)});
  const pdf::ImagePtr img = pdf::Image::decode(pagePng());
  for (int i = 0; i < pages; ++i) {
    if (i > 0) doc.add(pdf::pageBreak());
    doc.add(
        pdf::image(img, {.width = pdf::kA4Width, .height = pdf::kA4Height, .keepAspect = false}));
  }
  return doc.renderPdf();
}

void BM_OcrTextA4Page(benchmark::State& state) {
  const std::string& png = pagePng();
  for (auto _ : state) benchmark::DoNotOptimize(ocrText(png));
}
BENCHMARK(BM_OcrTextA4Page)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reference: the tesseract program on the same page, German.
void BM_TesseractProgramA4Page(benchmark::State& state) {
  const auto file = std::filesystem::temp_directory_path() / "korvane-bench-seite.png";
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before tesseract opens it.
  std::ofstream(file, std::ios::binary) << pagePng();
  const std::string command = "tesseract '" + file.string() + "' - -l deu >/dev/null 2>&1";
  // Each iteration starts a new process, so program start and loading of the language data count
  // too.
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("tesseract fehlt");
  }
  std::filesystem::remove(file);
}
BENCHMARK(BM_TesseractProgramA4Page)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReceiptTextPdf20Pages(benchmark::State& state) {
  const std::string pdf = textPdf(20);
  for (auto _ : state) benchmark::DoNotOptimize(readReceipt(pdf, "rechnung.pdf", {}));
}
BENCHMARK(BM_ReceiptTextPdf20Pages)->Unit(benchmark::kMillisecond);

void BM_ReceiptScannedPdf20Pages(benchmark::State& state) {
  const std::string pdf = scannedPdf(20);
  for (auto _ : state) benchmark::DoNotOptimize(readReceipt(pdf, "scan.pdf", {}));
}
BENCHMARK(BM_ReceiptScannedPdf20Pages)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace korvane
