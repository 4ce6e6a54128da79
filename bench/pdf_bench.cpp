// PDF layout layer: a one-page document and a table of about 100 pages, each finished as
// PDF/A-3B. Goals: one page under 50 ms; 5,000 positions (about 100 pages) under 3 s and
// under 300 MB of memory (peak resident size is reported as a counter).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "bench/bench_invoice.h"
#include "core/src/render/giro_code.h"
#include "core/src/render/pdf_doc.h"
#include "core/src/render/pdf_invoice.h"
#include "core/src/render/pdfa.h"

namespace {

namespace pdf = korvane::pdf;

const pdf::Fonts kFonts{"/usr/share/fonts/opentype/inter/Inter-Regular.otf",
                        "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf",
                        {}};

std::string render(int positions, const std::string& icc) {
  pdf::Document doc(kFonts, {.margins = {pdf::mm(20), pdf::mm(20), pdf::mm(20), pdf::mm(25)}});
  doc.footer([](const pdf::PageInfo& p) {
    return pdf::text("Seite " + std::to_string(p.page) + " von " + std::to_string(p.pageCount),
                     {.size = 6.5, .align = pdf::Align::right});
  });
  doc.add(pdf::text("Rechnung 2024-17", {.size = 15, .bold = true}));
  pdf::Table t{
      .columns = {{.width = 56}, {}, {.width = 45}, {.width = 40}, {.width = 62}, {.width = 66}},
      .style = {.cellPadding = pdf::Insets::all(5),
                .headerPadding = pdf::Insets::all(5),
                .headerRule = 0.8,
                .rowRule = 0.3,
                .rowRuleColor = pdf::Color::rgb(0xBDBDBD)}};
  pdf::TextStyle head{.size = 8, .bold = true};
  pdf::TextStyle cell{.size = 8.5};
  pdf::TextStyle right{.size = 8.5, .align = pdf::Align::right};
  for (const char* h : {"Pos.", "Bezeichnung", "Menge", "Einheit", "Einzelpreis", "Gesamt"}) {
    t.header.push_back(pdf::text(h, head));
  }
  for (int i = 1; i <= positions; ++i) {
    // Every fifth position carries a two-line description, as real bills of quantities do.
    std::string name = "Mauerwerk KS 17,5 cm, Position " + std::to_string(i);
    if (i % 5 == 0)
      name += "\nKalksandstein, Dünnbettmörtel, einschließlich Zuschnitt und Anschlüsse";
    t.rows.push_back({pdf::text("01." + std::to_string(i), cell), pdf::text(name, cell),
                      pdf::text("12,5", right), pdf::text("m²", cell), pdf::text("48,20 €", right),
                      pdf::text("602,50 €", right)});
  }
  doc.add(pdf::table(std::move(t)));
  doc.add(pdf::qrCode(korvane::giroCodePayload({"", "Muster GmbH", "DE02120300000000202051",
                                                korvane::Decimal(602), "2024-17"}),
                      pdf::mm(24)));
  return pdf::toPdfA3b(doc.renderPdf(), {.info = {.title = "Rechnung 2024-17"}, .iccProfile = icc});
}

void BM_PdfOnePage(benchmark::State& state) {
  std::string icc = pdf::readSrgbProfile();
  for (auto _ : state) benchmark::DoNotOptimize(render(8, icc));
}
BENCHMARK(BM_PdfOnePage)->Unit(benchmark::kMillisecond);

void BM_PdfPositions(benchmark::State& state) {
  std::string icc = pdf::readSrgbProfile();
  std::size_t bytes = 0;
  for (auto _ : state) bytes = render(static_cast<int>(state.range(0)), icc).size();
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["peakRssMB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
  state.counters["pdfKB"] = static_cast<double>(bytes) / 1024.0;
}
BENCHMARK(BM_PdfPositions)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The standard layout of a whole invoice, with the Factur-X XML embedded.
void BM_InvoicePdf(benchmark::State& state) {
  auto res = korvane::PdfResources::load();
  korvane::Invoice inv = korvane::bench::benchInvoice(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    korvane::InvoicePdf pdf(res);
    benchmark::DoNotOptimize(pdf.build(inv, {}, {}, true));
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["peakRssMB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_InvoicePdf)->Arg(3)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
