// One sync run of a connected device: push 10 changes, pull 10 of another
// device, at 1,000 and at 100,000 documents (goal < 100 ms at 100,000, at
// most twice the time at 1,000): the pulled changes go to the named records
// and what depends on them, never through a reload of every list.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>

#include "core/tests/support/run_task.h"
#include "data/src/store.h"
#include "data/tests/support/memory_sync_server.h"
#include "mervask/src/io/database_factory_io.h"

namespace {

namespace mv = korvane::mervask;
using namespace korvane;

SalesDoc benchDraft(const std::string& id, int i) {
  SalesDoc d;
  d.id = id;
  d.type = DocType::invoice;
  d.date = LocalDateTime(Date{2025, 1, 1}.addDays(i % 300));
  d.buyerName = "Kunde " + std::to_string(i % 5000);
  DocLine line;
  line.name = "Fliesenarbeiten";
  line.quantity = 1;
  line.price = Decimal(Decimal::Int(10000 + (i * 37) % 90000), 2);
  d.lines.push_back(line);
  return d;
}

const std::string& firmFile(int documents) {
  static std::map<int, std::string> files;
  auto& path = files[documents];
  if (!path.empty()) return path;
  auto dir = std::filesystem::temp_directory_path() / "korvane_sync_bench";
  std::filesystem::create_directories(dir);
  path = (dir / ("firm-" + std::to_string(documents) + ".db")).string();
  std::filesystem::remove(path);
  mv::DatabaseFactoryIo factory;
  auto db = factory.openDatabase(path);
  CompanySettings company;
  company.name = "Muster Bau GmbH";
  Json session{{"serverUrl", "https://sync.example"},
               {"deviceId", "bench-device"},
               {"user", {{"id", "u1"}, {"email", "chefin@example.de"}, {"role", "owner"}}},
               {"lastSeq", 0}};
  db->transaction([&](mv::MervaskTransaction& t) {
    textStore("settings").record("company").put(mv::DatabaseClient(t), company.toJson());
    textStore("settings").record("sync").put(mv::DatabaseClient(t), session);
    textStore("local").record("requeue-v1").put(mv::DatabaseClient(t), Json{{"at", "x"}});
    for (int i = 0; i < documents; ++i) {
      SalesDoc d = benchDraft("doc-" + std::to_string(i), i);
      textStore("documents").record(d.id).put(mv::DatabaseClient(t), d.toJson());
    }
  });
  db->close();
  return path;
}

void BM_SyncDelta(benchmark::State& state) {
  const int documents = static_cast<int>(state.range(0));
  const std::string work = firmFile(documents) + ".work";
  std::filesystem::copy_file(firmFile(documents), work,
                             std::filesystem::copy_options::overwrite_existing);
  mv::DatabaseFactoryIo factory;
  MemoryCredentialStore secrets;
  secrets.entries["korvane.sync.token"] = "tok-u1";
  auto server = std::make_shared<testing::MemorySyncServer>();
  server->addUser("chefin@example.de", "owner");
  auto store = Store::_load(factory.openDatabase(work), {}, &secrets);
  store->apiFactory = [server](const std::string& url, std::optional<std::string> token) {
    return std::make_unique<SyncApi>(url, std::move(token), server);
  };
  store->books();
  testing::runTask(store->sync());
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++round;
    for (int i = 0; i < 10; ++i) {
      SalesDoc& d = *store->doc("doc-" + std::to_string((round * 10 + i) % documents));
      SalesDoc edited = d;
      edited.subject = "Runde " + std::to_string(round);
      store->saveDoc(edited);
      SalesDoc theirs = benchDraft("other-" + std::to_string(round) + "-" + std::to_string(i), i);
      Json change{{"seq", server->lastSeq() + 1},
                  {"entity", "documents"},
                  {"id", theirs.id},
                  {"device", "other"},
                  {"user", "kim@example.de"}};
      change["data"] = theirs.toJson();
      change["at"] = "2025-05-10T12:00:00Z";
      server->log.push_back(change);
    }
    state.ResumeTiming();
    auto notes = testing::runTask(store->sync());
    benchmark::DoNotOptimize(notes);
  }
  state.counters["documents"] = static_cast<double>(store->docs.size());
  store->close();
}
BENCHMARK(BM_SyncDelta)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
