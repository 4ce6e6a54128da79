// korvane-sync's peak resident memory (VmHWM) while the owner pushes 61 MB
// of contacts at once, or one document of 47 MB: one push alone (Arg 1) and
// four side by side (Arg 4), each over its own connection. The server runs
// as the administrator starts it, in a process of its own on SQLite; the
// machine the README names has 512 MB, so four at once must stay well below
// (goal < 400 MB). Counters: the server's resident memory before the pushes,
// its peak, and how many pushes were answered 200 and how many 503 with
// Retry-After. KORVANE_SYNC names another build of the server to measure.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/src/base/base64.h"
#include "core/src/base/json.h"
#include "core/src/files/extras.h"
#include "core/src/sync/record_parts.h"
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

// One invoice of `mb` MB, at 47 a record just below the most one may hold:
// a tender's 150,000 positions with their long texts; `members` ends its map
// (a draft's status where none).
std::string documentPushOf(int device, const std::string& members, std::size_t mb = 47) {
  const std::string id = "doc-" + std::to_string(device);
  const std::string text(240, 't');
  std::string lines;
  for (int i = 0; lines.size() < (mb << 20) - 300; ++i) {
    if (i) lines += ',';
    lines += R"({"id":"l)" + std::to_string(i) + R"(","kind":"item","oz":")" + std::to_string(i) +
             R"(","name":"Position )" + std::to_string(i) + R"(","description":")" + text +
             R"(","quantity":"1.5","unitCode":"H87","price":"12.50","taxKey":"19"})";
  }
  return R"({"device":"bench-)" + std::to_string(device) +
         R"(","baseSeq":0,"changes":[{"entity":"documents","id":")" + id + R"(","data":{"id":")" +
         id +
         R"(","type":"invoice","date":"2025-05-10T09:30:00","createdAt":"2025-05-10T09:00:00","lines":[)" +
         lines + "]," + (members.empty() ? R"("status":"draft")" : members) + "}}]}";
}

std::string draftPushOf(int device) { return documentPushOf(device, ""); }

// The same invoice finalised, with its number.
template <std::size_t MB>
std::string finalisedPushOf(int device) {
  return documentPushOf(device,
                        R"("status":"open","number":"RE-25-)" + std::to_string(1000 + device) +
                            R"(","finalizedAt":"2025-05-10T10:00:00")",
                        MB);
}

// The finalised invoice again with a payment received: what a device sends
// when the accountant books one.
template <std::size_t MB>
std::string paidPushOf(int device) {
  return documentPushOf(
      device,
      R"("status":"partiallyPaid","number":"RE-25-)" + std::to_string(1000 + device) +
          R"(","finalizedAt":"2025-05-10T10:00:00","payments":[{"id":"pay-1",)"
          R"("date":"2025-05-20T00:00:00","amount":"100.00","method":"Überweisung"}])",
      MB);
}

// A fresh korvane-sync on SQLite in `dir`, started as the administrator
// starts it, with the owner signed in; the benchmark skips with the reason
// where it does not come up (no server then).
struct Started {
  std::unique_ptr<testing::ServerProcess> server{};
  std::uint16_t port = 0;
  std::string token{};
};

// The token of a login with the benchmark's password; empty, with the run
// marked failed, where the login is refused.
std::string loginToken(benchmark::State& state, std::uint16_t port, const std::string& email) {
  const std::string login = post(port, "/api/v1/login", "",
                                 R"({"email":")" + email + R"(","password":"neuesKennwort1"})");
  const Json answer = Json::parse(login.substr(login.find("\r\n\r\n") + 4), nullptr, false);
  std::string token = answer.is_object() ? answer.value("token", "") : "";
  if (token.empty()) state.SkipWithError(("Anmeldung fehlgeschlagen: " + login).c_str());
  return token;
}

