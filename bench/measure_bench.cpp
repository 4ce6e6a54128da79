// Measurement on the scale of a large construction job: 5,000 positions,
// 100,000 records on 300 sheets, 30 finalised partial invoices of 5,000
// lines among 100,000 documents of the firm; and a D11 file of 100,000 lines.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/src/measure/d11.h"
#include "core/src/measure/d11_export.h"
#include "core/src/measure/measurement_sheet.h"
#include "core/src/measure/position_billing.h"
#include "core/tests/support/d11_lines.h"

namespace {

using namespace korvane;

std::string ozOf(int i) {
  auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  return two(i / 1000 + 1) + "." + two(i / 100 % 10 + 1) + "." +
         std::to_string(1000 + i % 100 * 10);
}

struct Job {
  Project project;
  Books books;

  Job() {
    project.name = "Klinikum";
    for (int i = 0; i < 5000; ++i)
      project.positions.push_back({.oz = ozOf(i),
                                   .shortText = "Position " + std::to_string(i),
                                   .unit = "m²",
                                   .quantity = 100 + i % 50,
                                   .unitPrice = Decimal(1250 + i % 300, 2),
                                   .isProvisional = i % 97 == 0});
    for (int s = 0; s < 300; ++s) {
      MeasurementSheet sheet;
      sheet.number = "AB-" + std::to_string(1000 + s);
      sheet.status = s % 30 == 29 ? SheetStatus::draft : SheetStatus::released;
      project.sheets.push_back(sheet);
    }
    project.measurements.reserve(100'000);
    for (int i = 0; i < 100'000; ++i)
      project.measurements.push_back(
          {.oz = project.positions[i % 5000].oz,
           .quantity = Decimal(1000 + i % 500, 3),
           .date = LocalDateTime(Date::parse("2025-01-01").addDays(i % 300)),
           .formula = i % 3 ? "" : "2 x " + std::to_string(i % 9 + 1) + ",5",
           .sheetId = i % 50 ? std::optional(project.sheets[i % 300].id) : std::nullopt});
    for (int i = 0; i < 100'000; i += 3)  // formulas that give the quantity
      project.measurements[i].quantity = Decimal(2 * (i % 9 + 1)) + 1;

    std::vector<SalesDoc> docs;
    docs.reserve(100'000);
    for (int k = 0; k < 30; ++k) {
      SalesDoc d;
      d.type = DocType::partialInvoice;
      d.projectId = project.id;
      d.number = "AR-25-" + std::to_string(990 + k);
      d.date = LocalDateTime(Date::parse("2025-01-10").addDays(k * 9));
      d.finalizedAt = d.date;
      d.status = DocStatus::open;
      for (int i = 0; i < 5000; ++i) {
        DocLine l;
        l.oz = project.positions[i].oz;
        l.name = project.positions[i].shortText;
        l.quantity = Decimal(k + 1) * 3;
        l.price = project.positions[i].unitPrice;
        d.lines.push_back(std::move(l));
      }
      project.sheets[k * 9].docId = d.id;
      docs.push_back(std::move(d));
    }
    project.reviews.push_back({.docId = docs[20].id, .lines = {{.oz = ozOf(7), .quantity = 1}}});
    while (docs.size() < 100'000) {
      SalesDoc d;
      d.type = DocType::invoice;
      d.number = "RE-25-" + std::to_string(docs.size());
      d.finalizedAt = d.date;
      for (int i = 0; i < 5; ++i) {
        DocLine l;
        l.name = "Leistung";
        l.quantity = 2;
        l.price = 40;
        d.lines.push_back(std::move(l));
      }
      docs.push_back(std::move(d));
    }
    books = Books(CompanySettings{}, std::move(docs));
  }
};

Job& job() {
  static Job j;
  return j;
}

void BM_PositionBilling(benchmark::State& state) {
  Job& j = job();
  positionBilling(j.books, j.project,
                  j.books.documents());  // the totals cache warm, as in the program
  for (auto _ : state) {
    ProjectBillingState s = positionBilling(j.books, j.project, j.books.documents());
    benchmark::DoNotOptimize(s.open());
  }
}
BENCHMARK(BM_PositionBilling)->Unit(benchmark::kMillisecond);

// The sheet list: one report for each of the 300 sheets, with its net amount and warnings.
void BM_SheetList(benchmark::State& state) {
  Job& j = job();
  for (auto _ : state) {
    SheetReports reports(j.books, j.project, j.books.documents());
    Decimal net;
    std::size_t warnings = 0;
    for (const MeasurementSheet& s : j.project.sheets) {
      SheetReport r = reports.report(s);
      net += r.netAmount();
      warnings += r.warnings().size();
    }
    benchmark::DoNotOptimize(net);
    benchmark::DoNotOptimize(warnings);
  }
}
BENCHMARK(BM_SheetList)->Unit(benchmark::kMillisecond);

// 100,000 lines: per OZ ten groups of eight statements, each group closed by
// a "Z" subtotal, a "P" subtotal over the OZ and an auxiliary statement
// that refers to it.
std::string d11File() {
  using testing::D11Row;
  std::vector<std::string> lines{testing::d11Header()};
  for (int k = 1; lines.size() < 100'000; ++k) {
    std::string oz = "0101" + std::to_string(10000 + k).substr(1) + "0";
    for (int g = 0; g < 10; ++g) {
      std::string mark(1, static_cast<char>('A' + g));
      for (int i = 0; i < 8; ++i)
        lines.push_back(
            D11Row{.oz = oz, .group = mark, .text = "2,5 * " + std::to_string(i + 1) + " ="}.str());
      lines.push_back(D11Row{.oz = oz,
                             .group = mark,
                             .kind = "Z",
                             .fn = "  ",
                             .address = std::to_string(k) + "A" + std::to_string(g)}
                          .str());
    }
    lines.push_back(
        D11Row{.oz = oz, .kind = "P", .fn = "  ", .address = std::to_string(k) + "P0"}.str());
    lines.push_back(D11Row{
        .oz = oz, .kind = "H", .text = std::to_string(k) + "P0 - " + std::to_string(k) + "A9 ="}
                        .str());
  }
  return testing::d11File(lines);
}

void BM_D11Read(benchmark::State& state) {
  const std::string file = d11File();
  for (auto _ : state) {
    D11File f = D11::read(file);
    benchmark::DoNotOptimize(f.positions.size());
    if (!f.issues.empty()) state.SkipWithError(f.issues[0].debugText().c_str());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_D11Read)->Unit(benchmark::kMillisecond);

void BM_D11Export(benchmark::State& state) {
  Job& j = job();
  for (auto _ : state) {
    D11Export e = D11Export::build(j.project, "Klinikum");
    benchmark::DoNotOptimize(e.count);
  }
}
BENCHMARK(BM_D11Export)->Unit(benchmark::kMillisecond);

}  // namespace
