// The local API over the store benchmark's firm (100,000 documents): 1,000
// GET belege over one keep-alive connection, plain and with a two-word
// search (goals: p99 under 20 ms, and under 40 ms with the search), and the
// token comparison with the first or the last of 32 characters differing,
// whose times must lie within 5 % of each other. Under load: 200 keep-alive
// clients for 60 s, half of them creating contacts and quotes: every client is served
// and every acknowledged contact is in the firm exactly once afterwards
// (read again from its file); answers per second, p50 and p99 are printed.
// Under 300 connections that trickle a request head one byte a second: a
// client with a whole request is answered within 2 s (the slowest of ten).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <vector>

#include "api/src/local_api.h"
#include "api/test_server/load_clients.h"
#include "api/test_server/slow_heads.h"
#include "api/test_server/test_firm.h"
#include "bench/firm_records.h"
#include "data/src/store.h"
#include "mervask/src/io/database_factory_io.h"

namespace {

using namespace korvane;
namespace http = boost::beast::http;

constexpr const char* kToken = "BenchToken_0123456789abcdefghijk";

void app() {
  static int argc = 1;
  static char name[] = "korvane_bench";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance()) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  new QApplication(argc, argv);  // widgets: the dashboard's charts need them
}

struct Served {
  std::unique_ptr<Store> store;
  std::unique_ptr<api::LocalApi> api;
};

Served& served() {
  static Served s = [] {
    app();
    mervask::DatabaseFactoryIo factory;
    Served out;
    out.store = Store::_load(factory.openDatabase(bench::benchFile()));
    out.store->ui.apiToken = kToken;
    out.store->ui.apiEnabled = true;
    out.store->ui.apiPort = 0;
    out.api = std::make_unique<api::LocalApi>(
        *out.store, std::filesystem::temp_directory_path() / "korvane_api_bench");
    out.api->apply();
    return out;
  }();
  return s;
}

// Milliseconds of each of `count` requests on one connection, sent from a
// thread while this one runs the event loop.
std::vector<double> timedRequests(const std::string& target, int count) {
  const int port = *served().api->port();
  auto work = std::async(std::launch::async, [&] {
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)});
    boost::beast::flat_buffer buffer;
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
      const auto start = std::chrono::steady_clock::now();
      http::request<http::empty_body> req(http::verb::get, target, 11);
      req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
      req.set(http::field::authorization, std::string("Bearer ") + kToken);
      http::write(socket, req);
      http::response<http::string_body> res;
      http::read(socket, buffer, res);
      if (res.result_int() != 200) throw std::runtime_error("Antwort " + res.body());
      ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
    }
    return ms;
  });
  while (work.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  return work.get();
}

void report(benchmark::State& state, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  double total = 0;
  for (double m : ms) total += m;
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
  state.counters["requests_per_s"] = 1000.0 * static_cast<double>(ms.size()) / total;
}

void BM_ApiListDocuments(benchmark::State& state) {
  served();
  for (auto _ : state) report(state, timedRequests("/api/v1/belege", 1000));
}
BENCHMARK(BM_ApiListDocuments)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ApiSearchDocuments(benchmark::State& state) {
  served();
  for (auto _ : state) report(state, timedRequests("/api/v1/belege?suche=kunde%2012", 1000));
}
BENCHMARK(BM_ApiSearchDocuments)->Iterations(1)->Unit(benchmark::kMillisecond);

// The test firm in `dir` (its file kept between runs), its API serving on a free port.
struct ServedFirm {
  mervask::DatabaseFactoryIo factory;
  std::unique_ptr<Store> store;
  std::unique_ptr<api::LocalApi> api;
  explicit ServedFirm(const std::filesystem::path& dir)
      : store(Store::_load(factory.openDatabase((dir / "korvane.db").string()))) {
    testing::TestFirm::create(*store);
    store->ui.apiToken = kToken;
    store->ui.apiEnabled = true;
    store->ui.apiPort = 0;
    api = std::make_unique<api::LocalApi>(*store, dir / "info");
    api->apply();
  }
  ~ServedFirm() {
    api->stop();
    store->close();
  }
};

void BM_ApiLoad(benchmark::State& state) {
  app();
  const auto dir = std::filesystem::temp_directory_path() / "korvane_api_load";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "korvane.db").string();
  for (auto _ : state) {
    testing::LoadFigures figures;
    {
      ServedFirm firm(dir);
      figures = testing::runLoad(*firm.api->port(), kToken, static_cast<int>(state.range(0)),
                                 std::chrono::seconds(state.range(1)));
    }
    mervask::DatabaseFactoryIo factory;
    auto again = Store::_load(factory.openDatabase(file));
    testing::countWrites(figures, *again);
    again->close();
    state.counters["answers_per_s"] = figures.answersPerSecond();
    state.counters["p50_ms"] = figures.p50ms;
    state.counters["p99_ms"] = figures.p99ms;
    state.counters["max_ms"] = figures.maxMs;
    state.counters["clients_served"] = figures.served;
    state.counters["acknowledged"] = static_cast<double>(figures.acknowledged);
    state.counters["present"] = static_cast<double>(figures.present);
    state.counters["duplicates"] = static_cast<double>(figures.duplicates);
    state.counters["failures"] = static_cast<double>(figures.failures);
    state.counters["refused"] = static_cast<double>(figures.refused);
    std::printf("Last: %s\n", figures.toJson().dump().c_str());
    if (figures.served != figures.clients || figures.present != figures.acknowledged ||
        figures.duplicates != 0 || figures.refused != 0)
      state.SkipWithError("nicht jeder Client bedient oder nicht jede Schreibung genau einmal da");
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ApiLoad)->Args({200, 60})->Iterations(1)->Unit(benchmark::kSecond);

void BM_ApiUnderSlowHeads(benchmark::State& state) {
  app();
  const auto dir = std::filesystem::temp_directory_path() / "korvane_api_slow_heads";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  ServedFirm firm(dir);
  const int port = *firm.api->port();
  for (auto _ : state) {
    auto measured = std::async(std::launch::async, [&] {
      testing::SlowHeads slow(port, static_cast<int>(state.range(0)));
      slow.waitRounds(3);
      double slowest = 0;
      int refused = 0;
      for (int i = 0; i < 10; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (testing::statusOfOneRequest(port, kToken, "/api/v1/status") != 200) ++refused;
        slowest = std::max(slowest, std::chrono::duration<double, std::milli>(
                                        std::chrono::steady_clock::now() - start)
                                        .count());
      }
      return std::pair(slowest, refused);
    });
    while (measured.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
      testing::turnLoop(1);
    const auto [slowest, refused] = measured.get();
    state.counters["slowest_ms"] = slowest;
    state.counters["refused"] = refused;
    if (refused > 0 || slowest > 2000) state.SkipWithError("nicht binnen 2 s bedient");
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ApiUnderSlowHeads)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond);

// The comparison must not tell where the first difference lies.
void BM_ApiTokenCompare(benchmark::State& state) {
  const std::string token = std::string("Bearer ") + kToken;
  std::string other = token;
  const std::size_t at = 7 + static_cast<std::size_t>(state.range(0));
  other[at] = other[at] == 'x' ? 'y' : 'x';
  for (auto _ : state) benchmark::DoNotOptimize(api::_same(token, other));
}
BENCHMARK(BM_ApiTokenCompare)->Arg(0)->Arg(31);

}  // namespace
