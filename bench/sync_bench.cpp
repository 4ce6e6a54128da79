// One sync run of a connected device: push 10 changes, pull 10 of another
// device, at 1,000 and at 100,000 documents (goal < 100 ms at 100,000, at
// most twice the time at 1,000): the pulled changes go to the named records
// and what depends on them, never through a reload of every list.
// The first upload of a whole firm over HTTPS, plain and sealed (goal < 60 s
// sealed), in batches of at most 2,000 changes or 8 MB.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QSslCertificate>
#include <filesystem>
#include <map>
#include <string>

#include "bench/firm_records.h"
#include "core/tests/support/run_task.h"
#include "data/src/store.h"
#include "data/src/sync_http_io.h"
#include "data/tests/support/memory_sync_server.h"
#include "data/tests/support/sync_test_server.h"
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

// The owner's login at the server, its token in the credential store.
Json ownerSession(const std::string& url = "https://sync.example") {
  return Json{{"serverUrl", url},
              {"deviceId", "bench-device"},
              {"user", {{"id", "u1"}, {"email", "chefin@example.de"}, {"role", "owner"}}},
              {"lastSeq", 0}};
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
  db->transaction([&](mv::MervaskTransaction& t) {
    textStore("settings").record("company").put(mv::DatabaseClient(t), company.toJson());
    textStore("settings").record("sync").put(mv::DatabaseClient(t), ownerSession());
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

// The whole process: the test server's log of everything received counts too.
double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Arg 0 plain, 1 sealed: the owner connects to an empty server (sealed: sets
// up the encryption there) and uploads 100,000 documents, 5,000 contacts and
// 20,000 expenses.
void BM_SyncFirstUpload(benchmark::State& state) {
  const bool sealed = state.range(0) == 1;
  const std::string work = bench::benchFile() + ".upload";
  testing::ensureQtApp();
  const testing::TestCertificate certificate = testing::makeTestCertificate();
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file(bench::benchFile(), work,
                               std::filesystem::copy_options::overwrite_existing);
    testing::SyncTestServer server(certificate);
    server.rules().addUser("chefin@example.de", "owner");
    auto https = std::make_shared<QtHttpExchange>();
    https->trustForTests(
        QSslCertificate::fromData(QByteArray::fromStdString(certificate.certPem), QSsl::Pem));
    mv::DatabaseFactoryIo factory;
    MemoryCredentialStore secrets;
    auto db = factory.openDatabase(work);
    if (sealed) {
      // Already connected, as after the plain log was archived on the server.
      secrets.entries["korvane.sync.token"] = "tok-u1";
      textStore("settings").record("sync").put(mv::DatabaseClient(*db), ownerSession(server.url()));
      textStore("local").record("requeue-v1").put(mv::DatabaseClient(*db), Json{{"at", "x"}});
    }
    auto store = Store::_load(db, {}, &secrets);
    store->apiFactory = [https](const std::string& url, std::optional<std::string> token) {
      return std::make_unique<SyncApi>(url, std::move(token), https);
    };
    state.ResumeTiming();
    if (sealed)
      testing::runTask(store->enableE2e());
    else
      testing::runTask(store->connect(server.url(), "chefin@example.de", "geheim", {}));
    state.PauseTiming();
    const std::int64_t pending = store->pendingChanges();
    state.counters["requests"] = static_cast<double>(server.rules().requests.size());
    state.counters["largestBodyMB"] =
        static_cast<double>(server.rules().largestBody) / (1024.0 * 1024.0);
    state.counters["changes"] = static_cast<double>(server.rules().log.size());
    const std::optional<std::string> failure =
        store->syncError ? store->syncError
        : pending        ? std::optional<std::string>(std::to_string(pending) + " offen")
                         : std::nullopt;
    store->close();
    if (failure) {
      state.SkipWithError(failure->c_str());
      break;
    }
    state.ResumeTiming();
  }
  state.counters["peakMB"] = peakMegabytes();
  std::filesystem::remove(work);
}
BENCHMARK(BM_SyncFirstUpload)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK(BM_SyncDelta)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
