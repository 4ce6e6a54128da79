// korvane-sync's own work, on SQLite and on PostgreSQL (Arg 0 and 1), the
// requests straight on the service: a push of 1,000 changes (goal < 200 ms),
// a pull page of 50 changes (goal < 20 ms), and 20 devices pushing and
// finalising side by side for at most 60 s: every change kept once, the
// numbers without gaps, the p99 of a push as a counter (goal < 500 ms).
// On SQLite alone, the push of one draft document whose record holds 20,000
// and 80,000 keys besides its own, every other one a map: four times the
// keys take about four times as long.
// PostgreSQL is the benchmark's own, with its durable default settings.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "bench/bench_postgres.h"
#include "server/src/secrets.h"
#include "server/src/service.h"
#include "server/src/sync_store.h"

namespace {

using namespace korvane;
using namespace korvane::server;

// Times the sync service by handing it requests in the same process, with no network between. A
// Firm is a fresh migrated database with one owner logged in; its call() sends every request with
// that owner's token, and pushBody makes the JSON of a push. Three benchmarks send from a single
// thread, while the load benchmark lets 20 threads share one Firm and afterwards checks the
// database for lost or doubled changes and for gaps in the numbers. The benchmark argument selects
// the engine, except for the document of many keys, where it is the number of keys.
const char* engineOf(const benchmark::State& state) {
  return state.range(0) == 1 ? "postgresql" : "sqlite";
}

// A new server database with the owner logged in.
struct Firm {
  // Declared before the service, which is built on *db, so that destruction in reverse order ends
  // the service first.
  std::unique_ptr<Db> db;
  std::unique_ptr<Service> service;
  std::string token;

  explicit Firm(const std::string& engine) {
    // The counter gives each Firm of the process its own database. The library may call a
    // benchmark function several times while it looks for an iteration count, and each call then
    // starts on an empty one.
    static int n = 0;
    const std::string name = "server-bench-" + std::to_string(++n);
    if (engine == "postgresql") {
      db = openDb(bench::benchPostgres().freshDatabase("bench_" + std::to_string(n)));
    } else {
      const auto dir = std::filesystem::temp_directory_path() / "korvane_server_bench";
      std::filesystem::create_directories(dir);
      const std::string path = (dir / (name + ".db")).string();
      // The names repeat from one run of the program to the next, so old files must go, along with
      // the side files SQLite keeps in WAL mode. Removing a file that does not exist is no error.
      for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(path + end);
      db = openSqlite(path);
    }
    migrate(*db);
    // The user must be stored before the login below, and the tables must exist before the user.
    // The flag is true here, where a row is written, and false in the transactions that only read.
    db->transaction(true, [](Tx& tx) {
      saveUser(tx, UserRow{.id = "u1",
                           .email = "chefin@example.de",
                           .name = "Chefin",
                           .role = "owner",
                           .passwordHash = hashPassword("geheim")});
    });
    service = std::make_unique<Service>(*db, SecretBox{});
    Response r = call("POST", "/api/v1/login",
                      Json{{"email", "chefin@example.de"}, {"password", "geheim"}}.dump());
    token = Json::parse(r.body).value("token", "");
  }
  // During the login the token is still empty, so that one request carries a bare "Bearer ".
  Response call(const std::string& method, const std::string& target,
                const std::string& body = "") {
    return service->handle(Request{method, target, "Bearer " + token, body, "10.0.0.1"});
  }
  // Pushes send this as baseSeq, stating that the device has seen everything up to here.
  std::int64_t last() {
    std::int64_t seq = 0;
    db->transaction(false, [&](Tx& tx) { seq = lastSeq(tx); });
    return seq;
  }
};

// `count` changed contacts of one device, each with its retry key.
std::string pushBody(const std::string& device, std::int64_t base, const std::string& prefix,
                     int count) {
  // Callers must pass a new prefix for every push, as both id and retry key come from it: device
  // "A" with prefix "r1" gives id "r1-0" and key "A/r1-0" for the first contact.
  Json changes = Json::array();
  for (int i = 0; i < count; ++i) {
    const std::string id = prefix + "-" + std::to_string(i);
    changes.push_back(Json{{"entity", "contacts"},
                           {"id", id},
                           {"data", {{"name", "Kunde " + id}, {"city", "Köln"}, {"zip", "50667"}}},
                           {"idempotencyKey", device + "/" + id}});
  }
  return Json{{"device", device}, {"baseSeq", base}, {"changes", changes}}.dump();
}

// True means the benchmark is already marked as skipped and the caller has to return at once.
// SQLite runs are never skipped.
bool skipWithoutPostgres(benchmark::State& state) {
  if (state.range(0) != 1 || !testing::ScratchPostgres::missing()) return false;
  state.SkipWithError(testing::ScratchPostgres::missing()->c_str());
  return true;
}

void BM_ServerPush1000(benchmark::State& state) {
  if (skipWithoutPostgres(state)) return;
  state.SetLabel(engineOf(state));
  Firm firm(engineOf(state));
  int round = 0;
  for (auto _ : state) {
    // Building the body and reading the last sequence number are kept out of the time. The
    // database is not reset between rounds, so each push meets a log 1,000 changes longer.
    state.PauseTiming();
    const std::string body = pushBody("A", firm.last(), "r" + std::to_string(++round), 1000);
    state.ResumeTiming();
    Response r = firm.call("POST", "/api/v1/changes", body);
    if (r.status != 200) {
      state.SkipWithError(r.body.c_str());
      // SkipWithError only marks the run as failed; leaving the loop is up to the code.
      break;
    }
  }
  state.counters["changes"] = static_cast<double>(firm.last());
}

void BM_ServerPullPage50(benchmark::State& state) {
  if (skipWithoutPostgres(state)) return;
  state.SetLabel(engineOf(state));
  Firm firm(engineOf(state));
  for (int i = 0; i < 10; ++i)
    firm.call("POST", "/api/v1/changes", pushBody("A", firm.last(), "p" + std::to_string(i), 1000));
  std::int64_t since = 0;
  for (auto _ : state) {
    Response r = firm.call("GET", "/api/v1/changes?since=" + std::to_string(since));
    // The parse of the answer lies inside the timed loop and counts towards the page's time.
    if (r.status != 200 || Json::parse(r.body)["changes"].size() != 50) {
      state.SkipWithError(r.body.substr(0, 300).c_str());
      break;
    }
    // With 10,000 changes in the log, since runs 0, 50 and so on up to 9900 and then returns to 0.
    // At least 100 changes thus always follow it, and each page is a full one of 50.
    since = (since + 50) % 9950;
  }
  state.counters["logSize"] = static_cast<double>(firm.last());
}

void BM_ServerDocumentOfManyKeys(benchmark::State& state) {
  Firm firm("sqlite");
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new id every round, so each push creates a document instead of changing the last one.
    const std::string id = "doc-" + std::to_string(++round);
    Json doc{{"id", id}, {"type", "invoice"}, {"status", "draft"}, {"date", "2025-05-10"}};
    for (std::int64_t i = 0; i < state.range(0); ++i)
      doc["x" + std::to_string(i)] = i % 2 ? Json(i) : Json::object();
    const std::string body =
        Json{{"device", "A"},
             {"baseSeq", firm.last()},
             {"changes",
              Json::array({Json{{"entity", "documents"}, {"id", id}, {"data", std::move(doc)}}})}}
            .dump();
    state.ResumeTiming();
    Response r = firm.call("POST", "/api/v1/changes", body);
    // Status 200 alone is not enough: the one change must also be reported as accepted.
    if (r.status != 200 || Json::parse(r.body)["accepted"] != 1) {
      state.SkipWithError(r.body.substr(0, 300).c_str());
      break;
    }
  }
}

