// Measurement documents on the scale of a large job. Goals: the MPEL list PDF of 5,000
// positions in 150 groups (about 200 landscape pages) at most 3 × the 5,000-position invoice
// PDF measured in the same run (counter `ratioToInvoice`), under 300 MB; a sheet PDF with 100
// photos and 5 plans under 2 s and no larger than its JPEG bytes plus 1 MB (counter
// `overJpegKB`); the MPEL check of 5,000 positions from a 100,000-line D11 file with all four
// outputs under 300 ms; the to-do list's VOB part for 300 projects among 100,000 documents
// under 50 ms.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/bench_invoice.h"
#include "core/src/measure/d11.h"
#include "core/src/measure/mpel.h"
#include "core/src/measure/pdf_measurement.h"
#include "core/src/measure/pdf_mpel.h"
#include "core/src/model/todos.h"
#include "core/src/render/pdf_invoice.h"
#include "core/src/sales/books.h"
#include "core/tests/support/d11_lines.h"
#include "core/tests/support/jpeg_samples.h"
#include "ui/shell/dashboard.h"

namespace {

using namespace korvane;

double peakRssMB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// 150 groups of 33 or 34 positions; the OZ «GGG.PPPP» as a D11 mask «111PPPP».
Project bigProject() {
  Project p;
  p.name = "Klinikum";
  p.number = "P-2025-1";
  for (int i = 0; i < 5000; ++i) {
    const int g = i * 150 / 5000 + 1;
    if (p.categories.empty() || p.categories.back().oz != fmt::format("{:03d}", g))
      p.categories.push_back({.oz = fmt::format("{:03d}", g), .label = fmt::format("Los {}", g)});
    p.positions.push_back({.oz = fmt::format("{:03d}.{:04d}", g, i % 1000 * 10 + 10),
                           .shortText = "Mauerwerk KS 17,5 cm, Position " + std::to_string(i),
                           .unit = "m²",
                           .quantity = Decimal(100 + i % 50),
                           .unitPrice = Decimal(1250 + i % 300, 2)});
  }
  return p;
}

CompanySettings firm() {
  CompanySettings c;
  c.name = "Muster Bau GmbH";
  c.street = "Hauptstraße 1";
  c.postcode = "50667";
  c.city = "Köln";
  c.vatId = "DE123456789";
  const std::string logo = testing::jpegBytes(600, 150, 0x204080);
  c.logoBase64 = base64Encode(std::string_view(logo));
  return c;
}

double seconds(const std::chrono::steady_clock::time_point& since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_MpelListPdf(benchmark::State& state) {
  const Project p = bigProject();
  OzQuantities current, previous;
  for (const ProjectPosition& pos : p.positions) {
    current.add(pos.oz, Decimal(60));
    previous.add(pos.oz, Decimal(25));
  }
  const MpelList list("Stadt Köln", current, LocalDateTime(Date{2025, 3, 1}), "3. AZ", previous, p,
                      "laut Rechnung", "3. Abschlagsrechnung AR-3");
  const CompanySettings company = firm();
  const PdfResources res = PdfResources::load();
  const Invoice inv = bench::benchInvoice(5000);
  double mpel = 0, invoice = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    bytes = mpelListPdf(list, company, res).size();
    mpel += seconds(t);
    t = std::chrono::steady_clock::now();
    InvoicePdf pdf(res);
    benchmark::DoNotOptimize(pdf.build(inv, {}, {}, true));
    invoice += seconds(t);
  }
  state.counters["ratioToInvoice"] = mpel / invoice;
  state.counters["mpelMs"] = 1000 * mpel / static_cast<double>(state.iterations());
  state.counters["pdfKB"] = static_cast<double>(bytes) / 1024.0;
  state.counters["peakRssMB"] = peakRssMB();
}
BENCHMARK(BM_MpelListPdf)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SheetPdfWithPictures(benchmark::State& state) {
  Project p = bigProject();
  MeasurementSheet sheet;
  sheet.number = "AB-100";
  sheet.title = "Bauteil C";
  sheet.measuredBy = "M. Maurer";
  SheetPictures photos, plans;
  std::size_t jpegBytes = 0;
  for (int i = 0; i < 100; ++i) {
    const std::string id = "foto-" + std::to_string(i);
    sheet.photos.push_back({.attachmentId = id, .name = id + ".jpg", .caption = "Wand"});
    photos[id] = testing::jpegBytes(1400, 1050, 0x101010u * static_cast<std::uint32_t>(i % 15), 80);
    jpegBytes += photos[id].size();
  }
  for (int i = 0; i < 5; ++i) {
    const std::string id = "plan-" + std::to_string(i);
    SheetPlan plan{.attachmentId = id, .name = id + ".pdf", .page = 1};
    for (int k = 0; k < 10; ++k)
      plan.marks.push_back({.kind = k % 2 ? PlanMarkKind::pin : PlanMarkKind::area,
                            .points = {{0.1 * k, 0.1}, {0.1 * k + 0.05, 0.2}, {0.1 * k, 0.3}},
                            .label = "M" + std::to_string(k)});
    sheet.plans.push_back(plan);
    plans[id + "#1"] = testing::jpegBytes(2600, 1840, 0xF0F0F0, 90);
    jpegBytes += plans[id + "#1"].size();
  }
  p.sheets.push_back(sheet);
  Books books;
  const SheetReport report = MeasurementSheets::sheetReport(books, p, p.sheets[0], {});
  const PdfResources res = PdfResources::load();
  std::size_t bytes = 0;
  for (auto _ : state)
    bytes = measurementSheetPdf(p, report, firm(), res, "Stadt Köln", photos, plans).size();
  state.counters["overJpegKB"] =
      (static_cast<double>(bytes) - static_cast<double>(jpegBytes)) / 1024.0;
  state.counters["peakRssMB"] = peakRssMB();
}
BENCHMARK(BM_SheetPdfWithPictures)->Unit(benchmark::kMillisecond)->Iterations(3);

// 20 lines for each of the 5,000 positions.
std::string d11Of(const Project& p) {
  std::vector<std::string> lines{testing::d11Header("23.003", "111PPPPI")};
  for (const ProjectPosition& pos : p.positions) {
    std::string oz = pos.oz.substr(0, 3) + pos.oz.substr(4);
    for (int i = 0; i < 20; ++i)
      lines.push_back(
          testing::D11Row{.oz = oz, .text = "2,5 * " + std::to_string(i + 1) + " ="}.str());
  }
  return testing::d11File(lines);
}

void BM_MpelCheckFromD11(benchmark::State& state) {
  const Project p = bigProject();
  const D11File file = D11::read(d11Of(p));
  OzQuantities checked;
  for (const ProjectPosition& pos : p.positions) checked.add(pos.oz, Decimal(500));
  const MpelSource billed{.label = "Abrechnungsmenge (aufmass.d11)", .d11 = &file};
  const MpelSource check{.label = "Geprüfte Menge (Korvane)", .quantities = checked};
  for (auto _ : state) {
    MpelReport r = Mpel::build(p.positions, billed, &check, true, nullptr, p.name);
    benchmark::DoNotOptimize(r.reportText());
    benchmark::DoNotOptimize(r.toJsonText());
    benchmark::DoNotOptimize(r.toCsv());
    benchmark::DoNotOptimize(r.toXlsx());
    if (r.rows.size() != 5000) state.SkipWithError("not every position matched");
  }
}
BENCHMARK(BM_MpelCheckFromD11)->Unit(benchmark::kMillisecond);

void BM_VobTodos(benchmark::State& state) {
  std::vector<Project> projects(300);
  std::vector<SalesDoc> docs;
  docs.reserve(100'000);
  for (std::size_t i = 0; docs.size() < 100'000; ++i) {
    SalesDoc d;
    // Ten partial invoices a project; the rest of the firm's documents belong to none.
    d.type = i < 3000 ? DocType::partialInvoice : DocType::invoice;
    if (i < 3000) d.projectId = projects[i % 300].id;
    d.number = "R-" + std::to_string(i);
    d.date = LocalDateTime(Date{2024, 1, 1}.addDays(static_cast<std::int64_t>(i % 365)));
    d.finalizedAt = d.date;
    d.status = DocStatus::open;
    DocLine l;
    l.name = "Leistung";
    l.price = 100;
    d.lines = {l};
    docs.push_back(std::move(d));
  }
  for (std::size_t k = 0; k < projects.size(); ++k)
    if (k % 2) projects[k].vob.acceptance = Date{2023, 5, 1};
  const Books books(CompanySettings{}, docs);
  const LocalDateTime now(Date{2024, 12, 1});
  for (auto _ : state) {
    ui::DashboardTodoBooks todoBooks(books);
    std::size_t n = 0;
    for (const Project& p : projects) n += todoBooks.vobDeadlines(p, books.documents(), now).size();
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_VobTodos)->Unit(benchmark::kMillisecond);

}  // namespace
