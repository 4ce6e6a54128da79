// Reading and writing large FinTS messages: the parser and the writer
// against a plain scan of the same bytes (a loop that follows only "?",
// "@len@" and the separators). Goals: at most 4 x the scan for booking
// groups with escapes, at most 1.5 x for binary data.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fints/src/v3/message.h"

namespace {

using namespace korvane::fints;

std::string framed(const std::string& inner) {
  const std::string vsd = "HNVSD:999:1+@" + std::to_string(inner.size()) + "@" + inner + "'";
  const std::string body = "HNVSK:998:3+PIN:1+998+1+2::0+1:20260305:120000+2:2:13:@8@" +
                           std::string(8, '\0') + ":5:1+280:12030000:kunde1:V:0:0+0'" + vsd;
  const std::string tail = "+300+DLG1+2+DLG1:2'";
  const std::string trailer = "HNHBS:99:1+2'";
  std::string size = std::to_string(10 + 12 + tail.size() + body.size() + trailer.size());
  return "HNHBK:1:3+" + std::string(12 - size.size(), '0') + size + tail + body + trailer;
}

// About 1 MB of HIKKU booking groups with escaped texts.
const std::string& cardAnswer() {
  static const std::string bytes = [] {
    std::string inner = "HIRMG:2:2+0010::OK'HIKKU:3:1:3+4111111111111111++++";
    const std::string group =
        "+4111:20260301:20260303::20260302:9?,99:USD:D::12?,50:EUR:D:Tankstelle ?+ Shop?: "
        "Berlin:Kartenzahlung vom 01.03.?'26:Referenz ??1234:::::::::REF0000000001";
    while (inner.size() < 1'000'000) inner += group;
    return framed(inner + "'");
  }();
  return bytes;
}

// An HIKAZ whose MT940 (about 1 MB) is binary data.
const std::string& statementAnswer() {
  static const std::string bytes = [] {
    std::string mt940;
    while (mt940.size() < 1'000'000)
      mt940 +=
          ":20:STARTUMS\r\n:25:12030000/1234567\r\n:61:2603050305DR12,50NMSCNONREF\r\n"
          ":86:166?00GUTSCHRIFT?20SVWZ+Rechnung 4711?30BYLADEM1001\r\n-\r\n";
    return framed("HIRMG:2:2+0010::OK'HIKAZ:3:7:3+@" + std::to_string(mt940.size()) + "@" + mt940 +
                  "'");
  }();
  return bytes;
}

// The least a reader must do: find every element's end, following "?",
// "@len@" and the separators, and reading into the encrypted part (HNVSD)
// as the parser does.
std::size_t plainScan(const std::string& b) {
  std::size_t elements = 0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    const char c = b[i];
    if (c == '?') {
      ++i;
    } else if (c == '@') {
      std::size_t n = 0, j = i + 1;
      while (j < b.size() && b[j] >= '0' && b[j] <= '9')
        n = n * 10 + static_cast<std::size_t>(b[j++] - '0');
      const bool envelope = i >= 12 && b.compare(i - 12, 12, "HNVSD:999:1+") == 0;
      i = envelope ? j : j + n;
    } else if (c == '\'' || c == '+' || c == ':') {
      ++elements;
    }
  }
  return elements;
}

void parse(benchmark::State& state, const std::string& raw) {
  const std::string body = encodeTransport(raw);
  for (auto _ : state) {
    auto message = IncomingMessage3::parse(decodeTransport(body));
    benchmark::DoNotOptimize(message.segments().size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * raw.size()));
}

void scan(benchmark::State& state, const std::string& raw) {
  const std::string body = encodeTransport(raw);
  for (auto _ : state) {
    const std::string bytes = decodeTransport(body);
    benchmark::DoNotOptimize(plainScan(bytes));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * raw.size()));
}

// The scan alone, over the decoded bytes.
void scanOnly(benchmark::State& state, const std::string& raw) {
  std::string bytes = raw;
  for (auto _ : state) {
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
    benchmark::DoNotOptimize(plainScan(bytes));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * raw.size()));
}

void BM_FintsScanOnlyCardGroups(benchmark::State& s) { scanOnly(s, cardAnswer()); }
void BM_FintsScanOnlyBinaryStatement(benchmark::State& s) { scanOnly(s, statementAnswer()); }

void BM_FintsParseCardGroups(benchmark::State& s) { parse(s, cardAnswer()); }
void BM_FintsScanCardGroups(benchmark::State& s) { scan(s, cardAnswer()); }
void BM_FintsParseBinaryStatement(benchmark::State& s) { parse(s, statementAnswer()); }
void BM_FintsScanBinaryStatement(benchmark::State& s) { scan(s, statementAnswer()); }

void BM_FintsBuildAndEncode(benchmark::State& state) {
  const PinTanCredentials c{"280", "12030000", "kunde1", "0", "Kv8mQ3zT", "999"};
  std::string mt940(1'000'000, 'x');
  const std::vector<SegmentSpec> segments{SegmentSpec{"HKKAZ", 7, {Binary{mt940}, "N"}}};
  for (auto _ : state) {
    auto m = buildMessage("DLG1", 2, &c, segments);
    benchmark::DoNotOptimize(encodeTransport(m.bytes).size());
  }
}

BENCHMARK(BM_FintsParseCardGroups);
BENCHMARK(BM_FintsScanCardGroups);
BENCHMARK(BM_FintsParseBinaryStatement);
BENCHMARK(BM_FintsScanBinaryStatement);
BENCHMARK(BM_FintsBuildAndEncode);
BENCHMARK(BM_FintsScanOnlyCardGroups);
BENCHMARK(BM_FintsScanOnlyBinaryStatement);

}  // namespace
