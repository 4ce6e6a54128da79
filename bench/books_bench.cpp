// Open items over a firm's whole document list, and the invoice of one very
// large document.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/src/sales/books.h"

namespace {

using namespace korvane;

DocLine line(int i) {
  DocLine l;
  l.name = "Position " + std::to_string(i);
  l.oz = "0" + std::to_string(i % 5 + 1) + "." + std::to_string(i);
  l.quantity = Decimal(1000 + i % 7 * 125, 3);
  l.price = Decimal(1999 + i % 13 * 101, 2);
  l.taxKey = i % 4 ? TaxKey::standard19 : TaxKey::reduced7;
  return l;
}

// 100,000 finalised documents of five lines each; every fifth one a credit
// note or a cancellation referring to the invoice before it.
Books firmWithDocuments(std::size_t count) {
  CompanySettings company;
  company.name = "Muster Bau GmbH";
  std::vector<SalesDoc> docs;
  docs.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    SalesDoc d;
    d.id = "doc" + std::to_string(i);
    d.number = "RE-25-" + std::to_string(1000 + i);
    d.finalizedAt = d.date;
    d.status = DocStatus::open;
    if (i % 5 == 4) {
      d.type = i % 10 == 4 ? DocType::creditNote : DocType::cancellation;
      d.sourceDocId = docs.back().id;
      d.precedingNumbers = {*docs.back().number};
    }
    for (int l = 0; l < 5; ++l) d.lines.push_back(line(static_cast<int>(i) + l));
    if (i % 3 == 0) d.discounts.push_back({.scopeOz = "02", .amount = Decimal(10)});
    if (i % 7 == 0) {
      Payment p;
      p.amount = 50;
      d.payments.push_back(p);
    }
    docs.push_back(std::move(d));
  }
  return Books(company, std::move(docs));
}

void BM_OpenOfAllDocuments(benchmark::State& state) {
  Books books = firmWithDocuments(100'000);
  for (const SalesDoc& d : books.documents()) benchmark::DoNotOptimize(books.openOf(d));  // warm
  for (auto _ : state) {
    Decimal total;
    for (const SalesDoc& d : books.documents()) total += books.openOf(d);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_OpenOfAllDocuments)->Unit(benchmark::kMillisecond);

// The first run over a freshly loaded list: every invoice is built once.
void BM_OpenOfAllDocumentsCold(benchmark::State& state) {
  Books books = firmWithDocuments(100'000);
  for (auto _ : state) {
    books.editDocuments([](SalesDocs::Shared&) {});  // drops every cached figure
    Decimal total;
    for (const SalesDoc& d : books.documents()) total += books.openOf(d);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_OpenOfAllDocumentsCold)->Unit(benchmark::kMillisecond);

// The first run right after loading: a new Books over the list each time,
// so no cache of any kind is left; building and freeing it is not timed.
void BM_OpenOfAllDocumentsFreshBooks(benchmark::State& state) {
  const Books loaded = firmWithDocuments(100'000);
  for (auto _ : state) {
    auto books = std::make_unique<Books>(loaded.company, loaded.documents().copies());
    auto start = std::chrono::steady_clock::now();
    Decimal total;
    for (const SalesDoc& d : books->documents()) total += books->openOf(d);
    benchmark::DoNotOptimize(total);
    auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}
BENCHMARK(BM_OpenOfAllDocumentsFreshBooks)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same first run for the totals alone, without the credit-note index.
void BM_GrossOfAllDocumentsCold(benchmark::State& state) {
  Books books = firmWithDocuments(100'000);
  for (auto _ : state) {
    books.editDocuments([](SalesDocs::Shared&) {});
    Decimal total;
    for (const SalesDoc& d : books.documents()) total += books.grossOf(d);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_GrossOfAllDocumentsCold)->Unit(benchmark::kMillisecond);

void BM_ToInvoice5000Lines(benchmark::State& state) {
  Books books;
  SalesDoc doc;
  for (int i = 0; i < 5000; ++i) doc.lines.push_back(line(i));
  doc.discounts.push_back({.scopeOz = "02", .amount = Decimal(500)});
  doc.discounts.push_back({.percent = Decimal(3), .scopeOz = "03"});
  doc.discountPercent = 2;
  for (auto _ : state) {
    Invoice inv = books.toInvoice(doc);
    benchmark::DoNotOptimize(inv.grandTotal());
  }
}
BENCHMARK(BM_ToInvoice5000Lines)->Unit(benchmark::kMillisecond);

}  // namespace
