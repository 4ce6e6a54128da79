/*
 * Sends damaged variants of API requests and checks that the answers keep to a fixed set of
 * statuses and that a refusal leaves memory and database file untouched. Requests are drawn from a
 * table and altered by a generator with a fixed start value, so the same standard library repeats
 * the same draws. One test hands them straight to the request frame, where state can be compared
 * around each call; the other sends raw bytes over a real connection and asks at the end whether
 * the server still answers.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>

#include "api/tests/api_fixture.h"

namespace korvane::testing {
namespace {

// Requests of the suites above, the seeds of the mutations.
struct Seed {
  const char* method;
  const char* target;
  const char* body;
};
// Entries are chosen by index, so adding, removing or moving one changes which requests the later
// draws produce. Those under /mitarbeiter/eva refer to the employee that the first test creates
// before its loop.
const Seed kSeeds[] = {
    {"GET", "/api/v1/status", ""},
    {"PUT", "/api/v1/firma",
     R"({"naechsteNummern": {"rechnung": 2000}, "lohnbueroEmail": "a@b.de"})"},
    {"GET", "/api/v1/kontakte?suche=schmidt&limit=5", ""},
    {"POST", "/api/v1/kontakte", R"({"name": "Neu GmbH", "rolle": "lieferant", "ort": "Bonn"})"},
    {"GET", "/api/v1/belege?typ=rechnung&status=open", ""},
    {"POST", "/api/v1/belege",
     R"({"typ": "rechnung", "kontakt": "kontakt-1", "datum": "2025-05-01", "positionen": [{"artikel": "A-100", "menge": "2,5", "steuer": "7"}]})"},
    {"PUT", "/api/v1/belege/doc-draft",
     R"({"betreff": "x", "rabattProzent": 5, "positionen": []})"},
    {"POST", "/api/v1/belege/doc-draft/weiterfuehren", R"({"typ": "rechnung"})"},
    {"POST", "/api/v1/belege/uebernehmen",
     R"({"daten": {"id": "alt-inv-1", "type": "invoice", "number": "RE-25-2000", "date": "2025-02-01", "lines": []}})"},
    {"POST", "/api/v1/belege/doc-draft/anhang", R"({"base64": "JVBERi0=", "name": "a.pdf"})"},
    {"POST", "/api/v1/mitarbeiter", R"({"name": "Eva", "arbeitstage": [1, 2], "urlaubstage": 25})"},
    {"POST", "/api/v1/mitarbeiter/eva/lohn", R"({"jahr": 2025, "monat": 2, "brutto": "100"})"},
    {"POST", "/api/v1/mitarbeiter/eva/zeit",
     R"({"datum": "2025-02-03", "beginn": "7:00", "ende": "9:00"})"},
    {"PUT", "/api/v1/sicherung", R"({"aktiv": false, "ordner": ""})"},
    {"GET", "/api/v1/ausgaben?offen", ""},
    {"POST", "/api/v1/ausgaben",
     R"({"lieferantName": "Müller", "belegnummer": "R-1", "datum": "2025-04-02", "positionen": [{"brutto": "119", "steuer": "13b", "konto": "6530"}], "datei": {"base64": "JVBERi0=", "name": "r.pdf"}})"},
    {"GET", "/api/v1/ausgaben/pruefsummen", ""},
    {"GET", "/api/v1/bank?limit=3", ""},
    {"GET", "/api/v1/auswertung?von=2025-01-01&bis=2025-12-31", ""},
    {"GET", "/api/v1/konten?art=debitoren&suche=10", ""},
    {"POST", "/api/v1/konten/import",
     R"({"base64": "S29udG87QmV6ZWljaG51bmcKNDcxMTtCYXVzdHJvbQo="})"},
    {"POST", "/api/v1/hauptbuch/abgleich",
     R"({"base64": "S29udG87U2FsZG8KODQwMDs0MjUgSAo=", "von": "2025-01-01", "personenSumme": false})"},
    {"PUT", "/api/v1/controlling/plan/2025",
     R"({"jahreswerte": {"revenue": "1200"}, "monate": {"rooms": [500, null]}})"},
    {"POST", "/api/v1/abschluss/2025/buchen", R"({"nr": [0, 2]})"},
};

// A request is answered with a 4xx for anything wrong with it: a 500 is left
// for faults of the server (a disk that fails), which these requests never meet.
const std::set<int> kStatuses = {200, 201, 400, 401, 403, 404, 409, 413, 422};

// One generator serves both the choices of a test loop and the edits, so one extra pick() shifts
// all that follows.
class Mutator {
 public:
  explicit Mutator(std::uint32_t seed) : rng_(seed) {}

  // Makes one to four edits on top of each other. The position is drawn anew for each, since the
  // text may have grown or shrunk; for an empty text it is 0, where insert, erase and substr are
  // still valid.
  std::string bytes(std::string s) {
    const int edits = 1 + pick(4);
    for (int i = 0; i < edits; ++i) {
      const std::size_t at = s.empty() ? 0 : pick(static_cast<int>(s.size()));
      switch (pick(8)) {
        case 0:
          if (!s.empty()) s[at] = static_cast<char>(pick(256));
          break;
        case 1:
          // The literal holds 11 characters before its terminator, with the NUL at index 9 and
          // 0xff at index 10, so pick(11) can reach each of them; the number has to follow the
          // literal.
          s.insert(at, 1, "{}[]\",:\\%\0\xff"[pick(11)]);
          break;
        case 2:
          s.erase(at, 1 + pick(8));
          break;
        case 3:
          // The second text is a quoted string with broken UTF-8: 0xc3 opens a two-byte sequence,
          // but 0x28 is no continuation byte.
          s.insert(at, pick(2) ? "null" : "\"\xc3\x28\"");
          break;
        case 4:
          s.insert(at, pick(2) ? "1e999" : "-99999999999999999999999");
          break;
        case 5:
          // Cuts the text off: {"nr": [0, 2]} with at = 6 leaves {"nr": and nothing after it.
          s = s.substr(0, at);
          break;
        case 6:
          s.insert(at, std::string(static_cast<std::size_t>(pick(80)), '['));
          break;
        default:
          s.insert(at, pick(2) ? "%zz" : "%00/../");
          break;
      }
    }
    return s;
  }
  // A value of another JSON type in place of one member.
  std::string retyped(const std::string& body) {
    Json j;
    try {
      j = Json::parse(body);
    } catch (const std::exception&) {
      return body;
    }
    if (!j.is_object() || j.empty()) return body;
    auto it = j.begin();
    std::advance(it, pick(static_cast<int>(j.size())));
    static const Json kValues[] = {nullptr,
                                   true,
                                   0,
                                   -1,
                                   3.5,
                                   "",
                                   "x",
                                   Json::array(),
                                   Json::object(),
                                   Json::array({nullptr}),
                                   "9999999999999999999"};
    // Replaces a top-level member with all that is nested in it: {"typ": "rechnung"} and index 3
    // give {"typ":-1}.
    it.value() = kValues[pick(std::size(kValues))];
    return j.dump();
  }
  // Gives 0 to n - 1. n must be at least 1, which is why empty texts and objects are sorted out
  // before the call.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

 private:
  std::mt19937 rng_;
};

using ApiMutation = ApiFixture;

TEST_F(ApiMutation, MutatedRequestsGetAnAnswerAndRefusalsChangeNothing) {
  callJson("POST", "/api/v1/mitarbeiter", Json{{"name", "Eva"}}, 201);
  Mutator m(20250101);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int runs = 0;
  for (; runs < 600 && std::chrono::steady_clock::now() < until; ++runs) {
    const Seed& seed = kSeeds[m.pick(std::size(kSeeds))];
    std::string target = seed.target;
    std::string body = seed.body;
    std::vector<std::pair<std::string, std::string>> headers;
    switch (m.pick(4)) {
      case 0:
        target = m.bytes(target);
        break;
      case 1:
        body = m.retyped(body);
        break;
      case 2:
        headers.emplace_back("origin", m.pick(2) ? "null" : "http://x");
        break;
      default:
        body = m.bytes(body);
        break;
    }
    // Accepted requests stay in the firm and later runs build on them, so the state is taken
    // afresh before each call.
    const std::string memoryBefore = memoryState();
    const std::string fileBefore = fileState();
    const api::HttpResponse r = call(seed.method, target, body, headers);
    const std::string what = std::string(seed.method) + " " + target + " " + body;
    ASSERT_TRUE(kStatuses.count(r.status)) << r.status << " for " << what;
    if (r.contentType == "application/pdf") continue;
    Json answer;
    ASSERT_NO_THROW(answer = Json::parse(r.body)) << what;
    if (r.status >= 400) {
      // The file imports answer 422 with their counts and skipped lines instead of "fehler".
      const bool importAnswer =
          r.status == 422 && answer.is_object() && answer.contains("uebersprungen");
      ASSERT_TRUE(importAnswer || (answer.is_object() && answer["fehler"].is_string()))
          << r.body << " for " << what;
      ASSERT_TRUE(memoryState() == memoryBefore) << "refused, yet changed: " << what;
      ASSERT_TRUE(fileState() == fileBefore) << "refused, yet written: " << what;
    }
  }
  // The time limit can end the loop before 600 runs; fewer than 101 would prove too little and
  // fail.
  EXPECT_GT(runs, 100);
}

TEST_F(ApiMutation, MutatedRawBytesNeverStopTheServer) {
  const int port = serve();
  whileServing([&] {
    Mutator m(424242);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (int i = 0; i < 200 && std::chrono::steady_clock::now() < until; ++i) {
      const Seed& seed = kSeeds[m.pick(std::size(kSeeds))];
      const std::string body = seed.body;
      std::string raw = std::string(seed.method) + " " + seed.target +
                        " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nAuthorization: Bearer " + kToken +
                        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
      // Content-Length was computed before the edits and may no longer fit the body; raw() closes
      // the sending side, so the server is not left waiting for the rest.
      raw = m.bytes(raw);
      TestClient client(port);
      // A connection closed without an answer is accepted too; only an answer that does arrive has
      // its status checked.
      if (auto r = client.raw(raw)) {
        EXPECT_TRUE(kStatuses.count(r->result_int())) << r->result_int();
      }
    }
    TestClient client(port);
    EXPECT_EQ(client.send("GET", "/api/v1/status", kToken).result_int(), 200);
  });
}

}  // namespace
}  // namespace korvane::testing
