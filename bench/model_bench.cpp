// Baseline: reading and writing the firm's documents when its data opens,
// and the document list over them. 100,000 documents of 10 lines each.
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "core/src/model/doc_query.h"
#include "core/src/model/sales_doc.h"

namespace {

using namespace korvane;

constexpr int kDocs = 100'000;

SalesDoc makeDoc(int i) {
  SalesDoc d{.type = i % 10 == 0 ? DocType::creditNote : DocType::invoice};
  d.status = i % 3 == 0 ? DocStatus::paid : DocStatus::open;
  d.number = "RE-25-" + std::to_string(1000 + i);
  d.date = LocalDateTime(Date{2025, 1 + i % 12, 1 + i % 28}, 9, 30);
  d.dueDate = d.date.addDays(14);
  d.finalizedAt = d.date;
  d.contactId = "c" + std::to_string(i % 500);
  d.buyerName = "Kunde " + std::to_string(i % 500) + " Müller GmbH";
  d.buyerStreet = "Hauptstraße " + std::to_string(i % 90);
  d.buyerPostcode = "10115";
  d.buyerCity = "Berlin";
  d.subject = "Sanierung Bad " + std::to_string(i);
  d.headText = "Vielen Dank für Ihren Auftrag.";
  for (int l = 0; l < 10; ++l)
    d.lines.push_back(DocLine{.oz = "01." + std::to_string(l + 1),
                              .name = "Fliesen verlegen " + std::to_string(l),
                              .description = "Feinsteinzeug 60x60, Dünnbett",
                              .quantity = Decimal(l + 1) * "2.5"_d,
                              .unitCode = "MTK",
                              .price = Decimal(3000 + i % 700 + l, 2),
                              .discountPercent = l % 4 == 0 ? Decimal(3) : Decimal()});
  if (i % 3 == 0) d.payments.push_back(Payment{.date = d.date.addDays(10), .amount = 100});
  return d;
}

const std::vector<SalesDoc>& docs() {
  static const std::vector<SalesDoc> all = [] {
    std::vector<SalesDoc> v;
    v.reserve(kDocs);
    for (int i = 0; i < kDocs; ++i) v.push_back(makeDoc(i));
    return v;
  }();
  return all;
}

const std::vector<Json>& maps() {
  static const std::vector<Json> all = [] {
    std::vector<Json> v;
    v.reserve(kDocs);
    for (const SalesDoc& d : docs()) v.push_back(d.toJson());
    return v;
  }();
  return all;
}

// Figures known beforehand, so the list's own work is measured, not the
// invoice model's.
class KnownFigures : public DocFigures {
 public:
  struct F {
    Decimal net, gross, open;
  };
  KnownFigures() {
    for (const SalesDoc& d : docs()) {
      Decimal net = Decimal(d.lines.size()) * Decimal(d.id.size());
      byDoc_[&d] = F{net, net * "1.19"_d, d.status == DocStatus::paid ? Decimal() : net};
    }
  }
  Decimal netOf(const SalesDoc& d) const override { return byDoc_.at(&d).net; }
  Decimal grossOf(const SalesDoc& d) const override { return byDoc_.at(&d).gross; }
  Decimal openOf(const SalesDoc& d) const override { return byDoc_.at(&d).open; }
  bool isOverdue(const SalesDoc& d, const LocalDateTime& now) const override {
    return openOf(d) > 0 && d.dueDate && d.dueDate->date() < now.date();
  }

 private:
  std::unordered_map<const SalesDoc*, F> byDoc_;
};

const KnownFigures& figures() {
  static const KnownFigures f;
  return f;
}

void BM_SalesDocFromJson(benchmark::State& state) {
  const auto& in = maps();
  for (auto _ : state)
    for (const Json& j : in) benchmark::DoNotOptimize(SalesDoc::fromJson(j));
  state.SetItemsProcessed(state.iterations() * kDocs);
}
BENCHMARK(BM_SalesDocFromJson)->Unit(benchmark::kMillisecond);

void BM_SalesDocToJson(benchmark::State& state) {
  const auto& in = docs();
  for (auto _ : state)
    for (const SalesDoc& d : in) benchmark::DoNotOptimize(d.toJson());
  state.SetItemsProcessed(state.iterations() * kDocs);
}
BENCHMARK(BM_SalesDocToJson)->Unit(benchmark::kMillisecond);

void runQuery(benchmark::State& state, const DocQuery& q) {
  const auto& all = docs();
  const auto& books = figures();
  LocalDateTime today(Date{2025, 12, 1});
  std::size_t n = 0;
  for (auto _ : state) {
    DocList out = q.apply(books, all, today);
    n = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["found"] = static_cast<double>(n);
  state.SetItemsProcessed(state.iterations() * kDocs);
}

const DocQuery kInvoices{.types = {DocType::invoice, DocType::creditNote}};

void BM_DocQueryFilter(benchmark::State& state) {
  DocQuery q = kInvoices;
  q.status = DocStatusFilter::overdue;
  q.dateFrom = LocalDateTime(Date{2025, 3, 1});
  q.minAmount = 100;
  runQuery(state, q);
}
BENCHMARK(BM_DocQueryFilter)->Unit(benchmark::kMillisecond);

// A keystroke in the list's search field: the list keeps its search texts
// from the keystrokes before.
void BM_DocQuerySearchText(benchmark::State& state) {
  DocQuery q = kInvoices;
  q.text = "müller fliesen 9";
  const auto& all = docs();
  const auto& books = figures();
  LocalDateTime today(Date{2025, 12, 1});
  DocSearchTexts texts;
  q.apply(books, all, today, texts);
  std::size_t n = 0;
  for (auto _ : state) {
    DocList out = q.apply(books, all, today, texts);
    n = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["found"] = static_cast<double>(n);
  state.SetItemsProcessed(state.iterations() * kDocs);
}
BENCHMARK(BM_DocQuerySearchText)->Unit(benchmark::kMillisecond);

// The first search of a list, which folds every document once.
void BM_DocQuerySearchTextFirst(benchmark::State& state) {
  DocQuery q = kInvoices;
  q.text = "müller fliesen 9";
  runQuery(state, q);
}
BENCHMARK(BM_DocQuerySearchTextFirst)->Unit(benchmark::kMillisecond);

void BM_DocQuerySortByAmount(benchmark::State& state) {
  DocQuery q = kInvoices;
  q.sort = DocSort::amountDesc;
  runQuery(state, q);
}
BENCHMARK(BM_DocQuerySortByAmount)->Unit(benchmark::kMillisecond);

}  // namespace