// `fresh`: on a new database with its owner; else on the one in `dir`.
Started startServer(benchmark::State& state, const std::filesystem::path& dir, bool fresh = true) {
  const std::string db = "sqlite:" + (dir / "sync.db").string();
  if (fresh) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string owner = "printf 'neuesKennwort1\\n' | " + syncBinary() + " admin --db " + db +
                              " create-owner chefin@firma.de >/dev/null 2>&1";
    if (std::system(owner.c_str()) != 0) {
      state.SkipWithError("create-owner fehlgeschlagen");
      return {};
    }
  }
  Started s;
  s.server = std::make_unique<testing::ServerProcess>(
      std::vector<std::string>{"serve", "--db", db, "--listen", "127.0.0.1:0"}, 0, 0, syncBinary());
  s.port = s.server->port();
  if (!s.port) {
    state.SkipWithError(("Server startet nicht: " + s.server->said()).c_str());
    return {};
  }
  s.token = loginToken(state, s.port, "chefin@firma.de");
  if (s.token.empty()) return {};
  state.counters["base_MB"] = statusMB(s.server->pid(), "VmRSS");
  return s;
}

// `storedOf`: what the server holds before, pushed one after the other to
// a server then restarted, so that the peak is the pushes' alone.
void pushPeakMemory(benchmark::State& state, std::string (*bodyOf)(int),
                    std::string (*storedOf)(int) = nullptr) {
  const int pushes = static_cast<int>(state.range(0));
  const auto dir = std::filesystem::temp_directory_path() / "korvane_sync_memory_bench";
  std::vector<std::string> bodies;
  for (int i = 0; i < pushes; ++i) bodies.push_back(bodyOf(i));
  for (auto _ : state) {
    state.PauseTiming();
    Started started = startServer(state, dir);
    if (!started.server) return;
    if (storedOf) {
      for (int i = 0; i < pushes; ++i)
        if (!post(started.port, "/api/v1/changes", started.token, storedOf(i))
                 .starts_with("HTTP/1.1 200")) {
          state.SkipWithError("Beleg nicht gespeichert");
          return;
        }
      started.server.reset();
      started = startServer(state, dir, false);
      if (!started.server) return;
    }
    const testing::ServerProcess& server = *started.server;
    const std::uint16_t port = started.port;
    const std::string& token = started.token;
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
      // Answered 200 and taken: a change the rules refused is no measure.
      answered += a.starts_with("HTTP/1.1 200") && a.find(R"("rejected":[])") != std::string::npos;
      busy += a.starts_with("HTTP/1.1 503") && a.find("Retry-After: ") != std::string::npos;
    }
    state.counters["answered"] = answered;
    state.counters["busy"] = busy;
    state.ResumeTiming();
  }
  state.counters["body_MB"] = static_cast<double>(bodies.front().size()) / (1 << 20);
}

void BM_SyncPushPeakMemory(benchmark::State& state) { pushPeakMemory(state, pushOf); }
void BM_SyncDocumentPushPeakMemory(benchmark::State& state) { pushPeakMemory(state, draftPushOf); }
// A payment booked on each of Arg finalised invoices of 47 MB at once: the
// server compares each with the version it holds. Four such wait for the
// budget one after the other.
void BM_SyncFinalisedChangePeakMemory(benchmark::State& state) {
  pushPeakMemory(state, paidPushOf<47>, finalisedPushOf<47>);
}
// The same for invoices of 15 MB, four of which the budget lets in at once.
void BM_SyncFinalised15MBChangePeakMemory(benchmark::State& state) {
  pushPeakMemory(state, paidPushOf<15>, finalisedPushOf<15>);
}

std::string get(std::uint16_t port, const std::string& target, const std::string& token) {
  return testing::rawExchange(port,
                              "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" +
                                  "Authorization: Bearer " + token + "\r\n\r\n",
                              std::chrono::minutes(10));
}

