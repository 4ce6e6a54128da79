// The database engine against the floors its file format allows: opening a
// file of 100,000 records (on worker threads and on one) against parsing its
// lines with nlohmann-json on one thread, a commit (into a new file and into
// the file of 100,000 records) against a bare write + fdatasync of the same
// line, and a finder with a filter and a two-key sort
// over 100,000 records. Each prints its ratio (or time) against the goal in
// its counters.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mervask/src/api/database.h"
#include "mervask/src/io/database_factory_io.h"
#include "mervask/src/io/file_note.h"
#include "mervask/src/io/file_system.h"
#include "mervask/src/io/json_text.h"

namespace {

namespace mv = korvane::mervask;
using Clock = std::chrono::steady_clock;

constexpr int recordCount = 100000;

std::filesystem::path benchDir() {
  auto p = std::filesystem::temp_directory_path() / "korvane_mervask_bench";
  std::filesystem::create_directories(p);
  return p;
}

mv::Json documentValue(int i) {
  static const char* statuses[] = {"draft", "open", "paid", "overdue"};
  mv::Json lines = mv::Json::array();
  for (int l = 0; l < 5; ++l) {
    lines.push_back({{"pos", l + 1},
                     {"text", "Fliesenarbeiten Bad, Position " + std::to_string(l + 1)},
                     {"qty", "12.5"},
                     {"unit", "m2"},
                     {"price", std::to_string(40 + (i + l) % 60) + ".90"},
                     {"vat", 19}});
  }
  return {{"id", "doc-" + std::to_string(i)},
          {"number", "RE-2026-" + std::to_string(100000 + i)},
          {"type", "invoice"},
          {"status", statuses[i % 4]},
          {"customer", "Kunde " + std::to_string((i * 7919) % 997)},
          {"date", "2026-" + std::to_string(10 + i % 3) + "-" + std::to_string(10 + i % 19) +
                       "T08:00:00.000"},
          {"total", 1234.5 + i % 100},
          {"lines", lines},
          {"note", "Zahlbar innerhalb von 14 Tagen ohne Abzug. Vielen Dank für Ihren Auftrag."}};
}

// About 100 MB: one meta line and 100,000 document records.
const std::string& bigFile() {
  static const std::string path = [] {
    const std::string p = (benchDir() / "big.db").string();
    std::filesystem::remove(p);
    std::ofstream out(p, std::ios::binary);
    out << "{\"version\":1,\"mervask\":1}\n";
    for (int i = 0; i < recordCount; ++i) {
      out << "{\"key\":\"doc-" << i
          << "\",\"store\":\"documents\",\"value\":" << mv::jsonText(documentValue(i)) << "}\n";
    }
    return p;
  }();
  return path;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void openBigFile(benchmark::State& state) {
  const std::string& path = bigFile();
  const double mb = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  double openTime = 0, floorTime = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    {
      mv::DatabaseFactoryIo factory;
      auto db = factory.openDatabase(path);
      benchmark::DoNotOptimize(db->exportStat().lineCount);
      state.PauseTiming();  // freeing the records is not part of opening
      openTime += seconds(Clock::now() - t0);
    }
    auto t1 = Clock::now();
    {
      std::ifstream in(path, std::ios::binary);
      std::string line;
      std::size_t n = 0;
      while (std::getline(in, line)) n += nlohmann::json::parse(line).size();
      benchmark::DoNotOptimize(n);
    }
    floorTime += seconds(Clock::now() - t1);
    state.ResumeTiming();
  }
  const auto it = static_cast<double>(state.iterations());
  state.counters["MB/s"] = mb * it / openTime;
  state.counters["floor_MB/s"] = mb * it / floorTime;
  state.counters["ratio_to_floor"] = floorTime / openTime;  // goal >= 0.8
}

void BM_MervaskOpen100k(benchmark::State& state) { openBigFile(state); }
BENCHMARK(BM_MervaskOpen100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same open with every line read on the opening thread, for the gain of
// the worker threads.
void BM_MervaskOpen100kOneThread(benchmark::State& state) {
  const mv::ImportTuning saved = mv::importTuning();
  mv::importTuning().threads = 1;
  openBigFile(state);
  mv::importTuning() = saved;
}
BENCHMARK(BM_MervaskOpen100kOneThread)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MervaskCommit(benchmark::State& state) {
  const std::string path = (benchDir() / "commit.db").string();
  const std::string rawPath = (benchDir() / "raw.txt").string();
  std::filesystem::remove(path);
  mv::DatabaseFactoryIo factory;
  auto db = factory.openDatabase(path);
  const mv::StoreRef store("s");
  const mv::Json value = {{"n", 1}, {"text", "kleiner Datensatz"}};
  const std::string line =
      "{\"key\":\"k\",\"store\":\"s\",\"value\":" + mv::jsonText(value) + "}\n";
  const int fd = ::open(rawPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
  std::vector<std::string> keys;
  for (int k = 0; k < 1000; ++k) keys.push_back(std::string("k").append(std::to_string(k)));
  double commitTime = 0, rawTime = 0;
  int i = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    store.record(keys[i++ % 1000]).put(db, value);
    auto t1 = Clock::now();
    if (::write(fd, line.data(), line.size()) < 0 || ::fdatasync(fd) != 0)
      state.SkipWithError("raw write");
    auto t2 = Clock::now();
    commitTime += seconds(t1 - t0);
    rawTime += seconds(t2 - t1);
  }
  ::close(fd);
  state.counters["commit_us"] = commitTime / static_cast<double>(state.iterations()) * 1e6;
  state.counters["raw_us"] = rawTime / static_cast<double>(state.iterations()) * 1e6;
  state.counters["ratio_to_raw"] = commitTime / rawTime;  // goal <= 1.5
}
BENCHMARK(BM_MervaskCommit)->Unit(benchmark::kMicrosecond)->Iterations(500);

// A commit of one document into a firm of 100,000, against the same bare
// write + fdatasync, and the note beside the file that each commit writes:
// its cost alone (`note_us`) and its share of the commit.
void BM_MervaskCommit100k(benchmark::State& state) {
  const std::string path = (benchDir() / "commit100k.db").string();
  const std::string rawPath = (benchDir() / "raw100k.txt").string();
  std::filesystem::remove(path);
  std::filesystem::remove(mv::notePath(path));
  std::filesystem::copy_file(bigFile(), path);
  mv::DatabaseFactoryIo factory;
  auto db = factory.openDatabase(path);
  const mv::StoreRef store("documents");
  const mv::Json value = documentValue(7);
  const std::string line =
      "{\"key\":\"doc-7\",\"store\":\"documents\",\"value\":" + mv::jsonText(value) + "}\n";
  const int fd = ::open(rawPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
  mv::FileSystemIo& io = mv::defaultFileSystemIo();
  const std::string scratch = (benchDir() / "note100k.db").string();
  const mv::FileNote note = *mv::readFileNote(io, path);
  double commitTime = 0, rawTime = 0, noteTime = 0;
  int i = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    store.record("doc-" + std::to_string(i++ % recordCount)).put(db, value);
    auto t1 = Clock::now();
    if (::write(fd, line.data(), line.size()) < 0 || ::fdatasync(fd) != 0)
      state.SkipWithError("raw write");
    auto t2 = Clock::now();
    mv::writeFileNote(io, scratch, note, false);
    auto t3 = Clock::now();
    commitTime += seconds(t1 - t0);
    rawTime += seconds(t2 - t1);
    noteTime += seconds(t3 - t2);
  }
  ::close(fd);
  db->close();
  const auto it = static_cast<double>(state.iterations());
  state.counters["commit_us"] = commitTime / it * 1e6;
  state.counters["raw_us"] = rawTime / it * 1e6;
  state.counters["note_us"] = noteTime / it * 1e6;
  state.counters["ratio_to_raw"] = commitTime / rawTime;  // goal <= 1.5
  state.counters["note_share"] = noteTime / commitTime;
}
BENCHMARK(BM_MervaskCommit100k)->Unit(benchmark::kMicrosecond)->Iterations(500);

void BM_MervaskFinder100k(benchmark::State& state) {
  mv::DatabaseFactoryIo factory;
  auto db = factory.openDatabase(bigFile());
  const mv::StoreRef store("documents");
  const mv::Finder finder{mv::Filter::equals("status", "open"),
                          {mv::SortOrder("customer"), mv::SortOrder("date", false)}};
  // The first search reads the fields it needs from every record; later ones
  // use those columns until the store changes.
  const auto t0 = Clock::now();
  std::size_t found = store.find(db, finder).size();
  state.counters["first_ms"] = seconds(Clock::now() - t0) * 1e3;
  for (auto _ : state) {
    found = store.find(db, finder).size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = static_cast<double>(found);  // goal: under 50 ms each
}
BENCHMARK(BM_MervaskFinder100k)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
