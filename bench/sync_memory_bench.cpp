// korvane-sync's peak resident memory (VmHWM) while the owner pushes 61 MB
// at once: one push alone (Arg 1) and four side by side (Arg 4), each over
// its own connection. The server runs as the administrator starts it, in a
// process of its own on SQLite; the machine the README names has 512 MB, so
// four at once must stay well below (goal < 400 MB). Counters: the server's
// resident memory before the pushes, its peak, and how many pushes were
// answered 200 and how many 503 with Retry-After. KORVANE_SYNC names another
// build of the server to measure.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/src/base/json.h"
#include "server/tests/support/raw_line.h"
#include "server/tests/support/server_process.h"

namespace {

using namespace korvane;

std::string syncBinary() {
  const char* other = std::getenv("KORVANE_SYNC");
  return other && *other ? other : KORVANE_SYNC_BINARY;
}

double statusMB(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;
  return 0;
}

std::string post(std::uint16_t port, const std::string& target, const std::string& token,
                 const std::string& body) {
  const std::string request = "POST " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" +
                              (token.empty() ? "" : "Authorization: Bearer " + token + "\r\n") +
                              "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return testing::rawExchange(port, request, std::chrono::minutes(10));
}

// 1,000 contacts of 61 KB each: a first upload's batch of records with notes.
std::string pushOf(int device) {
  const std::string notes(61'000, 'x');
  std::string body =
      R"({"device":"bench-)" + std::to_string(device) + R"(","baseSeq":0,"changes":[)";
  for (int i = 0; i < 1000; ++i) {
    const std::string id = "k" + std::to_string(device) + "-" + std::to_string(i);
    if (i) body += ',';
    body += R"({"entity":"contacts","id":")" + id + R"(","data":{"id":")" + id +
            R"(","name":"Kunde )" + std::to_string(i) + R"(","notes":")" + notes + R"("}})";
  }
  return body + "]}";
}

void BM_SyncPushPeakMemory(benchmark::State& state) {
  const int pushes = static_cast<int>(state.range(0));
  const auto dir = std::filesystem::temp_directory_path() / "korvane_sync_memory_bench";
  std::vector<std::string> bodies;
  for (int i = 0; i < pushes; ++i) bodies.push_back(pushOf(i));
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string db = "sqlite:" + (dir / "sync.db").string();
    const std::string owner = "printf 'neuesKennwort1\\n' | " + syncBinary() + " admin --db " + db +
                              " create-owner chefin@firma.de >/dev/null 2>&1";
    if (std::system(owner.c_str()) != 0) {
      state.SkipWithError("create-owner fehlgeschlagen");
      return;
    }
    testing::ServerProcess server({"serve", "--db", db, "--listen", "127.0.0.1:0"}, 0, 0,
                                  syncBinary());
    const std::uint16_t port = server.port();
    if (!port) {
      state.SkipWithError(("Server startet nicht: " + server.said()).c_str());
      return;
    }
    const std::string login = post(port, "/api/v1/login", "",
                                   R"({"email":"chefin@firma.de","password":"neuesKennwort1"})");
    const Json answer = Json::parse(login.substr(login.find("\r\n\r\n") + 4), nullptr, false);
    const std::string token = answer.is_object() ? answer.value("token", "") : "";
    if (token.empty()) {
      state.SkipWithError(("Anmeldung fehlgeschlagen: " + login).c_str());
      return;
    }
    state.counters["base_MB"] = statusMB(server.pid(), "VmRSS");
    state.ResumeTiming();
    std::vector<std::string> answers(bodies.size());
    std::vector<std::thread> sending;
    for (std::size_t i = 0; i < bodies.size(); ++i)
      sending.emplace_back(
          [&, i] { answers[i] = post(port, "/api/v1/changes", token, bodies[i]); });
    for (std::thread& t : sending) t.join();
    state.PauseTiming();
    state.counters["peak_MB"] = statusMB(server.pid(), "VmHWM");
    int answered = 0, busy = 0;
    for (const std::string& a : answers) {
      answered += a.starts_with("HTTP/1.1 200");
      busy += a.starts_with("HTTP/1.1 503") && a.find("Retry-After: ") != std::string::npos;
    }
    state.counters["answered"] = answered;
    state.counters["busy"] = busy;
    state.ResumeTiming();
  }
  state.counters["body_MB"] = static_cast<double>(bodies.front().size()) / (1 << 20);
}

BENCHMARK(BM_SyncPushPeakMemory)
    ->Arg(1)
    ->Arg(4)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