// The same server while devices (Arg of them at once) each send a GAEB file
// of 100 MB, a record of 134 MB in Base64, in parts of 4 MB, name it in a
// push and then fetch every device's file back part by part. Each request
// holds a part at most, so that four files at once stay as low as one
// (goal < 150 MB). Counters as above; `answered` counts the devices that
// got all their requests answered 200.
void BM_SyncPartsPeakMemory(benchmark::State& state) {
  const int devices = static_cast<int>(state.range(0));
  const auto dir = std::filesystem::temp_directory_path() / "korvane_sync_parts_bench";
  std::vector<std::string> records;
  for (int i = 0; i < devices; ++i) {
    std::string file(100u << 20, '\0');
    for (std::size_t k = 0; k < file.size(); ++k) file[k] = static_cast<char>((k * 131 + i) >> 3);
    records.push_back(Json{{"data", base64Encode(file)}}.dump());
  }
  for (auto _ : state) {
    state.PauseTiming();
    Started started = startServer(state, dir);
    if (!started.server) return;
    const testing::ServerProcess& server = *started.server;
    const std::uint16_t port = started.port;
    // A login of its own per device: unfinished uploads are bounded per login.
    std::vector<std::string> tokens;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const std::string email = "geraet" + std::to_string(i) + "@firma.de";
      post(port, "/api/v1/users", started.token,
           R"({"email":")" + email + R"(","password":"neuesKennwort1","role":"accounting"})");
      tokens.push_back(loginToken(state, port, email));
      if (tokens.back().empty()) return;
    }
    state.ResumeTiming();
    std::vector<int> whole(records.size(), 1);
    auto send = [&](std::size_t i) {
      const std::string& text = records[i];
      const std::vector<std::size_t> ends = partEnds(text);
      const std::string facts =
          "/api/v1/parts?upload=up" + std::to_string(i) + "&device=bench-" + std::to_string(i) +
          "&entity=files&id=gaeb-" + std::to_string(i) + "&count=" + std::to_string(ends.size()) +
          "&bytes=" + std::to_string(text.size()) + "&sha256=" + fileSha256Hex(text) + "&part=";
      std::size_t from = 0;
      for (std::size_t n = 0; n < ends.size(); from = ends[n++])
        whole[i] &=
            post(port, facts + std::to_string(n), tokens[i], text.substr(from, ends[n] - from))
                .starts_with("HTTP/1.1 200");
      whole[i] &= post(port, "/api/v1/changes", tokens[i],
                       R"({"device":"bench-)" + std::to_string(i) +
                           R"(","baseSeq":0,"changes":[{"entity":"files","id":"gaeb-)" +
                           std::to_string(i) + R"(","upload":"up)" + std::to_string(i) + R"("}]})")
                      .starts_with("HTTP/1.1 200");
    };
    auto fetch = [&](std::size_t i) {
      for (std::size_t k = 0; k < records.size(); ++k)
        for (std::size_t n = 0; n < partEnds(records[k]).size(); ++n)
          whole[i] &=
              get(port,
                  "/api/v1/parts?upload=up" + std::to_string(k) + "&part=" + std::to_string(n),
                  tokens[i])
                  .starts_with("HTTP/1.1 200");
    };
    for (auto step :
         {std::function<void(std::size_t)>(send), std::function<void(std::size_t)>(fetch)}) {
      std::vector<std::thread> running;
      for (std::size_t i = 0; i < records.size(); ++i) running.emplace_back(step, i);
      for (std::thread& t : running) t.join();
    }
    state.PauseTiming();
    state.counters["peak_MB"] = statusMB(server.pid(), "VmHWM");
    int answered = 0;
    for (int w : whole) answered += w;
    state.counters["answered"] = answered;
    state.ResumeTiming();
  }
  state.counters["record_MB"] = static_cast<double>(records.front().size()) / (1 << 20);
}

// One and four at once, each run once: a peak is measured, not a mean.
void atOnce(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
}

BENCHMARK(BM_SyncPushPeakMemory)->Apply(atOnce);
BENCHMARK(BM_SyncDocumentPushPeakMemory)->Apply(atOnce);
BENCHMARK(BM_SyncFinalisedChangePeakMemory)->Apply(atOnce);
BENCHMARK(BM_SyncFinalised15MBChangePeakMemory)->Apply(atOnce);
BENCHMARK(BM_SyncPartsPeakMemory)->Apply(atOnce);

}  // namespace
