// The service jobs that move large files: the day's backup of a 500 MB
// database and the download of a 200 MB update package from the loopback
// source. Both go block by block; `addedPeakMB` is the resident memory the
// job added at its peak (the peak is reset before it), `MB/s` the copy's or
// download's rate including its SHA-256.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/src/base/sha256_stream.h"
#include "core/tests/support/run_task.h"
#include "core/tests/support/test_paths.h"
#include "data/src/backup.h"
#include "data/src/updater.h"
#include "data/src/updater_io.h"
#include "data/tests/support/update_test_server.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// VmRSS or VmHWM of this process in MB.
double statusMegabytes(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(key + ":")) return std::stod(line.substr(key.size() + 1)) / 1024.0;
  return 0;
}
// Sets the peak back to what is resident now.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Bytes of no pattern a disk or line could shorten, each fixed by its
// position, so that any split into blocks gives the same file.
std::string block(std::uint64_t offset, std::size_t n) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i)
    out[i] = static_cast<char>(((offset + i) * 0x9E3779B97F4A7C15ull) >> 56);
  return out;
}

constexpr std::uint64_t kMB = 1024 * 1024;
constexpr std::size_t kBlock = 1 << 20;

void BM_Backup500MB(benchmark::State& state) {
  const fs::path dir = testing::testOutDir("bench-backup");
  fs::remove_all(dir);
  fs::create_directories(dir / "copies");
  const fs::path db = dir / "korvane.db";
  {
    std::ofstream out(db, std::ios::binary);
    for (std::uint64_t at = 0; at < 500 * kMB; at += kBlock) out << block(at, kBlock);
  }
  double added = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& e : fs::directory_iterator(dir / "copies")) fs::remove(e.path());
    const double before = statusMegabytes("VmRSS");
    resetPeak();
    state.ResumeTiming();
    auto copy = AutoBackup::run((dir / "copies").string(), true, db.string());
    state.PauseTiming();
    added = std::max(added, statusMegabytes("VmHWM") - before);
    if (!copy) state.SkipWithError("keine Sicherung geschrieben");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 500 * kMB));
  state.counters["addedPeakMB"] = added;
  fs::remove_all(dir);
}
BENCHMARK(BM_Backup500MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_UpdateDownload200MB(benchmark::State& state) {
  testing::ensureQtApp();
  const std::uint64_t size = 200 * kMB;
  Sha256Stream digest;
  for (std::uint64_t at = 0; at < size; at += kBlock) digest.add(block(at, kBlock));
  const std::string sha = digest.hex();  // the stream is spent by it
  testing::UpdateTestServer server;
  server.put(
      "/korvane/download/pakete/Korvane-1.26.0.run",
      {.size = size, .generate = [](std::uint64_t at, std::size_t n) { return block(at, n); }});
  const UpdateConfig saved = updateConfig();
  useUpdateConfig({server.source(), testing::testReleaseKey()});
  const fs::path folder = testing::testOutDir("bench-update");
  double added = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(folder);
    fs::create_directories(folder);
    UpdateDownload d({.version = "1.26.0",
                      .datei = "pakete/Korvane-1.26.0.run",
                      .sha256 = sha,
                      .groesse = static_cast<std::int64_t>(size)},
                     server.source(), "");
    d.folder = folder;
    const double before = statusMegabytes("VmRSS");
    resetPeak();
    state.ResumeTiming();
    try {
      const fs::path file = testing::runTask(d.laden());
      benchmark::DoNotOptimize(file);
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      break;
    }
    state.PauseTiming();
    added = std::max(added, statusMegabytes("VmHWM") - before);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["addedPeakMB"] = added;
  useUpdateConfig(saved);
  fs::remove_all(folder);
}
BENCHMARK(BM_UpdateDownload200MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The digest alone, for the rate the copy and the download can reach.
void BM_Sha256(benchmark::State& state) {
  const std::string data = block(0, 16 * kMB);
  for (auto _ : state) {
    Sha256Stream digest;
    digest.add(data);
    benchmark::DoNotOptimize(digest.hex());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Sha256)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
