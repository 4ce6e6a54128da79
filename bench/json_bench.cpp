// Reading JSON of many keys: one object of short keys ("k1234":1234) at 1,
// 2, 4 and 8 MB, as a device reads a record from the sync server (bounded,
// its nesting checked) and as the library's own reader reads it. Both grow
// linearly with the text: bytes per second stay level from 1 to 8 MB.
#include <benchmark/benchmark.h>

#include <string>

#include "core/src/sync/sync_json.h"

namespace {

using namespace korvane;

std::string objectOfShortKeys(std::size_t bytes) {
  std::string text = "{";
  for (std::size_t i = 0; text.size() < bytes; ++i)
    text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  return text + "}";
}

void readWith(benchmark::State& state, Json (*read)(const std::string&)) {
  const std::string text = objectOfShortKeys(static_cast<std::size_t>(state.range(0)) << 20);
  std::size_t keys = 0;
  for (auto _ : state) {
    Json j = read(text);
    keys = j.size();
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["keys"] = static_cast<double>(keys);
}

void BM_JsonObjectOfShortKeysAsADeviceReadsIt(benchmark::State& state) {
  readWith(state, [](const std::string& text) { return parseAnswerJson(text).value(); });
}

void BM_JsonObjectOfShortKeysWithTheLibrary(benchmark::State& state) {
  readWith(state, [](const std::string& text) { return Json::parse(text); });
}

}  // namespace

BENCHMARK(BM_JsonObjectOfShortKeysAsADeviceReadsIt)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonObjectOfShortKeysWithTheLibrary)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond);