// 20 devices, each round a push of 10 changes on what it last pulled and one
// finalised invoice, side by side for 60 s.
void BM_ServerLoad(benchmark::State& state) {
  if (skipWithoutPostgres(state)) return;
  state.SetLabel(engineOf(state));
  constexpr int kDevices = 20, kChanges = 10;
  for (auto _ : state) {
    state.PauseTiming();
    Firm firm(engineOf(state));
    state.ResumeTiming();
    // Checked only at the start of a round, so a round under way at the deadline still finishes
    // and the run lasts slightly longer than 60 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::mutex mutex;
    std::vector<double> pushMs;
    std::vector<std::vector<std::string>> numbers(kDevices);
    std::atomic<int> failures{0}, pushed{0};
    std::vector<std::thread> devices;
    // Each thread needs its own copy of d, because the loop moves on while the threads run.
    // Everything else is captured by reference and outlives them, as they are joined in the same
    // scope.
    for (int d = 0; d < kDevices; ++d)
      devices.emplace_back([&, d] {
        const std::string device = "D" + std::to_string(d);
        for (int round = 0; std::chrono::steady_clock::now() < deadline; ++round) {
          const std::string prefix = device + "-" + std::to_string(round);
          // Other devices may push between last() and this device's request, so baseSeq can
          // already be behind when the service reads it.
          const std::string body = pushBody(device, firm.last(), prefix, kChanges);
          const auto start = std::chrono::steady_clock::now();
          Response p = firm.call("POST", "/api/v1/changes", body);
          // Covers the push alone; making the body and the finalising request stay outside the p50
          // and p99.
          const double ms =
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count();
          const Json doc{{"_e2e", 2},         {"id", "doc-" + prefix},
                         {"type", "invoice"}, {"date", "2025-05-10"},
                         {"number", nullptr}, {"finalizedAt", nullptr},
                         {"status", "draft"}};
          Response f = firm.call(
              "POST", "/api/v1/finalize",
              Json{{"device", device}, {"doc", doc}, {"idempotencyKey", "f-" + prefix}}.dump());
          // Taken only after both requests, so the devices wait for each other here and not while
          // the service works. It guards pushMs, which all threads append to.
          std::lock_guard lock(mutex);
          // A round with either request failing adds neither its time nor its number, and the
          // failure count alone is enough to fail the benchmark at the end.
          if (p.status != 200 || Json::parse(p.body)["accepted"] != kChanges || f.status != 200) {
            ++failures;
            continue;
          }
          pushMs.push_back(ms);
          pushed += kChanges;
          numbers[d].push_back(Json::parse(f.body)["changes"][0]["data"]["number"]);
        }
      });
    for (auto& t : devices) t.join();
    state.PauseTiming();
    // Every change kept once; every number once and none left out.
    std::int64_t kept = 0, distinct = 0, docs = 0;
    // A change stored twice makes kept larger than distinct, and a lost one makes kept smaller
    // than pushed. The rows in numbers are compared with the invoices the devices got back.
    firm.db->transaction(false, [&](Tx& tx) {
      kept = tx.integer("SELECT COUNT(*) FROM changes WHERE entity = 'contacts'").value_or(0);
      distinct = tx.integer("SELECT COUNT(DISTINCT rid) FROM changes WHERE entity = 'contacts'")
                     .value_or(0);
      docs = tx.integer("SELECT COUNT(*) FROM numbers").value_or(0);
    });
    // The set drops repeats, so fewer entries than finalised invoices means a number was given out
    // twice.
    std::set<std::string> all;
    std::set<int> counted;
    Json out = Json::object();
    std::size_t finalised = 0;
    for (int d = 0; d < kDevices; ++d) {
      out["D" + std::to_string(d)] = numbers[d];
      all.insert(numbers[d].begin(), numbers[d].end());
      finalised += numbers[d].size();
    }
    const auto outDir = std::filesystem::path(KORVANE_BUILD_DIR) / "testout" / "server";
    std::filesystem::create_directories(outDir);
    std::ofstream(outDir / (std::string("numbers-load-") + engineOf(state) + ".json"))
        << out.dump(2) << "\n";
    bool gapless = all.size() == finalised && static_cast<std::int64_t>(finalised) == docs;
    // The prefix has six characters, so "RE-25-1000" yields 1000. After the first number with
    // another prefix gapless stays false and nothing more is converted. Distinct integers that
    // start at 1000 and end at 1000 + n - 1 can have no gap: with 1000, 1001 and 1003 the end
    // would have to be 1002.
    for (const std::string& n : all) {
      gapless = gapless && n.starts_with("RE-25-");
      if (gapless) counted.insert(std::stoi(n.substr(6)));
    }
    // 1000, 1001, … in order of the counter, not of the text.
    gapless =
        gapless && counted.size() == all.size() &&
        (counted.empty() || (*counted.begin() == 1000 &&
                             *counted.rbegin() == 1000 + static_cast<int>(counted.size()) - 1));
    std::sort(pushMs.begin(), pushMs.end());
    // Needs the sorted list. The rank is cut to a whole index: with 150 pushes, 0.99 gives 148.5
    // and so element 148. The upper bound keeps the index inside the list, and no pushes at all
    // give 0.
    const auto at = [&](double q) {
      return pushMs.empty()
                 ? 0.0
                 : pushMs[std::min(pushMs.size() - 1, static_cast<std::size_t>(q * pushMs.size()))];
    };
    state.counters["pushes"] = static_cast<double>(pushMs.size());
    state.counters["finalised"] = static_cast<double>(finalised);
    state.counters["p50PushMs"] = at(0.50);
    state.counters["p99PushMs"] = at(0.99);
    state.counters["changesKept"] = static_cast<double>(kept);
    state.counters["failures"] = failures.load();
    state.counters["gapless"] = gapless ? 1 : 0;
    if (failures || kept != pushed || distinct != kept || !gapless) {
      state.SkipWithError("Änderungen doppelt oder verloren, oder Nummern mit Lücke");
      break;
    }
    // Pairs with the pause before the checks, so the clock is running again when the loop ends.
    state.ResumeTiming();
  }
}

}  // namespace

// Wall-clock time, because PostgreSQL works in processes of its own and the CPU time of this
// thread would leave their share out.
BENCHMARK(BM_ServerPush1000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ServerPullPage50)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ServerDocumentOfManyKeys)
    ->Arg(20000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// One iteration holds each engine to a single run of 60 s. The results are in the counters, as the
// iteration time mostly repeats the deadline.
BENCHMARK(BM_ServerLoad)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
