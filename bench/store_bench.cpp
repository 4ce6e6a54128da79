// Loading the repository against the engine's own open of the same file:
// 100,000 sales documents, 5,000 contacts and 20,000 expenses. The goal is a
// repository load of at most twice the engine's open; lookups by id go
// through the index and cost the same whatever the list length.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "data/src/store.h"
#include "mervask/src/io/database_factory_io.h"

namespace {

namespace mv = korvane::mervask;
using namespace korvane;

constexpr int kDocs = 100000;
constexpr int kContacts = 5000;
constexpr int kExpenses = 20000;

SalesDoc benchDoc(int i) {
  SalesDoc d;
  d.id = "doc-" + std::to_string(i);
  d.number = "RE-" + std::to_string(100000 + i);
  d.status = DocStatus::open;
  d.finalizedAt = LocalDateTime(Date::parse("2026-03-01"));
  d.date = LocalDateTime(Date::parse("2026-02-" + std::to_string(10 + i % 18)));
  d.contactId = "contact-" + std::to_string(i % kContacts);
  d.buyerName = "Kunde " + std::to_string(i % kContacts);
  d.buyerStreet = "Hauptstr. " + std::to_string(i % 200);
  d.buyerPostcode = "50667";
  d.buyerCity = "Köln";
  for (int l = 0; l < 5; ++l) {
    DocLine line;
    line.name = "Fliesenarbeiten Bad, Position " + std::to_string(l + 1);
    line.quantity = Decimal::parse("12.5");
    line.unitCode = "MTK";
    line.price = Decimal::parse(std::to_string(40 + (i + l) % 60) + ".90");
    d.lines.push_back(line);
  }
  return d;
}

const std::string& benchFile() {
  static const std::string path = [] {
    auto dir = std::filesystem::temp_directory_path() / "korvane_store_bench";
    std::filesystem::create_directories(dir);
    const std::string p = (dir / "firm.db").string();
    std::filesystem::remove(p);
    mv::DatabaseFactoryIo factory;
    auto db = factory.openDatabase(p);
    db->transaction([&](mv::MervaskTransaction& t) {
      for (int i = 0; i < kDocs; ++i)
        textStore("documents").record("doc-" + std::to_string(i)).put(t, benchDoc(i).toJson());
      for (int i = 0; i < kContacts; ++i) {
        ContactRecord c;
        c.id = "contact-" + std::to_string(i);
        c.number = std::to_string(10000 + i);
        c.name = "Kunde " + std::to_string(i);
        c.city = "Köln";
        c.debtorAccount = c.number;
        textStore("contacts").record(c.id).put(t, c.toJson());
      }
      for (int i = 0; i < kExpenses; ++i) {
        Expense e;
        e.id = "expense-" + std::to_string(i);
        e.supplierName = "Baustoffhandel " + std::to_string(i % 300);
        e.date = LocalDateTime(Date::parse("2026-01-" + std::to_string(10 + i % 18)));
        textStore("expenses").record(e.id).put(t, e.toJson());
      }
    });
    db->close();
    return p;
  }();
  return path;
}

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

}  // namespace
