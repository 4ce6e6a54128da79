// Loading the repository against the engine's own open of the same file:
// 100,000 sales documents, 5,000 contacts and 20,000 expenses. The goal is a
// repository load of at most twice the engine's open; lookups by id go
// through the index and cost the same whatever the list length. Audit
// entries and attachments of one record come from an index as well: 300,000
// entries over 100,000 records and 10,000 attachments over 2,000 documents.
// The repository's ledger is built over the same firm.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/firm_records.h"
#include "core/src/base/base64.h"
#include "data/src/store.h"
#include "mervask/src/io/database_factory_io.h"

namespace {

namespace mv = korvane::mervask;
using namespace korvane;

using bench::benchDoc;
using bench::benchFile;
using bench::freshBenchPath;
using bench::kContacts;
using bench::kDocs;
using bench::kExpenses;

void BM_EngineOpen(benchmark::State& state) {
  const auto& path = benchFile();
  for (auto _ : state) {
    mv::DatabaseFactoryIo factory;
    auto db = factory.openDatabase(path);
    benchmark::DoNotOptimize(db.get());
    db->close();
  }
}
BENCHMARK(BM_EngineOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StoreOpen(benchmark::State& state) {
  const auto& path = benchFile();
  for (auto _ : state) {
    mv::DatabaseFactoryIo factory;
    auto store = Store::_load(factory.openDatabase(path));
    benchmark::DoNotOptimize(store->docs.size());
    store->close();
  }
}
BENCHMARK(BM_StoreOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LookupById(benchmark::State& state) {
  mv::DatabaseFactoryIo factory;
  auto store = Store::_load(factory.openDatabase(benchFile()));
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(store->doc("doc-" + std::to_string(i)));
    i = (i + 7919) % kDocs;
  }
  store->close();
}
BENCHMARK(BM_LookupById);

// The kept ledger's first build over every record of the firm (goal < 1.5 s),
// and one changed expense re-posted on the next query.
void BM_StoreLedgerFirstBuild(benchmark::State& state) {
  mv::DatabaseFactoryIo factory;
  auto store = Store::_load(factory.openDatabase(benchFile()));
  for (auto _ : state) {
    state.PauseTiming();
    store->_readAll();  // drops the ledger; the load is BM_StoreOpen's
    state.ResumeTiming();
    benchmark::DoNotOptimize(store->ledger().postingCount());
  }
  state.counters["postings"] = static_cast<double>(store->ledger().postingCount());
  store->close();
}
BENCHMARK(BM_StoreLedgerFirstBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StoreLedgerOneExpenseChanged(benchmark::State& state) {
  mv::DatabaseFactoryIo factory;
  auto store = Store::_load(factory.openDatabase(benchFile()));
  (void)store->ledger();
  Expense& e = *store->expenses.find("expense-100");
  int i = 0;
  for (auto _ : state) {
    e.lines = {ExpenseLine{.net = Decimal(100 + ++i % 50), .taxRate = 19}};
    store->saveExpense(e);
    benchmark::DoNotOptimize(store->ledger().postingCount());
  }
  store->close();
}
BENCHMARK(BM_StoreLedgerOneExpenseChanged)->Unit(benchmark::kMillisecond);

constexpr int kAuditEntries = 300000;
constexpr int kAttachments = 10000;
constexpr int kAttachmentOwners = 2000;

const std::string& lookupFile() {
  static const std::string path = [] {
    const std::string p = freshBenchPath("lookups.db");
    mv::DatabaseFactoryIo factory;
    auto db = factory.openDatabase(p);
    const std::string bytes = base64Encode(std::string(1024, 'x'));
    db->transaction([&](mv::MervaskTransaction& t) {
      for (int i = 0; i < kAuditEntries; ++i) {
        AuditEntry e{.entity = "document",
                     .entityId = "doc-" + std::to_string(i % kDocs),
                     .action = "geändert",
                     .detail = "Rechnung RE-" + std::to_string(100000 + i % kDocs)};
        auditStore().add(mv::DatabaseClient(t), e.toJson());
      }
      for (int i = 0; i < kAttachments; ++i) {
        Attachment a{.owner = "doc",
                     .ownerId = "doc-" + std::to_string(i % kAttachmentOwners),
                     .name = "Aufmass-" + std::to_string(i) + ".pdf",
                     .mime = "application/pdf",
                     .size = 1024};
        Json record = a.toJson();
        record["data"] = bytes;
        textStore("files").record("att-" + a.id).put(mv::DatabaseClient(t), record);
      }
    });
    db->close();
    return p;
  }();
  return path;
}

// The first lookup right after the load: the index is built on a worker
// beside the load.
void BM_AuditForFirstCall(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    mv::DatabaseFactoryIo factory;
    auto store = Store::_load(factory.openDatabase(lookupFile()));
    state.ResumeTiming();
    benchmark::DoNotOptimize(store->auditFor("doc-1"));
    state.PauseTiming();
    store->close();
    store.reset();  // the teardown of the database is no part of the lookup
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AuditForFirstCall)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AuditFor(benchmark::State& state) {
  mv::DatabaseFactoryIo factory;
  auto store = Store::_load(factory.openDatabase(lookupFile()));
  store->auditFor("doc-0");
  int i = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    auto entries = store->auditFor("doc-" + std::to_string(i));
    found = entries.size();
    benchmark::DoNotOptimize(entries);
    i = (i + 7919) % kDocs;
  }
  state.counters["found"] = static_cast<double>(found);
  store->close();
}
BENCHMARK(BM_AuditFor)->Unit(benchmark::kMicrosecond);

void BM_Attachments(benchmark::State& state) {
  mv::DatabaseFactoryIo factory;
  auto store = Store::_load(factory.openDatabase(lookupFile()));
  store->attachments("doc", "doc-0");
  int i = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    auto list = store->attachments("doc", "doc-" + std::to_string(i));
    found = list.size();
    benchmark::DoNotOptimize(list);
    i = (i + 997) % kAttachmentOwners;
  }
  state.counters["found"] = static_cast<double>(found);
  store->close();
}
BENCHMARK(BM_Attachments)->Unit(benchmark::kMicrosecond);

}  // namespace
